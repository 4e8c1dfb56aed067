/*
 * Walks a WAV stream's chunk headers and stops at the first format chunk that must be refused. The
 * outer header sets where the walk ends, then each pass reads an id and length, looks inside if
 * needed, and seeks to the next chunk. Truncated input ends the walk with an empty result. The
 * stream is left wherever the walk stopped, so a caller that goes on to read it must reposition
 * it.
 */
#include "WavInputCheck.h"

namespace
{
constexpr juce::uint32 extensibleFormat = 0xfffe;
constexpr juce::uint32 allSpeakers = 0x80000000u;

bool readLittleEndian (juce::InputStream& in, juce::uint32& value)
{
    juce::uint8 bytes[4];
    if (in.read (bytes, 4) != 4)
        return false;
    value = juce::ByteOrder::littleEndianInt (bytes);
    return true;
}

bool isId (const char (&id)[4], const char* name)
{
    return std::memcmp (id, name, 4) == 0;
}
} // namespace

juce::String checkWavSpeakerMask (juce::InputStream& in)
{
    char first[4];
    juce::uint32 riffLength = 0;
    if (in.read (first, 4) != 4 || (!isId (first, "RIFF") && !isId (first, "RF64")) ||
        !readLittleEndian (in, riffLength))
        return {};
    const bool rf64 = isId (first, "RF64");
    const auto riffStart = in.getPosition();

    char wave[4];
    if (in.read (wave, 4) != 4 || !isId (wave, "WAVE"))
        return {};

    // The length counts from just after its own field: with riffStart 8, a length of 36 ends at
    // 44. Adding in 64 bits keeps lengths near 4 GiB from wrapping.
    juce::uint64 end = (juce::uint64)riffLength + (juce::uint64)riffStart;
    juce::int64 rf64DataLength = 0;
    if (rf64)
    {
        char ds64[4];
        juce::uint32 length = 0;
        if (in.read (ds64, 4) != 4 || !isId (ds64, "ds64") || !readLittleEndian (in, length) || length < 28)
            return {};
        // Taken before the two 64-bit reads below move the position.
        const auto chunkEnd = in.getPosition() + (juce::int64)length + (length & 1);
        end = (juce::uint64)in.readInt64() + (juce::uint64)riffStart;
        rf64DataLength = in.readInt64();
        in.setPosition (chunkEnd);
    }

    while ((juce::uint64)in.getPosition() < end && !in.isExhausted())
    {
        char id[4];
        juce::uint32 length = 0;
        if (in.read (id, 4) != 4 || !readLittleEndian (in, length))
            break;
        const auto start = in.getPosition();
        // Chunks are padded to even size, so a length of 5 advances 6 bytes.
        auto chunkEnd = start + (juce::int64)length + (length & 1);

        if (isId (id, "fmt ") && length >= 40)
        {
            juce::uint8 head[24];
            if (in.read (head, sizeof (head)) != (int)sizeof (head))
                break;
            // The format tag is at offset 0 and the speaker mask at offset 20, after the 16 basic
            // bytes, the extension size and the valid bits.
            if (juce::ByteOrder::littleEndianShort (head) == extensibleFormat &&
                juce::ByteOrder::littleEndianInt (head + 20) == allSpeakers)
                return "has an unsupported channel layout (speaker mask 0x80000000)";
        }
        else if (isId (id, "data") && rf64 && rf64DataLength > 0)
        {
            // An RF64 data chunk can outgrow its 32-bit length, so the size from ds64 replaces it.
            chunkEnd = start + rf64DataLength + (rf64DataLength & 1);
        }

        // Every chunk ends at least 8 bytes on, so the walk always advances. JUCE stops at an empty
        // chunk it does not know; going on from there only looks at more chunks than it reads.
        if (!in.setPosition (chunkEnd))
            break;
    }
    return {};
}
