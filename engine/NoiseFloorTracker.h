#pragma once

#include "DetectorTuning.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

// The noise floor is learnt from the level of the input between takes, so that a take can end once its
// decay has sunk into the noise of a noisy preamp instead of waiting for a silence that never comes. On a
// clean input (a floor below `noisyFloor`, or an input between takes that falls silent by the fixed end
// rule) nothing changes.
//
// It has two parts. The counts below decide whether the floor can matter at all; the levels further down
// are the floor itself, a chain of dependent float operations per frame that only the counts' "maybe"
// needs. The two are kept apart so that the levels can be followed later, elsewhere, from a record of each
// frame's level and whether it was a background frame (a frame that belongs to no take).

// The integer part: runs of silence, and how many background frames have been heard.
class NoiseFloorCounts
{
public:
    static constexpr float silenceLevel = DetectorTuning::silenceLevel;

    // `silentFramesToEnd`: how long the input must stay below `silenceLevel` to end a take by itself.
    void prepare (double sampleRate, int silentFramesToEnd) noexcept
    {
        warmupFrames = std::max (1, juce::roundToInt (sampleRate * DetectorTuning::floorWarmupSeconds));
        quietFramesToEnd = std::max (1, silentFramesToEnd);
        reset();
    }

    void reset() noexcept
    {
        backgroundFrames = 0;
        silentRun = 0;
        sinceSilence = quietFramesToEnd;
        backgroundEndsTakes = false;
    }

    // Every input frame.
    void follow (float level) noexcept
    {
        silentRun = level < silenceLevel ? std::min (silentRun + 1, quietFramesToEnd) : 0;
        sinceSilence = silentRun >= quietFramesToEnd ? 0 : std::min (sinceSilence + 1, quietFramesToEnd);
    }

    // Background frames, after follow().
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
            ++backgroundFrames;
    }

    // follow() and observeBackground() for each of `count` background frames, found from where the run's
    // loud frames are rather than frame by frame.
    void followBackground (const float* levels, int count) noexcept;

    // Whether the floor's level could make the input count as noisy: false means it cannot, whatever the
    // floor is.
    bool floorCanMatter() const noexcept { return backgroundFrames >= warmupFrames && !backgroundEndsTakes; }

private:
    friend class NoiseFloorTracker;

    int backgroundFrames = 0, warmupFrames = 1, quietFramesToEnd = 1;
    int silentRun = 0;    // frames in a row below `silenceLevel`, up to `quietFramesToEnd`
    int sinceSilence = 1; // frames since `silentRun` last was that long, up to `quietFramesToEnd`
    bool backgroundEndsTakes = false;
};

// The float part: the smoothed level of every frame, and the floor it settles on between takes.
class NoiseFloorLevels
{
public:
    static constexpr float noisyFloor = DetectorTuning::noisyFloor;
    static constexpr float floorMargin = DetectorTuning::floorMargin;

    void prepare (double sampleRate) noexcept
    {
        smoothCoeff = (float)(1.0 - std::exp (-1.0 / (sampleRate * DetectorTuning::floorSmoothSeconds)));
        // The floor settles near a low percentile of the smoothed level rather than its minimum, so that
        // sparse noise (a dithered 8-bit input is mostly exact zeros) does not leave it far below the
        // level the noise really has.
        fallCoeff = (float)(1.0 - std::exp (-1.0 / (sampleRate * DetectorTuning::floorFallSeconds)));
        riseCoeff = fallCoeff * DetectorTuning::floorRiseShare;
        warmupFrames = std::max (1, juce::roundToInt (sampleRate * DetectorTuning::floorWarmupSeconds));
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

    // Background frames, after follow(): the floor counts once the warm-up has been heard.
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

    float getSmoothed() const noexcept { return smoothed; }
    float getFloor() const noexcept { return floor; }
    bool isNoisyFloor() const noexcept { return floor >= noisyFloor; }
    bool hasSunkIn() const noexcept { return smoothed <= floorMargin * floor; }

    // follow() for each of `count` frames, `levelAt (i)` the level of frame i, and observeBackground() for
    // those where `isBackground (i)`, the state kept in registers meanwhile.
    template<typename Level, typename IsBackground>
    void followRecord (int count, Level&& levelAt, IsBackground&& isBackground) noexcept
    {
        float s = smoothed, f = floor;
        int frames = backgroundFrames;
        for (int i = 0; i < count; ++i)
        {
            s += (levelAt (i) - s) * smoothCoeff;
            if (!isBackground (i))
                continue;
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
        backgroundFrames = frames;
    }

private:
    friend class NoiseFloorTracker;

    float smoothed = 0.0f, floor = 0.0f, smoothCoeff = 0.01f, fallCoeff = 0.001f, riseCoeff = 0.001f;
    int backgroundFrames = 0, warmupFrames = 1; // background frames heard, up to the warm-up
};

// Both parts followed as the frames come, on the audio thread.
class NoiseFloorTracker
{
public:
    static constexpr float noisyFloor = NoiseFloorLevels::noisyFloor;
    static constexpr float floorMargin = NoiseFloorLevels::floorMargin;
    static constexpr float silenceLevel = NoiseFloorCounts::silenceLevel;

    void prepare (double sampleRate, int silentFramesToEnd) noexcept
    {
        counts.prepare (sampleRate, silentFramesToEnd);
        levels.prepare (sampleRate);
    }

    void reset() noexcept
    {
        counts.reset();
        levels.reset();
    }

    // Every input frame.
    void follow (float level) noexcept
    {
        levels.follow (level);
        counts.follow (level);
    }

    // Frames that belong to no take, after follow().
    void observeBackground() noexcept
    {
        counts.observeBackground();
        levels.observeBackground();
    }

    // follow() and observeBackground() for each of `count` frames, the state kept in registers meanwhile.
    void followBackground (const float* frameLevels, int count) noexcept
    {
        const float smoothCoeff = levels.smoothCoeff, fallCoeff = levels.fallCoeff,
                    riseCoeff = levels.riseCoeff;
        const int warmupFrames = counts.warmupFrames, quietFramesToEnd = counts.quietFramesToEnd;
        float s = levels.smoothed, f = levels.floor;
        int run = counts.silentRun, since = counts.sinceSilence, frames = counts.backgroundFrames;
        bool endsTakes = counts.backgroundEndsTakes;
        for (int i = 0; i < count; ++i)
        {
            const float level = frameLevels[i];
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
        levels.smoothed = s;
        levels.floor = f;
        counts.silentRun = run;
        counts.sinceSilence = since;
        counts.backgroundFrames = levels.backgroundFrames = frames;
        counts.backgroundEndsTakes = endsTakes;
    }

    // The floor's level is read only when the counts leave it a say.
    bool isNoisy() const noexcept { return counts.floorCanMatter() && levels.isNoisyFloor(); }
    bool hasSunkIntoFloor() const noexcept { return isNoisy() && levels.hasSunkIn(); }
    float getFloor() const noexcept { return levels.getFloor(); }
    float getSmoothed() const noexcept { return levels.getSmoothed(); }

private:
    NoiseFloorCounts counts;
    NoiseFloorLevels levels;
};
