/*
 * Decodes one sequence per pass of a single loop: the lead byte fixes how many bytes follow and
 * supplies the top bits, then the assembled code point is checked against the range its length
 * allows.
 */
#include "Utf8Check.h"

bool isWellFormedUtf8 (const void* text, size_t maxBytes)
{
    const auto* bytes = static_cast<const unsigned char*> (text);
    size_t i = 0;
    while (i < maxBytes && bytes[i] != 0)
    {
        const auto lead = bytes[i++];
        int following = 0;
        unsigned int codePoint = lead;
        if (lead < 0x80)
            continue;
        if (lead >= 0xc2 && lead <= 0xdf)
        {
            following = 1;
            codePoint = lead & 0x1fu;
        }
        else if (lead >= 0xe0 && lead <= 0xef)
        {
            following = 2;
            codePoint = lead & 0x0fu;
        }
        else if (lead >= 0xf0 && lead <= 0xf4)
        {
            following = 3;
            codePoint = lead & 0x07u;
        }
        else
        {
            return false; // a stray continuation byte, an overlong two-byte form or no UTF-8 at all
        }

        for (int k = 0; k < following; ++k, ++i)
        {
            // A NUL fails the continuation test too, so a sequence cut short by the terminator or
            // by maxBytes is refused without reading on.
            if (i >= maxBytes || (bytes[i] & 0xc0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (bytes[i] & 0x3fu);
        }

        // Indexed by following: E0 80 80 decodes to 0, below 0x800, and is refused as overlong.
        const unsigned int smallest[] = {0, 0x80, 0x800, 0x10000};
        if (codePoint < smallest[following] || codePoint > 0x10ffff ||
            (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;
    }
    return true;
}
