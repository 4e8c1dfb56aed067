#include "AiffInputCheck.h"

namespace
{
bool readBigEndian (juce::InputStream& in, juce::uint32& value)
{
    juce::uint8 bytes[4];
    if (in.read (bytes, 4) != 4)
        return false;
    value = juce::ByteOrder::bigEndianInt (bytes);
    return true;
}
} // namespace

juce::String checkAiffChunkCounts (juce::InputStream& in)
{
    char form[4];
    juce::uint32 formLength = 0;
    char type[4];
    if (in.read (form, 4) != 4 || std::memcmp (form, "FORM", 4) != 0 || !readBigEndian (in, formLength) ||
        in.read (type, 4) != 4 || (std::memcmp (type, "AIFF", 4) != 0 && std::memcmp (type, "AIFC", 4) != 0))
        return {};

    // Walked as JUCE's reader walks them: up to the end the FORM chunk claims, through empty chunks, each
    // chunk from the even position after the one before.
    const auto fileEnd = in.getTotalLength();
    const auto end = 8 + (juce::int64)formLength;
    while (in.getPosition() < end)
    {
        char id[4];
        juce::uint32 length = 0;
        if (in.read (id, 4) != 4 || !readBigEndian (in, length))
            break;
        const auto start = in.getPosition();

        // Every marker and every comment takes at least 8 bytes after the 2-byte count.
        if (std::memcmp (id, "MARK", 4) == 0 || std::memcmp (id, "COMT", 4) == 0)
        {
            juce::uint8 countBytes[2];
            if (in.read (countBytes, 2) != 2)
                break;
            const auto count = (juce::int64)juce::ByteOrder::bigEndianShort (countBytes);
            const auto room = std::min<juce::int64> ((juce::int64)length, fileEnd - start) - 2;
            if (count * 8 > room)
                return "is damaged: its " +
                       juce::String (std::memcmp (id, "MARK", 4) == 0 ? "markers" : "comments") +
                       " do not fit in their chunk";
        }

        const auto chunkEnd = start + (juce::int64)length;
        if (!in.setPosition (chunkEnd + (chunkEnd & 1)))
            break;
    }
    return {};
}
