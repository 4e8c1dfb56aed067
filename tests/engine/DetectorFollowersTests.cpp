// The noise floor between takes followed a run of frames at a time comes out bit for bit as followed frame
// by frame: over silence, a clean decay, a noise floor above the noisy level and loud bursts, through the
// warm-up and back.
#include "DetectorFollowers.h"

#include <gtest/gtest.h>

#include <random>

TEST (NoiseFloorTracker, FollowingARunIsFollowingEachFrame)
{
    constexpr double rate = 48000.0;
    std::mt19937 rng (5);
    std::normal_distribution<float> gauss (0.0f, 1.0f);
    std::vector<float> levels;
    auto add = [&] (double seconds, auto&& level)
    {
        for (int i = 0; i < (int)(seconds * rate); ++i)
            levels.push_back (std::abs (level (i)));
    };
    add (0.01, [] (int) { return 0.0f; });
    add (0.5, [&] (int) { return 0.0003f * gauss (rng); });                                        // clean
    add (0.3, [&] (int i) { return 0.3f * std::exp (-i / (0.05f * (float)rate)) * gauss (rng); }); // decay
    add (1.0, [&] (int) { return 0.002f * gauss (rng); });                                         // noisy
    add (0.05, [&] (int) { return 0.5f * gauss (rng); });                                          // burst
    add (0.5, [&] (int) { return 0.004f * gauss (rng); });
    add (0.5, [] (int) { return 0.0f; });

    NoiseFloorTracker byFrame, byRun;
    byFrame.prepare (rate, (int)(0.35 * rate));
    byRun.prepare (rate, (int)(0.35 * rate));
    int differing = 0, noisy = 0;
    for (size_t p = 0; p < levels.size();)
    {
        const int n = (int)std::min<size_t> (1 + rng() % 700, levels.size() - p);
        for (int i = 0; i < n; ++i)
        {
            byFrame.follow (levels[p + (size_t)i]);
            byFrame.observeBackground();
        }
        byRun.followBackground (levels.data() + p, n);
        p += (size_t)n;

        differing += byFrame.getFloor() != byRun.getFloor() || byFrame.isNoisy() != byRun.isNoisy() ||
                     byFrame.hasSunkIntoFloor() != byRun.hasSunkIntoFloor();
        noisy += byFrame.isNoisy();
    }
    EXPECT_EQ (differing, 0);
    EXPECT_GT (noisy, 0); // the noisy stretch did make the floor count
}
