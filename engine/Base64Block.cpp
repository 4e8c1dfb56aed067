/*
 * Checks the whole text in one forward pass, size first and then characters, before JUCE's decoder
 * runs, so a block is allocated only for a size the characters present bear out.
 */
#include "Base64Block.h"

namespace
{
// The character's place in JUCE's alphabet ".A-Za-z0-9+", or -1.
int juceBase64Value (juce::juce_wchar c)
{
    if (c == '.')
        return 0;
    if (c >= 'A' && c <= 'Z')
        return 1 + (int)(c - 'A');
    if (c >= 'a' && c <= 'z')
        return 27 + (int)(c - 'a');
    if (c >= '0' && c <= '9')
        return 53 + (int)(c - '0');
    return c == '+' ? 63 : -1;
}
} // namespace

bool isJuceBase64Block (juce::StringRef text)
{
    auto p = text.text;
    // "0." passes as the empty block, while "01." is refused.
    if (*p == '0' && p[1] != '.')
        return false;
    juce::int64 size = 0;
    int digits = 0;
    for (; p.isDigit(); ++p)
    {
        if (++digits > 10) // more than the characters any string holds could carry
            return false;
        size = size * 10 + (*p - '0');
    }
    if (digits == 0 || *p != '.')
        return false;

    juce::int64 characters = 0;
    int last = 0;
    for (++p; !p.isEmpty(); ++p, ++characters)
        if ((last = juceBase64Value (*p)) < 0)
            return false;
    // Rounded up to whole six-bit characters: size 1 takes (8 + 5) / 6 = 2.
    if (characters != (size * 8 + 5) / 6)
        return false;
    const auto bitsPastTheEnd = (int)(characters * 6 - size * 8);
    // The surplus is the last character's high bits: size 1 leaves 12 - 8 = 4, so last >> 2 must
    // be 0.
    return (last >> (6 - bitsPastTheEnd)) == 0;
}

bool decodeJuceBase64Block (juce::StringRef text, juce::MemoryBlock& block)
{
    block.reset();
    return isJuceBase64Block (text) && block.fromBase64Encoding (text);
}
