#include "WavBytes.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
// The data chunk's payload in a WAV file JUCE wrote (RIFF, no RF64), or an empty range.
juce::Range<size_t> findDataChunk (const juce::MemoryBlock& wav)
{
    const auto* b = static_cast<const char*> (wav.getData());
    for (size_t at = 12; at + 8 <= wav.getSize();)
    {
        const auto size = (size_t)juce::ByteOrder::littleEndianInt (b + at + 4);
        if (std::memcmp (b + at, "data", 4) == 0)
            return at + 8 + size <= wav.getSize() ? juce::Range<size_t> (at + 8, at + 8 + size)
                                                  : juce::Range<size_t>();
        at += 8 + size + (size & 1);
    }
    return {};
}

// Above two channels JUCE gives each channel a speaker of a surround layout (six mics would become 5.1),
// or, past eight, writes the plain format that readers need not accept. A multi-mic take is
// WAVE_FORMAT_EXTENSIBLE with no speaker positions: the same samples, another format chunk.
juce::MemoryBlock asExtensibleWithoutSpeakers (const juce::MemoryBlock& wav, int channels, double sampleRate,
                                               int bitsPerSample)
{
    const auto data = findDataChunk (wav);
    if (data.isEmpty())
        return {};
    juce::MemoryOutputStream out;
    const auto blockAlign = channels * (bitsPerSample / 8);
    out.write ("RIFF", 4);
    out.writeInt ((int)(4 + 8 + 40 + 8 + data.getLength() + (data.getLength() & 1)));
    out.write ("WAVEfmt ", 8);
    out.writeInt (40);
    out.writeShort ((short)(juce::uint16)0xfffe);
    out.writeShort ((short)channels);
    out.writeInt (juce::roundToInt (sampleRate));
    out.writeInt (juce::roundToInt (sampleRate) * blockAlign);
    out.writeShort ((short)blockAlign);
    out.writeShort ((short)bitsPerSample);
    out.writeShort (22);
    out.writeShort ((short)bitsPerSample); // valid bits
    out.writeInt (0);                      // no speaker positions
    // KSDATAFORMAT_SUBTYPE_PCM or _IEEE_FLOAT, as JUCE's writer stores 32 bits.
    out.writeShort (bitsPerSample == 32 ? 3 : 1);
    const juce::uint8 guidTail[] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                    0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};
    out.write (guidTail, sizeof (guidTail));
    out.write ("data", 4);
    out.writeInt ((int)data.getLength());
    out.write (static_cast<const char*> (wav.getData()) + data.getStart(), data.getLength());
    if (data.getLength() & 1)
        out.writeByte (0);
    return out.getMemoryBlock();
}
} // namespace

juce::MemoryBlock makeWavBytes (const juce::AudioBuffer<float>& audio, double sampleRate, int bitsPerSample)
{
    const int channels = audio.getNumChannels();
    juce::MemoryBlock bytes;
    {
        auto stream = std::make_unique<juce::MemoryOutputStream> (bytes, false);
        juce::WavAudioFormat wav;
        const auto layout = channels <= 2 ? juce::AudioChannelSet::canonicalChannelSet (channels)
                                          : juce::AudioChannelSet::discreteChannels (channels);
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
            stream.get(), sampleRate, layout, bitsPerSample, juce::StringPairArray(), 0));
        if (writer == nullptr)
            return {};
        stream.release(); // the writer owns it now

        if (!writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
            return {};
    } // the writer completes the header when it goes

    const auto dataBytes = (juce::int64)audio.getNumChannels() * audio.getNumSamples() * (bitsPerSample / 8);
    if ((juce::int64)bytes.getSize() < dataBytes + 44)
        return {};
    return channels <= 2 ? bytes : asExtensibleWithoutSpeakers (bytes, channels, sampleRate, bitsPerSample);
}
