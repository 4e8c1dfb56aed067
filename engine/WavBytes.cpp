#include "WavBytes.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
// JUCE's header for a layout without speaker positions: RIFF, a JUNK chunk kept for an RF64 header, a
// plain 16-byte fmt chunk and the data chunk's head.
constexpr size_t plainHeaderBytes = 104, plainFormatAt = 80, dataChunkAt = 96;

// Above two channels a WAV names its format WAVE_FORMAT_EXTENSIBLE, which readers expect there; the
// channels are microphones, not speakers, so its mask names no position. JUCE writes that format only with
// a speaker mask (its layouts of 3 to 8 channels are surround ones), so its plain header is rewritten to
// it, the same size: the JUNK chunk gives up the 24 bytes the longer fmt chunk takes.
bool makeExtensible (juce::MemoryBlock& bytes, int bitsPerSample)
{
    auto* b = static_cast<char*> (bytes.getData());
    if (bytes.getSize() < plainHeaderBytes || std::memcmp (b + 72, "fmt ", 4) != 0 ||
        std::memcmp (b + dataChunkAt, "data", 4) != 0)
        return false;
    char plainFormat[16];
    std::memcpy (plainFormat, b + plainFormatAt, sizeof (plainFormat));

    juce::MemoryOutputStream head (b + 12, dataChunkAt - 12);
    head.write ("JUNK", 4);
    head.writeInt (28);
    head.writeRepeatedByte (0, 28);
    head.write ("fmt ", 4);
    head.writeInt (40);
    head.writeShort ((short)(juce::uint16)0xfffe);
    head.write (plainFormat + 2,
                sizeof (plainFormat) - 2);  // channels, rate, bytes per second, alignment, bits
    head.writeShort (22);                   // the extension's size
    head.writeShort ((short)bitsPerSample); // valid bits
    head.writeInt (0);                      // no speaker positions
    // KSDATAFORMAT_SUBTYPE_PCM
    const juce::uint8 pcm[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};
    head.write (pcm, sizeof (pcm));
    return head.getPosition() == (juce::int64) (dataChunkAt - 12);
}
} // namespace

juce::MemoryBlock makeWavBytes (const juce::AudioBuffer<float>& audio, double sampleRate, int bitsPerSample)
{
    const int channels = audio.getNumChannels();
    const bool extensible = channels > 2 && bitsPerSample < 32;
    juce::MemoryBlock bytes;
    {
        auto stream = std::make_unique<juce::MemoryOutputStream> (bytes, false);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            extensible ? wav.createWriterFor (stream.get(), sampleRate,
                                              juce::AudioChannelSet::discreteChannels (channels),
                                              bitsPerSample, juce::StringPairArray(), 0)
                       : wav.createWriterFor (stream.get(), sampleRate, (unsigned int)channels, bitsPerSample,
                                              juce::StringPairArray(), 0));
        if (writer == nullptr)
            return {};
        stream.release(); // the writer owns it now

        if (!writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
            return {};
    } // the writer completes the header when it goes

    const auto dataBytes = (juce::int64)channels * audio.getNumSamples() * (bitsPerSample / 8);
    if ((juce::int64)bytes.getSize() < dataBytes + 44)
        return {};
    if (extensible && !makeExtensible (bytes, bitsPerSample))
        return {};
    return bytes;
}
