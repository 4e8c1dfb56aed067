#pragma once

#include "NoiseFloorTracker.h"
#include "OfflineNoiseFloor.h"

#include <memory>

// The noise floor as the detector follows it: as the frames come (the audio thread's way), or with its float
// chains on a worker thread for a tool that feeds a recording faster than real time. The answers are the
// same either way.
class NoiseFloorFollower
{
public:
    static constexpr float silenceLevel = NoiseFloorTracker::silenceLevel;

    // Not for the audio thread: `offline` starts the worker (or stops it).
    void prepare (double sampleRate, int silentFramesToEnd, bool offline)
    {
        if (!offline)
            worker.reset();
        else if (worker == nullptr)
            worker = std::make_unique<OfflineNoiseFloor>();

        if (worker != nullptr)
            worker->prepare (sampleRate, silentFramesToEnd);
        else
            eager.prepare (sampleRate, silentFramesToEnd);
    }

    void follow (float level) noexcept
    {
        if (worker != nullptr)
            worker->follow (level);
        else
            eager.follow (level);
    }

    void observeBackground() noexcept
    {
        if (worker != nullptr)
            worker->observeBackground();
        else
            eager.observeBackground();
    }

    void followBackground (const float* levels, int count) noexcept
    {
        if (worker != nullptr)
            worker->followBackground (levels, count);
        else
            eager.followBackground (levels, count);
    }

    bool hasSunkIntoFloor() noexcept
    {
        return worker != nullptr ? worker->hasSunkIntoFloor() : eager.hasSunkIntoFloor();
    }

private:
    NoiseFloorTracker eager;
    std::unique_ptr<OfflineNoiseFloor> worker;
};
