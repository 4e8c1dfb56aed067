#include "XmlInputCheck.h"

#include "Utf8Check.h"

#include <cctype>
#include <cstring>
#include <string_view>

namespace
{
bool startsWithIgnoringCase (std::string_view text, std::string_view start)
{
    if (text.size() < start.size())
        return false;
    for (size_t i = 0; i < start.size(); ++i)
        if (std::tolower ((unsigned char)text[i]) != start[i])
            return false;
    return true;
}

// What follows an ampersand in text JUCE wrote: one of the five named entities, or a character
// reference of 1-8 hexadecimal or 1-12 decimal digits, closed by a semicolon. The parser reads anything
// else in ways that break: an unknown entity comes back as its own name, which is parsed again as XML if
// it starts with "<", and a reference whose digits run to the end of the text is stepped over into
// whatever lies beyond.
bool isReferenceJuceWrites (std::string_view text)
{
    for (auto named : {"amp;", "lt;", "gt;", "quot;", "apos;"})
        if (startsWithIgnoringCase (text, named))
            return true;

    if (text.empty() || text[0] != '#')
        return false;
    const bool hex = text.size() > 1 && (text[1] == 'x' || text[1] == 'X');
    const auto digits = text.substr (hex ? 2 : 1);
    size_t count = 0;
    while (count < digits.size() && (hex ? std::isxdigit ((unsigned char)digits[count]) != 0
                                         : std::isdigit ((unsigned char)digits[count]) != 0))
        ++count;
    return count > 0 && count <= (hex ? 8u : 12u) && count < digits.size() && digits[count] == ';';
}
} // namespace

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

    for (auto at = xml.find ('&'); at != std::string_view::npos; at = xml.find ('&', at + 1))
        if (!isReferenceJuceWrites (xml.substr (at + 1)))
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

bool isNumberJuceCanRead (const char* text)
{
    // Optional sign, digits with one optional point, then an optional exponent of up to three digits
    // (every finite double's exponent has three at most); nothing else, and not too long for a number.
    const std::string_view number (text);
    if (number.size() > 64)
        return false;
    size_t i = 0;
    const auto digits = [&]
    {
        const auto from = i;
        while (i < number.size() && std::isdigit ((unsigned char)number[i]))
            ++i;
        return i - from;
    };
    if (i < number.size() && (number[i] == '-' || number[i] == '+'))
        ++i;
    auto mantissa = digits();
    if (i < number.size() && number[i] == '.')
    {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0)
        return false;
    if (i < number.size() && (number[i] == 'e' || number[i] == 'E'))
    {
        ++i;
        if (i < number.size() && (number[i] == '-' || number[i] == '+'))
            ++i;
        const auto exponent = digits();
        if (exponent == 0 || exponent > 3)
            return false;
    }
    return i == number.size();
}
