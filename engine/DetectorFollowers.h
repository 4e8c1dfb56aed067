#pragma once

#include "DetectorTuning.h"
#include "NoiseFloorTracker.h"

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

// The take's peak, falling at a fixed rate in dB per second since it was made.
class PeakDecayFollower
{
public:
    void prepare (double sampleRate) noexcept
    {
        coeff = (float)std::pow (10.0, -DetectorTuning::peakDecayDbPerSecond / 20.0 / sampleRate);
        reset();
    }

    void reset() noexcept { peak = 0.0f; }
    void follow (float level) noexcept { peak = std::max (peak * coeff, level); }
    float get() const noexcept { return peak; }

private:
    float peak = 0.0f, coeff = 0.999f;
};
