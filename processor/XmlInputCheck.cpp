#include "XmlInputCheck.h"

#include "Utf8Check.h"

#include <cstring>
#include <string_view>

bool isXmlJuceCanRead (const void* text, size_t maxBytes)
{
    if (!isWellFormedUtf8 (text, maxBytes))
        return false;

    const auto* chars = static_cast<const char*> (text);
    std::string_view xml (chars, strnlen (chars, maxBytes));
    const auto firstTag = xml.find ('<');
    if (firstTag != std::string_view::npos && xml.compare (firstTag, 5, "<?xml") == 0)
    {
        const auto declarationEnd = xml.find ("?>", firstTag);
        if (declarationEnd == std::string_view::npos)
            return false;
        xml.remove_prefix (declarationEnd + 2);
    }
    if (xml.find ("<?") != std::string_view::npos || xml.find ("<!") != std::string_view::npos)
        return false;

    // The parser recurses once per level of nesting; a few bytes a level would overflow the stack long
    // before any size limit. The app's files hold a few dozen tags.
    constexpr size_t mostTags = 2000;
    size_t tags = 0;
    for (auto c : xml)
        if (c == '<' && ++tags > mostTags)
            return false;
    return true;
}
