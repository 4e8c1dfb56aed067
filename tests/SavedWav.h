// A take saved as one 24-bit WAV of more than two channels, checked as other programs read it. Call with
// ASSERT_NO_FATAL_FAILURE: a file that cannot be read ends the calling test.
#pragma once

#include "ProgramOutput.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

// JUCE's reader gets every channel of `take` back within a 24-bit step.
inline void expectWavHolds (const juce::File& file, const juce::AudioBuffer<float>& take)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (new juce::FileInputStream (file), true));
    ASSERT_NE (reader, nullptr) << file.getFullPathName();
    const int channels = take.getNumChannels(), frames = take.getNumSamples();
    ASSERT_EQ ((int)reader->numChannels, channels);
    ASSERT_EQ (reader->lengthInSamples, frames);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    juce::AudioBuffer<float> read (channels, frames);
    ASSERT_TRUE (reader->read (&read, 0, frames, 0, true, true));
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            ASSERT_NEAR (read.getSample (c, i), take.getSample (c, i), 1.0f / (float)(1 << 23))
                << file.getFileName() << ", channel " << c << ", frame " << i;
}

// sndfile-info and soxi read it as WAVE_FORMAT_EXTENSIBLE of `channels` channels, 24 bits and `frames`.
inline void expectToolsReadMultichannelWav (const juce::File& file, int channels, int frames)
{
    const auto info = outputOf ({"sndfile-info", file.getFullPathName()});
    EXPECT_TRUE (info.contains ("Format        : 0xFFFE => WAVE_FORMAT_EXTENSIBLE")) << info;
    EXPECT_TRUE (info.contains ("Channels    : " + juce::String (channels))) << info;
    EXPECT_TRUE (info.contains ("Bit Width     : 24")) << info;
    EXPECT_TRUE (info.contains ("Frames      : " + juce::String (frames))) << info;
    EXPECT_FALSE (info.containsIgnoreCase ("error") || info.containsIgnoreCase ("warning")) << info;
    EXPECT_EQ (outputOf ({"soxi", "-c", file.getFullPathName()}).trim(), juce::String (channels));
    EXPECT_EQ (outputOf ({"soxi", "-b", file.getFullPathName()}).trim(), "24");
    EXPECT_EQ (outputOf ({"soxi", "-s", file.getFullPathName()}).trim(), juce::String (frames));
}
