#pragma once

// Hits for the recovery tests, each its own (pitch, level, length, left and right different), played
// into a capture engine as the app's audio thread would, one at a time out of a second of silence.
#include "CaptureEngine.h"

#include <cmath>

namespace RecoveryHits
{
constexpr double rate = 48000.0;
constexpr int blockFrames = 256;

inline void prepare (CaptureEngine& engine)
{
    engine.prepare (rate, 2, blockFrames);
}

inline float sample (int hit, int channel, int frame)
{
    // Levels out of order, so that the grid deals them anew as they arrive.
    static constexpr float levels[] = {0.31f, 0.84f, 0.52f, 0.97f, 0.22f, 0.66f,
                                       0.43f, 0.75f, 0.27f, 0.91f, 0.58f, 0.36f};
    const double t = frame / rate;
    const double hz = 150.0 + 37.0 * hit + 11.0 * channel;
    const double decayMs = 30.0 + 9.0 * hit;
    return (float)(levels[hit % 12] * (channel == 0 ? 1.0 : 0.7) * std::exp (-t * 1000.0 / decayMs) *
                   std::sin (2.0 * M_PI * hz * t + M_PI / 2.0));
}

// Plays hit `hit` and then silence until its take is shown (or a few seconds passed). Returns whether
// a take more is shown.
inline bool play (CaptureEngine& engine, int hit)
{
    const auto shownBefore = engine.listShownTakes().size();
    engine.setListening (true);
    juce::AudioBuffer<float> block (2, blockFrames);
    const int silence = (int)rate, hitFrames = (int)(0.4 * rate);
    for (int frame = 0; frame < silence + hitFrames + 5 * (int)rate; frame += blockFrames)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockFrames; ++i)
            {
                const int at = frame + i - silence;
                block.setSample (c, i, at >= 0 && at < hitFrames ? sample (hit, c, at) : 0.0f);
            }
        engine.process (block, 2, 2);
        if (frame > silence + hitFrames && engine.listShownTakes().size() > shownBefore)
            return true;
    }
    return false;
}
} // namespace RecoveryHits
