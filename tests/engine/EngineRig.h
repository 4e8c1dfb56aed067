#pragma once

// Plays synthetic signals through a capture engine in blocks, as a host's audio thread does, listening
// from the start.

#include "CaptureEngine.h"
#include "SyntheticSignals.h"

#include <functional>

namespace signals
{
// The driving, whoever owns the engine: the engine alone (Rig) or a processor around it.
struct BlockRig
{
    CaptureEngine& engine;
    int channels = 2;
    int blockSize = 512;
    juce::int64 framesPlayed = 0;

    BlockRig (CaptureEngine& e, int numChannels, int block)
        : engine (e)
        , channels (numChannels)
        , blockSize (block)
    {
    }
    virtual ~BlockRig() = default;

    // One block through the engine, in place.
    virtual void processBlock (juce::AudioBuffer<float>& buffer) = 0;

    // Plays the signal (the same on every channel) and returns the output, channel 0.
    std::vector<float> play (const Signal& signal, std::function<void (int)> beforeBlock = {})
    {
        return play (signal, signal, std::move (beforeBlock));
    }

    // Plays `left` on the first channel and `right` (as long) on the others.
    std::vector<float> play (const Signal& left, const Signal& right,
                             std::function<void (int)> beforeBlock = {})
    {
        jassert (right.size() == left.size());
        const Signal& signal = left;
        std::vector<float> out;
        out.reserve (signal.samples.size());
        juce::AudioBuffer<float> buffer (channels, blockSize);
        for (int pos = 0; pos < signal.size(); pos += blockSize)
        {
            const int n = std::min (blockSize, signal.size() - pos);
            buffer.setSize (channels, n, false, false, true);
            for (int c = 0; c < channels; ++c)
                buffer.copyFrom (c, 0, (c == 0 ? left : right).samples.data() + pos, n);
            if (beforeBlock)
                beforeBlock (pos);
            processBlock (buffer);
            // What the engine's worker does, at once: the next take never waits on the machine's timing.
            engine.moveShownTakes (true);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
        }
        framesPlayed += signal.size();
        return out;
    }

    std::vector<float> silence (double milliseconds) { return play (Signal (ms (milliseconds))); }

    // Plays the signal and returns, for each recording that ended, the start of the first block that
    // found it ended: the input frame it ended at, to within a block.
    std::vector<int> playNotingEnds (const Signal& signal)
    {
        std::vector<int> ends;
        bool wasRecording = false;
        play (signal,
              [&] (int pos)
              {
                  const bool now = engine.isRecording();
                  if (wasRecording && !now)
                      ends.push_back (pos);
                  wasRecording = now;
              });
        return ends;
    }

    int takeCount() { return engine.getStatus().takeCount; }

    // Peaks of the shown takes in grid order.
    std::vector<float> peaksInGridOrder()
    {
        std::vector<float> peaks;
        for (int r = 0; r < engine.getLayers(); ++r)
            for (int c = 0; c < engine.getVariants(); ++c)
            {
                const auto info = engine.getSlotInfo (r, c);
                if (info.hasTake)
                    peaks.push_back (info.peak);
            }
        return peaks;
    }
};

struct OwnEngine
{
    CaptureEngine ownEngine;
};

// The engine alone, with as many outputs as inputs and its worker moving the takes.
struct Rig : OwnEngine, BlockRig
{
    explicit Rig (int numChannels = 2, double sampleRate = rate, int block = 512)
        : BlockRig (ownEngine, numChannels, block)
    {
        prepare (sampleRate, numChannels);
        engine.setListening (true);
    }

    // A device change: new rate or channel count, the takes kept.
    void prepare (double sampleRate, int numChannels)
    {
        channels = numChannels;
        engine.prepare (sampleRate, channels, blockSize);
    }

    void processBlock (juce::AudioBuffer<float>& buffer) override
    {
        engine.process (buffer, channels, channels);
    }
};
} // namespace signals
