#pragma once

// Plays a signal through a HitDetector in blocks, as the engine does, with a host that records every
// recording the detector ends and lets a test fill the grid, stop listening or ask for a reset.

#include "HitDetector.h"

#include <cmath>
#include <vector>

namespace detector_rig
{
constexpr double rate = 44100.0;

inline int ms (double milliseconds)
{
    return (int)std::lround (milliseconds * rate / 1000.0);
}

// A decaying sine starting on its peak: `level` at `at`, time constant `tauMs`, `lengthMs` long.
inline void addHit (std::vector<float>& s, int at, float level, double tauMs, double lengthMs,
                    double hz = 180.0)
{
    const int n = ms (lengthMs);
    if ((int)s.size() < at + n)
        s.resize ((size_t)(at + n), 0.0f);
    for (int i = 0; i < n; ++i)
    {
        const double t = i / rate;
        s[(size_t)(at + i)] += (float)(level * std::exp (-t * 1000.0 / tauMs) *
                                       std::cos (2.0 * juce::MathConstants<double>::pi * hz * t));
    }
}

struct Recording
{
    juce::int64 ringStart;
    int length;
    juce::int64 firstInputFrame;
    int token;
};

struct Rig : HitDetector::Host
{
    HitDetector detector{*this};
    std::vector<Recording> recordings;
    bool full = false, listening = true;
    int token = 0;
    juce::int64 frame = 0; // input frames played so far

    explicit Rig (int channels = 1, int retriggerFrames = ms (20))
    {
        detector.prepare (rate, channels, retriggerFrames);
    }

    bool gridWouldBeFull() const noexcept override { return full; }
    bool isListeningNow() const noexcept override { return listening; }
    void recordingEnded (juce::int64 ringStart, int length, juce::int64 firstInputFrame,
                         int t) noexcept override
    {
        recordings.push_back ({ringStart, length, firstInputFrame, t});
    }
    int resetToken() const noexcept override { return token; }

    // The same mono signal on every channel, in blocks of `block` frames.
    void play (const std::vector<float>& signal, int block = 64)
    {
        const int channels = detector.getRing().getNumChannels();
        juce::AudioBuffer<float> buffer (channels, block);
        for (int from = 0; from < (int)signal.size(); from += block)
        {
            const int n = std::min (block, (int)signal.size() - from);
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < n; ++i)
                    buffer.setSample (c, i, signal[(size_t)(from + i)]);
            float peak = 0.0f;
            if (listening)
                detector.processListening (buffer, channels, n, frame, peak);
            else
                detector.processNotListening (buffer, channels, n, peak);
            frame += n;
        }
    }

    void playSilence (int frames) { play (std::vector<float> ((size_t)frames, 0.0f)); }

    // Channel 0 of a recording as the ring holds it.
    std::vector<float> samplesOf (const Recording& r) const
    {
        std::vector<float> out ((size_t)r.length);
        for (int i = 0; i < r.length; ++i)
            out[(size_t)i] = detector.getRing().sampleAt (0, r.ringStart + i);
        return out;
    }
};
} // namespace detector_rig
