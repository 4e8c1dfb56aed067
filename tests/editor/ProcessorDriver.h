#pragma once

#include "PluginProcessor.h"

#include <cmath>
#include <vector>

// Drives a real processor the way the audio device would, with digital silence between hits. Shared by
// the editor tests and the paint benchmark.
class ProcessorDriver
{
public:
    static constexpr double sampleRate = 44100.0;
    static constexpr int blockSize = 512;

    explicit ProcessorDriver (TolmarautosamplerAudioProcessor& p)
        : processor (p)
    {
        processor.prepareToPlay (sampleRate, blockSize);
    }

    // One hit whose take peaks at `peak`: a 60 ms decaying tone starting at its peak, then 450 ms of
    // silence so that the take ends. Listening must be on.
    void hit (float peak)
    {
        const int toneLength = (int)(0.06 * sampleRate);
        const int silenceLength = (int)(0.45 * sampleRate);
        std::vector<float> input ((size_t)(toneLength + silenceLength), 0.0f);
        for (int i = 0; i < toneLength; ++i)
        {
            const double t = i / sampleRate;
            input[(size_t)i] = (float)(peak * std::exp (-t / 0.01) *
                                       std::cos (2.0 * juce::MathConstants<double>::pi * 180.0 * t));
        }
        process (input);
    }

    // One block whose loudest input sample is `level` (feeds the input meter).
    void blockWithPeak (float level)
    {
        std::vector<float> input ((size_t)blockSize, 0.0f);
        input[100] = level;
        process (input);
    }

    // One block of silent input; returns the output (passthrough plus any audition playback).
    std::vector<float> silentBlock()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        buffer.clear();
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        return {buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize};
    }

private:
    void process (const std::vector<float>& input)
    {
        juce::MidiBuffer midi;
        for (size_t start = 0; start < input.size(); start += blockSize)
        {
            const int n = (int)std::min<size_t> (blockSize, input.size() - start);
            juce::AudioBuffer<float> buffer (2, n);
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, input.data() + start, n);
            processor.processBlock (buffer, midi);
            processor.getEngine().moveShownTakes (true); // the engine's worker's job, at once
        }
    }

    TolmarautosamplerAudioProcessor& processor;
};
