#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

// Marks the functions that run on the audio thread, so that a build with clang's RealtimeSanitizer
// (-fsanitize=realtime) checks them for blocking calls and allocations.
#if defined(__clang__) && defined(__has_cpp_attribute)
#if __has_cpp_attribute(clang::nonblocking)
#define VANTREEL_NONBLOCKING [[clang::nonblocking]]
#endif
#endif
#ifndef VANTREEL_NONBLOCKING
#define VANTREEL_NONBLOCKING
#endif

// Follows the level of the input between takes to learn its noise floor, so that a take can end once its
// decay has sunk into the noise of a noisy preamp instead of waiting for a silence that never comes.
// On a clean input the floor stays below `noisyFloor` and nothing changes.
class NoiseFloorTracker
{
public:
    static constexpr float noisyFloor = 0.0005f; // smoothed frame level of noise at about -64 dBFS RMS
    static constexpr float floorMargin = 2.0f;   // a decay within 6 dB of the floor counts as sunk into it

    void prepare (double sampleRate) noexcept
    {
        smoothCoeff = (float)(1.0 - std::exp (-1.0 / (sampleRate * 0.005)));
        // The floor settles near a low percentile of the smoothed level rather than its minimum, so that
        // sparse noise (a dithered 8-bit input is mostly exact zeros) does not leave it far below the
        // level the noise really has.
        fallCoeff = (float)(1.0 - std::exp (-1.0 / (sampleRate * 0.05)));
        riseCoeff = fallCoeff * 0.25f;
        warmupFrames = std::max (1, juce::roundToInt (sampleRate * 0.02));
        reset();
    }

    void reset() noexcept
    {
        smoothed = 0.0f;
        floor = 0.0f;
        backgroundFrames = 0;
    }

    // Every input frame.
    void follow (float level) noexcept { smoothed += (level - smoothed) * smoothCoeff; }

    // Frames that belong to no take.
    void observeBackground() noexcept
    {
        if (backgroundFrames < warmupFrames)
        {
            if (++backgroundFrames == warmupFrames)
                floor = smoothed;
            return;
        }
        floor += (smoothed - floor) * (smoothed < floor ? fallCoeff : riseCoeff);
    }

    bool isNoisy() const noexcept { return backgroundFrames >= warmupFrames && floor >= noisyFloor; }
    bool hasSunkIntoFloor() const noexcept { return isNoisy() && smoothed <= floorMargin * floor; }
    float getFloor() const noexcept { return floor; }

private:
    float smoothed = 0.0f, floor = 0.0f, smoothCoeff = 0.01f, fallCoeff = 0.001f, riseCoeff = 0.001f;
    int backgroundFrames = 0, warmupFrames = 1;
};
