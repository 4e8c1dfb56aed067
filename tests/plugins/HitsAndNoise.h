// Test input for the hosted plug-in: low noise with drum-like hits, some of them above full scale.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

class HitsAndNoise
{
public:
    explicit HitsAndNoise (double sampleRateIn)
        : sampleRate (sampleRateIn)
    {
    }

    // Fills the first `numSamples` of every channel with the next part of the signal.
    void fill (juce::AudioBuffer<float>& buffer, int numSamples)
    {
        for (int i = 0; i < numSamples; ++i, ++position)
        {
            const auto sinceHit = (double)(position % hitSpacing());
            const auto hitNumber = position / hitSpacing();
            const auto hitGain = (float)(0.25 + 0.5 * (double)(hitNumber % 4)); // up to +4 dBFS
            const auto hit =
                hitGain *
                (float)(std::exp (-sinceHit / (0.03 * sampleRate)) *
                        std::sin (2.0 * juce::MathConstants<double>::pi * 180.0 * sinceHit / sampleRate));
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                buffer.setSample (ch, i,
                                  hit * (ch == 0 ? 1.0f : -0.8f) + 0.002f * (random.nextFloat() - 0.5f));
        }
    }

private:
    juce::int64 hitSpacing() const { return (juce::int64) (0.25 * sampleRate); }

    double sampleRate;
    juce::int64 position = 0;
    juce::Random random{42};
};
