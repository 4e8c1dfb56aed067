#pragma once

#include "NoiseFloorTracker.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

// The noise floor of a recording fed faster than real time (the command-line tool), never on the audio
// thread. The counts are followed as the frames come; the levels, a chain of dependent float operations per
// frame, are followed by a worker thread of its own from a bounded queue of the frames. Only when the counts
// say that the floor could matter does the caller wait for the worker to catch up and take the levels over,
// following them itself until the floor cannot matter any more or a long stretch of background has gone by;
// then the worker takes them back. So a recording whose background falls silent between takes never waits,
// and a noisy one waits once per take at most. Every answer is bit for bit NoiseFloorTracker's.
//
// The levels belong to one thread at a time: to the worker while it follows frames it has been handed (from
// its acquire of `published` to its release of `consumed`), to the caller otherwise.
class OfflineNoiseFloor
{
public:
    // A stretch of background this long, followed while holding the levels, hands them back to the worker.
    static constexpr double handBackSeconds = 0.25;

    OfflineNoiseFloor();
    ~OfflineNoiseFloor();

    void prepare (double sampleRate, int silentFramesToEnd);
    void reset();

    // As NoiseFloorTracker's.
    void follow (float level) noexcept
    {
        counts.follow (level);
        if (holdingLevels)
        {
            levels.follow (level);
            return;
        }
        if (hasPending)
            commitPending();
        pending = toEntry (level);
        hasPending = true;
    }
    void observeBackground() noexcept;
    void followBackground (const float* levels, int count) noexcept;
    bool isNoisy() noexcept;
    bool hasSunkIntoFloor() noexcept { return isNoisy() && levels.hasSunkIn(); }

    // These wait for the worker (and take the levels over until the next hand back).
    float getFloor() noexcept;
    float getSmoothed() noexcept;

    // Whether the caller holds the levels now.
    bool followsInline() const noexcept { return holdingLevels; }

private:
    using Entry = std::uint32_t; // a frame's level as its bits, the sign bit set for a background frame
    static constexpr Entry backgroundBit = 0x80000000u;
    static constexpr std::uint64_t capacity = std::uint64_t (1) << 18; // frames: 1 MB
    static constexpr std::uint64_t mask = capacity - 1;
    static constexpr std::uint64_t publishEvery = 16384; // frames handed over at once

    static Entry toEntry (float level) noexcept
    {
        Entry bits;
        std::memcpy (&bits, &level, sizeof bits);
        return bits;
    }

    void makeWay() noexcept; // hands frames over, or waits for room, when `nextCheck` is reached
    void commitPending() noexcept;
    void queue (const float* frameLevels, int count, Entry background) noexcept;
    void makeRoom() noexcept;
    void wakeWorker();
    void publish() noexcept;
    void takeLevels() noexcept;
    void handLevelsBack() noexcept;
    void work();
    std::uint64_t waitForFrames (std::uint64_t done);

    // Each thread's own state on cache lines of its own, so that neither slows the other by writing.
    static constexpr size_t line = 64;

    // The caller's.
    NoiseFloorCounts counts;
    bool holdingLevels = false;
    juce::int64 heldBackground = 0, handBackFrames = 1;
    std::uint64_t written = 0, lastPublished = 0, consumedSeen = 0;
    std::uint64_t nextCheck = 0; // the next `written` at which to hand over or to look for room
    // The last frame follow() was given, queued with the next: observeBackground() may still mark it.
    Entry pending = 0;
    bool hasPending = false;

    // The worker's while it follows frames, the caller's otherwise.
    alignas (line) NoiseFloorLevels levels;

    alignas (line) std::atomic<std::uint64_t> published{0};
    alignas (line) std::atomic<std::uint64_t> consumed{0};
    alignas (line) std::atomic<bool> sleeping{false};
    std::atomic<bool> stopping{false};
    std::mutex sleepLock;
    std::condition_variable wake;

    alignas (line) std::vector<Entry> entries;
    std::thread worker;
};
