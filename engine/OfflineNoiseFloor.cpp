// The noise floor's float chains on a worker thread, for the command-line tool.
#include "OfflineNoiseFloor.h"

#include <chrono>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
#if defined(__SANITIZE_THREAD__)
#define VANTREEL_PLAIN_QUEUE_STORES 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VANTREEL_PLAIN_QUEUE_STORES 1
#endif
#endif

// The queue is written past the caches: the worker reads each frame once, and a line that the caller
// wrote and the worker then read would cost the caller a trip to the worker's core when it writes there
// again (measured: that took back most of what moving the float chains away saves). The fence before a
// hand-over makes the frames visible with it. ThreadSanitizer is given plain stores, which it can follow.
#if defined(__SSE2__) && !defined(VANTREEL_PLAIN_QUEUE_STORES)
inline void streamStore (std::uint32_t* to, std::uint32_t entry) noexcept
{
    _mm_stream_si32 (reinterpret_cast<int*> (to), (int)entry);
}

inline void storeFence() noexcept
{
    _mm_sfence();
}
#else
inline void streamStore (std::uint32_t* to, std::uint32_t entry) noexcept
{
    *to = entry;
}

inline void storeFence() noexcept {}
#endif

inline float levelOf (std::uint32_t entry) noexcept
{
    entry &= 0x7fffffffu;
    float level;
    std::memcpy (&level, &entry, sizeof level);
    return level;
}

// How long the worker keeps looking at the queue before it sleeps: about the gap between two hand-overs
// of a busy caller, so that it seldom needs waking (a system call for the caller), and no longer, for a
// worker that spins on takes a core from the caller and the reader on a machine of two (measured: 2 ms of
// spinning made a stereo run on two cores slower than following the floor inline).
constexpr auto spinBeforeSleep = std::chrono::microseconds (100);
constexpr int checksPerClockLook = 256;

inline void cpuPause() noexcept
{
#if defined(__SSE2__)
    _mm_pause();
#endif
}
} // namespace

OfflineNoiseFloor::OfflineNoiseFloor()
    : entries ((size_t)capacity)
{
    worker = std::thread ([this] { work(); });
}

OfflineNoiseFloor::~OfflineNoiseFloor()
{
    {
        const std::lock_guard<std::mutex> lock (sleepLock);
        stopping.store (true);
    }
    wake.notify_one();
    worker.join();
}

void OfflineNoiseFloor::prepare (double sampleRate, int silentFramesToEnd)
{
    takeLevels();
    counts.prepare (sampleRate, silentFramesToEnd);
    levels.prepare (sampleRate);
    handBackFrames = std::max<juce::int64> (1, (juce::int64) (sampleRate * handBackSeconds));
    handLevelsBack();
}

void OfflineNoiseFloor::reset()
{
    takeLevels();
    counts.reset();
    levels.reset();
    handLevelsBack();
}

//==============================================================================
void OfflineNoiseFloor::observeBackground() noexcept
{
    counts.observeBackground();
    if (holdingLevels)
    {
        levels.observeBackground();
        ++heldBackground;
        return;
    }
    // Right after follow(), whose frame is still pending.
    jassert (hasPending);
    pending |= backgroundBit;
}

void OfflineNoiseFloor::followBackground (const float* frameLevels, int count) noexcept
{
    counts.followBackground (frameLevels, count);
    if (holdingLevels)
    {
        levels.followRecord (
            count, [frameLevels] (int i) { return frameLevels[i]; }, [] (int) { return true; });
        heldBackground += count;
        if (!counts.floorCanMatter() || heldBackground >= handBackFrames)
            handLevelsBack();
        return;
    }
    queue (frameLevels, count, backgroundBit);
}

bool OfflineNoiseFloor::isNoisy() noexcept
{
    if (!counts.floorCanMatter())
        return false;
    takeLevels();
    return levels.isNoisyFloor();
}

float OfflineNoiseFloor::getFloor() noexcept
{
    takeLevels();
    return levels.getFloor();
}

float OfflineNoiseFloor::getSmoothed() noexcept
{
    takeLevels();
    return levels.getSmoothed();
}

//==============================================================================
void OfflineNoiseFloor::makeWay() noexcept
{
    if (written - lastPublished >= publishEvery)
        publish();
    if (written - consumedSeen >= capacity)
        makeRoom();
    nextCheck = std::min (lastPublished + publishEvery, consumedSeen + capacity);
}

void OfflineNoiseFloor::commitPending() noexcept
{
    if (written >= nextCheck)
        makeWay();
    streamStore (entries.data() + (written & mask), pending);
    ++written;
    hasPending = false;
}

void OfflineNoiseFloor::queue (const float* frameLevels, int count, Entry background) noexcept
{
    if (hasPending)
        commitPending();
    while (count > 0)
    {
        if (written >= nextCheck)
            makeWay();
        // As many as there is room for, up to the end of the ring and the next look.
        const auto room = std::min (nextCheck - written, capacity - (written & mask));
        const int n = (int)std::min<std::uint64_t> ((std::uint64_t)count, room);
        Entry* const to = entries.data() + (written & mask);
        for (int i = 0; i < n; ++i)
            streamStore (to + i, toEntry (frameLevels[i]) | background);
        written += (std::uint64_t)n;
        frameLevels += n;
        count -= n;
    }
}

// The queue is full: wait for the worker to free some of it.
void OfflineNoiseFloor::makeRoom() noexcept
{
    publish();
    while (written - consumedSeen >= capacity)
    {
        std::this_thread::yield();
        consumedSeen = consumed.load (std::memory_order_acquire);
    }
}

void OfflineNoiseFloor::publish() noexcept
{
    if (written == lastPublished)
        return;
    lastPublished = written;
    consumedSeen = consumed.load (std::memory_order_acquire);
    storeFence();
    // Seen by the worker before it sleeps, or it is woken (its sleep checks `published` under the lock).
    published.store (written, std::memory_order_seq_cst);
    if (sleeping.load (std::memory_order_seq_cst))
        wakeWorker();
}

void OfflineNoiseFloor::wakeWorker()
{
    {
        const std::lock_guard<std::mutex> lock (sleepLock);
    }
    wake.notify_one();
}

// Waits until the worker has followed every frame queued, then follows the levels here.
void OfflineNoiseFloor::takeLevels() noexcept
{
    if (holdingLevels)
        return;
    if (hasPending)
        commitPending();
    publish();
    while (consumed.load (std::memory_order_acquire) != written)
        std::this_thread::yield();
    consumedSeen = written;
    nextCheck = std::min (lastPublished + publishEvery, consumedSeen + capacity);
    holdingLevels = true;
    heldBackground = 0;
}

// The next frames queued carry the levels as they are now to the worker, with the release of `published`.
void OfflineNoiseFloor::handLevelsBack() noexcept
{
    holdingLevels = false;
}

//==============================================================================
void OfflineNoiseFloor::work()
{
    std::uint64_t done = 0;
    for (;;)
    {
        const auto available = waitForFrames (done);
        if (available == done)
            return;
        // At most a hand-over at a time, so that a caller waiting for room gets it soon.
        const auto until = std::min (available, done + publishEvery);
        const Entry* const ring = entries.data();
        const auto first = done;
        levels.followRecord (
            (int)(until - first),
            [ring, first] (int i) { return levelOf (ring[(first + (std::uint64_t)i) & mask]); },
            [ring, first] (int i) { return (ring[(first + (std::uint64_t)i) & mask] & backgroundBit) != 0; });
        done = until;
        consumed.store (done, std::memory_order_release);
    }
}

// The frames handed over beyond `done`, or `done` once stopping.
std::uint64_t OfflineNoiseFloor::waitForFrames (std::uint64_t done)
{
    const auto sleepAt = std::chrono::steady_clock::now() + spinBeforeSleep;
    do
    {
        for (int check = 0; check < checksPerClockLook; ++check)
        {
            const auto available = published.load (std::memory_order_acquire);
            if (available != done)
                return available;
            if (stopping.load (std::memory_order_relaxed))
                return done;
            cpuPause();
        }
    } while (std::chrono::steady_clock::now() < sleepAt);

    std::unique_lock<std::mutex> lock (sleepLock);
    sleeping.store (true, std::memory_order_seq_cst);
    std::uint64_t available = done;
    wake.wait (lock,
               [&]
               {
                   available = published.load (std::memory_order_seq_cst);
                   return available != done || stopping.load();
               });
    sleeping.store (false, std::memory_order_relaxed);
    return available;
}
