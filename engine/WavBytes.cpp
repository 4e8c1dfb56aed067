#include "WavBytes.h"

#include <juce_audio_formats/juce_audio_formats.h>

juce::MemoryBlock makeWavBytes (const juce::AudioBuffer<float>& audio, double sampleRate, int bitsPerSample)
{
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
