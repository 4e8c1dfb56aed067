#include "WavBytes.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
// Above two channels JUCE gives each channel a speaker of a surround layout (six mics would become 5.1),
// or, past eight, writes the plain format that readers need not accept; and its 24-bit writer scales by
// 2^23 - 1 where its reader (like every other) scales by 2^23, so a sample read from a 24-bit file above
// half scale comes back one step lower. This writer stores each sample as the exact inverse of the
// readers' scaling, above two channels as WAVE_FORMAT_EXTENSIBLE with no speaker positions.
juce::MemoryBlock writeExactWav (const juce::AudioBuffer<float>& audio, double sampleRate, int bitsPerSample)
{
    const int channels = audio.getNumChannels(), frames = audio.getNumSamples();
    if ((bitsPerSample != 24 && bitsPerSample != 32) || channels < 1)
        return {};
    const int blockAlign = channels * (bitsPerSample / 8);
    const auto dataBytes = (size_t)blockAlign * (size_t)frames;
    // Mono and stereo need no extended format chunk: every reader takes them for what they are.
    const bool extensible = channels > 2;
    const int format = bitsPerSample == 32 ? 3 : 1; // PCM or IEEE float

    juce::MemoryOutputStream out (128);
    out.write ("RIFF", 4);
    out.writeInt ((int)(4 + 8 + (extensible ? 40 + 12 : 16) + 8 + dataBytes + (dataBytes & 1)));
    out.write ("WAVEfmt ", 8);
    out.writeInt (extensible ? 40 : 16);
    out.writeShort ((short)(juce::uint16) (extensible ? 0xfffe : format));
    out.writeShort ((short)channels);
    out.writeInt (juce::roundToInt (sampleRate));
    out.writeInt (juce::roundToInt (sampleRate) * blockAlign);
    out.writeShort ((short)blockAlign);
    out.writeShort ((short)bitsPerSample);
    if (extensible)
    {
        out.writeShort (22);
        out.writeShort ((short)bitsPerSample); // valid bits
        out.writeInt (0);                      // no speaker positions
        out.writeShort ((short)format);        // KSDATAFORMAT_SUBTYPE_PCM or _IEEE_FLOAT
        const juce::uint8 guidTail[] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                        0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};
        out.write (guidTail, sizeof (guidTail));
        // Readers expect the frame count of a format other than plain PCM in a chunk of its own.
        out.write ("fact", 4);
        out.writeInt (4);
        out.writeInt (frames);
    }
    out.write ("data", 4);
    out.writeInt ((int)dataBytes);

    // The samples straight into the block, past the header.
    const auto headerBytes = out.getDataSize();
    juce::MemoryBlock block (headerBytes + dataBytes + (dataBytes & 1), true);
    std::memcpy (block.getData(), out.getData(), headerBytes);
    auto* bytes = static_cast<char*> (block.getData()) + headerBytes;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
        {
            const float v = audio.getReadPointer (c)[i];
            if (bitsPerSample == 32)
            {
                juce::uint32 bits;
                std::memcpy (&bits, &v, 4);
                bits = juce::ByteOrder::swapIfBigEndian (bits);
                std::memcpy (bytes, &bits, 4);
                bytes += 4;
                continue;
            }
            // std::round to the step, half away from zero: x holds at most 24 significant bits, so x + 0.5
            // is exact wherever the answer is not clipped, and truncation then rounds as std::round does.
            const double x = (double)v * 8388608.0;
            const auto k = (int)juce::jlimit (-8388608.0, 8388607.0, x + (x < 0.0 ? -0.5 : 0.5));
            bytes[0] = (char)(k & 0xff);
            bytes[1] = (char)((k >> 8) & 0xff);
            bytes[2] = (char)((k >> 16) & 0xff);
            bytes += 3;
        }
    return block;
}
} // namespace

juce::MemoryBlock makeWavBytes (const juce::AudioBuffer<float>& audio, double sampleRate, int bitsPerSample)
{
    if (audio.getNumChannels() > 2)
        return writeExactWav (audio, sampleRate, bitsPerSample);

    juce::MemoryBlock bytes;
    {
        auto stream = std::make_unique<juce::MemoryOutputStream> (bytes, false);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), sampleRate, (unsigned int)audio.getNumChannels(),
                                 bitsPerSample, juce::StringPairArray(), 0));
        if (writer == nullptr)
            return {};
        stream.release(); // the writer owns it now

        if (!writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
            return {};
    } // the writer completes the header when it goes

    const auto dataBytes = (juce::int64)audio.getNumChannels() * audio.getNumSamples() * (bitsPerSample / 8);
    if ((juce::int64)bytes.getSize() < dataBytes + 44)
        return {};
    return bytes;
}

juce::MemoryBlock makeExactWavBytes (const juce::AudioBuffer<float>& audio, double sampleRate,
                                     int bitsPerSample)
{
    return writeExactWav (audio, sampleRate, bitsPerSample);
}
