#pragma once

#include "DetectorTuning.h"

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

// Follows the level of the input between takes to learn its noise floor, so that a take can end once its
// decay has sunk into the noise of a noisy preamp instead of waiting for a silence that never comes.
// On a clean input (a floor below `noisyFloor`, or an input between takes that falls silent by the fixed
// end rule) nothing changes.
class NoiseFloorTracker
{
public:
    static constexpr float noisyFloor = DetectorTuning::noisyFloor;
    static constexpr float floorMargin = DetectorTuning::floorMargin;
    static constexpr float silenceLevel = DetectorTuning::silenceLevel;

    // `silentFramesToEnd`: how long the input must stay below `silenceLevel` to end a take by itself.
    void prepare (double sampleRate, int silentFramesToEnd) noexcept
    {
        smoothCoeff = (float)(1.0 - std::exp (-1.0 / (sampleRate * DetectorTuning::floorSmoothSeconds)));
        // The floor settles near a low percentile of the smoothed level rather than its minimum, so that
        // sparse noise (a dithered 8-bit input is mostly exact zeros) does not leave it far below the
        // level the noise really has.
        fallCoeff = (float)(1.0 - std::exp (-1.0 / (sampleRate * DetectorTuning::floorFallSeconds)));
        riseCoeff = fallCoeff * DetectorTuning::floorRiseShare;
        warmupFrames = std::max (1, juce::roundToInt (sampleRate * DetectorTuning::floorWarmupSeconds));
        quietFramesToEnd = std::max (1, silentFramesToEnd);
        reset();
    }

    void reset() noexcept
    {
        smoothed = 0.0f;
        floor = 0.0f;
        backgroundFrames = 0;
        silentRun = 0;
        sinceSilence = quietFramesToEnd;
        backgroundEndsTakes = false;
    }

    // Every input frame.
    void follow (float level) noexcept
    {
        smoothed += (level - smoothed) * smoothCoeff;
        silentRun = level < silenceLevel ? std::min (silentRun + 1, quietFramesToEnd) : 0;
        sinceSilence = silentRun >= quietFramesToEnd ? 0 : std::min (sinceSilence + 1, quietFramesToEnd);
    }

    // Frames that belong to no take.
    void observeBackground() noexcept
    {
        // A background that has lately stayed below `silenceLevel` for as long as a take needs to end is
        // one in which takes end by themselves, whatever its smoothed level: on a clean recording that
        // level is the quiet end of a ring or a wash still dying away, no floor, and counting it as noise
        // would end the next take while that is still well above -50 dBFS. A noise floor that the fixed
        // rule cannot cope with never stays below `silenceLevel` that long. "Lately" reaches back as far
        // again, so that the first frames of the next hit do not count as noise.
        backgroundEndsTakes = sinceSilence < quietFramesToEnd;

        if (backgroundFrames < warmupFrames)
        {
            if (++backgroundFrames == warmupFrames)
                floor = smoothed;
            return;
        }
        floor += (smoothed - floor) * (smoothed < floor ? fallCoeff : riseCoeff);
    }

    // follow() and observeBackground() for each of `count` frames, the state kept in registers meanwhile.
    void followBackground (const float* levels, int count) noexcept
    {
        float s = smoothed, f = floor;
        int run = silentRun, since = sinceSilence, frames = backgroundFrames;
        bool endsTakes = backgroundEndsTakes;
        for (int i = 0; i < count; ++i)
        {
            const float level = levels[i];
            s += (level - s) * smoothCoeff;
            run = level < silenceLevel ? std::min (run + 1, quietFramesToEnd) : 0;
            since = run >= quietFramesToEnd ? 0 : std::min (since + 1, quietFramesToEnd);
            endsTakes = since < quietFramesToEnd;
            if (frames < warmupFrames)
            {
                if (++frames == warmupFrames)
                    f = s;
                continue;
            }
            f += (s - f) * (s < f ? fallCoeff : riseCoeff);
        }
        smoothed = s;
        floor = f;
        silentRun = run;
        sinceSilence = since;
        backgroundFrames = frames;
        backgroundEndsTakes = endsTakes;
    }

    bool isNoisy() const noexcept
    {
        return backgroundFrames >= warmupFrames && floor >= noisyFloor && !backgroundEndsTakes;
    }
    bool hasSunkIntoFloor() const noexcept { return isNoisy() && smoothed <= floorMargin * floor; }
    float getFloor() const noexcept { return floor; }

private:
    float smoothed = 0.0f, floor = 0.0f, smoothCoeff = 0.01f, fallCoeff = 0.001f, riseCoeff = 0.001f;
    int backgroundFrames = 0, warmupFrames = 1, quietFramesToEnd = 1;
    int silentRun = 0;    // frames in a row below `silenceLevel`, up to `quietFramesToEnd`
    int sinceSilence = 1; // frames since `silentRun` last was that long, up to `quietFramesToEnd`
    bool backgroundEndsTakes = false;
};
