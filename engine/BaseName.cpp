#include "BaseName.h"

namespace
{
// "<base>_v16_rr16.wav" and "<base>.dspreset" are the longest names made from a base: 200 bytes of
// UTF-8 leave room for them under 255 bytes (and under 255 UTF-16 units on Windows).
constexpr size_t maxBaseNameBytes = 200;

// Control characters, and what is no character at all: a name typed on a Linux command line can hold
// any bytes, which JUCE decodes to values that are no Unicode scalar.
bool isUnusableCharacter (juce::juce_wchar c)
{
    const auto u = (juce::uint32)c;
    return u < 0x20 || u == 0x7f || (u >= 0xd800 && u <= 0xdfff) || u > 0x10ffff;
}

bool isReservedOnWindows (const juce::String& name)
{
    static const juce::StringArray devices{"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    // Windows also ignores spaces before the extension: "AUX .sfz" is the device.
    const auto stem = name.upToFirstOccurrenceOf (".", false, false).trimEnd().toUpperCase();
    if (devices.contains (stem))
        return true;
    if (stem.length() != 4 || !(stem.startsWith ("COM") || stem.startsWith ("LPT")))
        return false;
    // The ports count from 0 to 9, and Windows takes the superscripts ¹ ² ³ for digits too.
    const auto port = stem[3];
    return (port >= '0' && port <= '9') || port == 0xb9 || port == 0xb2 || port == 0xb3;
}

juce::String withoutCharacters (const juce::String& s, bool (*drop) (juce::juce_wchar))
{
    juce::String kept;
    kept.preallocateBytes (s.getNumBytesAsUTF8());
    for (auto p = s.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (!drop (c))
            kept << juce::String::charToString (c);
    }
    return kept;
}

juce::String cutToBytes (const juce::String& s, size_t maxBytes)
{
    if (s.getNumBytesAsUTF8() <= maxBytes)
        return s;
    juce::String cut;
    size_t bytes = 0;
    for (auto p = s.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        bytes += juce::CharPointer_UTF8::getBytesRequiredFor (c);
        if (bytes > maxBytes)
            break;
        cut << juce::String::charToString (c);
    }
    return cut;
}

juce::String trimDotsAndSpaces (juce::String s)
{
    // Leading spaces go with the leading dots so that " .kit" is not hidden either. A leading tilde goes
    // too: JUCE takes a child name that starts with one for a path in a home folder (found by fuzzing:
    // "~k" saved its takes into the working folder).
    s = s.trimCharactersAtStart (" .~");
    return s.trimCharactersAtEnd (" .");
}

juce::String legalOnce (const juce::String& typed)
{
    // JUCE's rule first, so that the names earlier versions wrote stay the same; then what it leaves.
    auto name = juce::File::createLegalFileName (typed.trim());
    name = withoutCharacters (name, isUnusableCharacter);
    name = trimDotsAndSpaces (cutToBytes (trimDotsAndSpaces (name), maxBaseNameBytes));

    if (name.isEmpty())
        return "autosample";

    if (isReservedOnWindows (name))
    {
        const auto stemEnd = name.upToFirstOccurrenceOf (".", false, false).trimEnd().length();
        name = name.substring (0, stemEnd) + "_" + name.substring (stemEnd);
    }
    return name;
}
} // namespace

juce::String makeLegalBaseName (const juce::String& typed)
{
    // A second pass can undo a little of the first (JUCE's rule shortens a name that the underscore after
    // a reserved name made one character too long), so the rule is applied until it changes nothing: a
    // legal name then stays as it is, and saving under the name shown saves under the same names again.
    auto name = legalOnce (typed);
    for (int pass = 0; pass < 4; ++pass)
    {
        auto again = legalOnce (name);
        if (again == name)
            break;
        name = std::move (again);
    }
    return name;
}
