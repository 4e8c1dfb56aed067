// The noise floor followed with its float chains on a worker thread answers bit for bit as the one followed
// frame by frame on the audio thread: over real strokes out of a clean and out of a noisy background, fed
// in blocks of random sizes with random stretches of take and background frames, the worker handing the
// levels over and taking them back. The counts of a background run, found from its loud frames, are those
// of the run followed frame by frame.
#include "DetectorTuning.h"
#include "KitRecordings.h"
#include "MissingFixture.h"
#include "NoiseFloorTracker.h"
#include "OfflineNoiseFloor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace
{
bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof a) == 0;
}

// Strokes of the kit, each after a gap of background at `noiseDb` (digital silence when 0): the level of
// each frame, its largest absolute sample.
std::vector<float> strokeLevels (double& rate, double noiseDb, unsigned seed)
{
    const char* names[] = {"Snare-Hard",   "Kick-Softest", "Crash-Med", "Tom1-Soft",     "Snare-Softest",
                           "HatOpen-Hard", "Kick-Hardest", "Ride-Soft", "SideStick-Med", "Snare-Med"};
    std::mt19937 rng (seed);
    std::normal_distribution<float> gauss (
        0.0f, noiseDb < 0.0 ? juce::Decibels::decibelsToGain ((float)noiseDb) : 0.0f);
    std::vector<float> levels;
    for (const auto* name : names)
    {
        const auto r = drumKit::read (name);
        if (r.isEmpty())
            return {};
        rate = r.sampleRate;
        const int gap = (int)(rate * (0.2 + 1.3 * (rng() % 1000) / 1000.0));
        for (int i = 0; i < gap; ++i)
            levels.push_back (std::abs (gauss (rng)));
        for (int i = 0; i < r.size(); ++i)
        {
            float level = std::abs (gauss (rng));
            for (int c = 0; c < r.audio.getNumChannels(); ++c)
                level = std::max (level, std::abs (r.audio.getSample (c, i) + gauss (rng)));
            levels.push_back (level);
        }
    }
    return levels;
}

struct Comparison
{
    int takes = 0, queries = 0, differing = 0, noisy = 0, sunk = 0, takenOver = 0, handedBack = 0;
};

// Feeds `levels` to both followers the way the detector does: a stroke starts a take, whose frames go one
// at a time with a question about the floor at most of them; background frames go as runs of random length
// or one at a time. A take ends by the detector's rule (once silent or sunk into the floor long enough), or
// at a random length.
Comparison compare (const std::vector<float>& levels, double rate, unsigned seed, bool endsByRule)
{
    const int silentToEnd = (int)(rate * DetectorTuning::endSilenceSeconds);
    NoiseFloorTracker eager;
    OfflineNoiseFloor offline;
    eager.prepare (rate, silentToEnd);
    offline.prepare (rate, silentToEnd);

    std::mt19937 rng (seed);
    Comparison result;
    auto check = [&] (bool values)
    {
        ++result.queries;
        const bool wasInline = offline.followsInline();
        const bool noisy = eager.isNoisy(), sunk = eager.hasSunkIntoFloor();
        result.differing += offline.isNoisy() != noisy || offline.hasSunkIntoFloor() != sunk;
        if (values)
            result.differing += !sameBits (offline.getFloor(), eager.getFloor()) ||
                                !sameBits (offline.getSmoothed(), eager.getSmoothed());
        result.noisy += noisy;
        result.sunk += sunk;
        result.takenOver += !wasInline && offline.followsInline();
    };

    const auto size = levels.size();
    for (size_t p = 0; p < size;)
    {
        if (levels[p] >= DetectorTuning::startThreshold)
        {
            ++result.takes;
            const auto end =
                std::min (size, p + (size_t)(rate * (endsByRule ? DetectorTuning::maxTakeSeconds
                                                                : 0.05 + 1.5 * (rng() % 1000) / 1000.0)));
            for (int silent = 0; p < end && silent < silentToEnd; ++p)
            {
                eager.follow (levels[p]);
                offline.follow (levels[p]);
                if (endsByRule)
                {
                    const bool quiet = levels[p] < DetectorTuning::silenceLevel;
                    if (!quiet)
                        check (rng() % 4000 == 0);
                    silent = quiet || eager.hasSunkIntoFloor() ? silent + 1 : 0;
                }
                else if (rng() % 8 != 0)
                {
                    check (rng() % 4000 == 0);
                }
            }
            continue;
        }

        const bool wasInline = offline.followsInline();
        const auto end = std::min (size, p + 1 + rng() % 3000);
        while (p < end)
        {
            if (rng() % 3 == 0)
            {
                eager.follow (levels[p]);
                eager.observeBackground();
                offline.follow (levels[p]);
                offline.observeBackground();
                ++p;
                continue;
            }
            const int n = (int)std::min<size_t> (1 + rng() % 1024, end - p);
            eager.followBackground (levels.data() + p, n);
            offline.followBackground (levels.data() + p, n);
            p += (size_t)n;
        }
        result.handedBack += wasInline && !offline.followsInline();
    }
    check (true);
    return result;
}
} // namespace

TEST (OfflineNoiseFloor, AnswersAsTheFloorFollowedFrameByFrame)
{
    if (!drumKit::folder().isDirectory())
        VANTREEL_MISSING_FIXTURE ("hydrogen-data is not installed");

    struct Case
    {
        const char* name;
        double noiseDb;
        bool floorMatters;
    };
    const Case cases[] = {
        {"clean: digital silence between strokes", 0.0, false},
        {"clean: noise far below the silence level", -75.0, false},
        {"noisy preamp", -52.0, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        double rate = 0.0;
        const auto levels = strokeLevels (rate, c.noiseDb, 11);
        ASSERT_FALSE (levels.empty());
        for (unsigned seed = 1; seed <= 3; ++seed)
            for (const bool endsByRule : {true, false})
            {
                SCOPED_TRACE (endsByRule ? "takes end by the rule" : "takes end anywhere");
                const auto r = compare (levels, rate, seed, endsByRule);
                EXPECT_EQ (r.differing, 0);
                EXPECT_GT (r.queries, 1000);
                // The caller waited for the worker once a take at most (and for the final look).
                EXPECT_LE (r.takenOver, r.takes + 1);
                if (c.floorMatters)
                {
                    // The floor counted and ended takes, and the levels went back and forth.
                    EXPECT_GT (r.noisy, 0);
                    EXPECT_GT (r.sunk, 0);
                    EXPECT_GT (r.handedBack, 1);
                }
            }
    }
}

TEST (NoiseFloorCounts, RunIsFrameByFrame)
{
    // Silence levels around the threshold, with quiet stretches both shorter and longer than the silence
    // that ends a take, for ends of 1 frame up to longer than a run.
    std::mt19937 rng (3);
    std::vector<float> levels;
    while (levels.size() < 200000)
    {
        const float loudShare = (rng() % 3 == 0) ? 0.0f : (rng() % 2 == 0 ? 0.01f : 0.5f);
        const int n = 1 + (int)(rng() % 3000);
        for (int i = 0; i < n; ++i)
            levels.push_back ((rng() % 1000) < loudShare * 1000.0f ? 0.01f : 0.001f);
    }

    for (const int silentToEnd : {1, 2, 7, 100, 1500, 5000})
    {
        SCOPED_TRACE (silentToEnd);
        NoiseFloorCounts byFrame, byRun;
        byFrame.prepare (48000.0, silentToEnd);
        byRun.prepare (48000.0, silentToEnd);
        int differing = 0, matters = 0;
        for (size_t p = 0; p < levels.size();)
        {
            const int n = (int)std::min<size_t> (1 + rng() % 2000, levels.size() - p);
            if (rng() % 4 == 0)
            {
                // Take frames: followed one at a time by both.
                for (int i = 0; i < n; ++i)
                {
                    byFrame.follow (levels[p + (size_t)i]);
                    byRun.follow (levels[p + (size_t)i]);
                }
            }
            else
            {
                for (int i = 0; i < n; ++i)
                {
                    byFrame.follow (levels[p + (size_t)i]);
                    byFrame.observeBackground();
                }
                byRun.followBackground (levels.data() + p, n);
            }
            p += (size_t)n;
            differing += byFrame.floorCanMatter() != byRun.floorCanMatter();
            matters += byFrame.floorCanMatter();
        }
        EXPECT_EQ (differing, 0);
        EXPECT_GT (matters, 0);
    }
}
