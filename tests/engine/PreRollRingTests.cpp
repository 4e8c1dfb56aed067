// The pre-roll a take gets when the capture ring does not hold one since the last take: its frames oldest
// first across the wrap, older frames kept over a take's start, silence after clear(), and the count of
// frames since a take that tells the detector whether it needs this ring at all.
#include "PreRollRing.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Frame `i` carries `i + 1` on channel 0, its negative on channel 1, `(i + 1) / 100` as its level, and
// twice and three times that as its energies.
void write (PreRollRing& ring, int first, int count)
{
    for (int i = first; i < first + count; ++i)
    {
        ring.setSample (0, (float)(i + 1));
        ring.setSample (1, -(float)(i + 1));
        const float level = (float)(i + 1) / 100.0f;
        ring.commitFrame (level, 2.0f * level, 3.0f * level);
    }
}

struct Read
{
    std::vector<float> left, right, levels, energies, differenceEnergies;
    int runs = 0;
};

Read readAll (PreRollRing& ring)
{
    Read r;
    ring.readOldestFirst (
        [&r] (const float* const* channels, const float* levels, const float* energies,
              const float* differenceEnergies, int count)
        {
            ++r.runs;
            r.left.insert (r.left.end(), channels[0], channels[0] + count);
            r.right.insert (r.right.end(), channels[1], channels[1] + count);
            r.levels.insert (r.levels.end(), levels, levels + count);
            r.energies.insert (r.energies.end(), energies, energies + count);
            r.differenceEnergies.insert (r.differenceEnergies.end(), differenceEnergies,
                                         differenceEnergies + count);
        });
    return r;
}
} // namespace

TEST (PreRollRing, ReadsItsFramesOldestFirstAcrossTheWrap)
{
    struct Case
    {
        int written;
        std::vector<float> expected; // channel 0, oldest first
    };
    // Five frames long: silence before anything is written, part filled, exactly full, wrapped twice over.
    const std::vector<Case> cases{
        {0, {0, 0, 0, 0, 0}}, {2, {0, 0, 0, 1, 2}}, {5, {1, 2, 3, 4, 5}}, {13, {9, 10, 11, 12, 13}}};
    for (const auto& c : cases)
    {
        PreRollRing ring;
        ring.prepare (2, 5);
        write (ring, 0, c.written);
        const auto r = readAll (ring);
        EXPECT_LE (r.runs, 3) << c.written; // silence not written yet, then either side of the wrap
        EXPECT_EQ (r.left, c.expected) << c.written;
        for (size_t i = 0; i < c.expected.size(); ++i)
        {
            EXPECT_EQ (r.right[i], -c.expected[i]) << c.written;
            EXPECT_FLOAT_EQ (r.levels[i], c.expected[i] / 100.0f) << c.written;
            EXPECT_FLOAT_EQ (r.energies[i], 2.0f * c.expected[i] / 100.0f) << c.written;
            EXPECT_FLOAT_EQ (r.differenceEnergies[i], 3.0f * c.expected[i] / 100.0f) << c.written;
        }
    }
}

TEST (PreRollRing, CountsFramesSinceATakeUpToItsLength)
{
    PreRollRing ring;
    ring.prepare (2, 4);
    EXPECT_EQ (ring.getLength(), 4);
    EXPECT_EQ (ring.getFramesSinceTake(), 0);
    write (ring, 0, 3);
    EXPECT_EQ (ring.getFramesSinceTake(), 3);
    write (ring, 3, 10);
    EXPECT_EQ (ring.getFramesSinceTake(), 4);

    // A take's start only restarts the count: a hit soon after it gets the older frames still held.
    ring.takeStarted();
    EXPECT_EQ (ring.getFramesSinceTake(), 0);
    write (ring, 100, 1);
    EXPECT_EQ (ring.getFramesSinceTake(), 1);
    EXPECT_EQ (readAll (ring).left, (std::vector<float>{11, 12, 13, 101}));
}

TEST (PreRollRing, ClearLeavesSilenceWrittenFromTheStart)
{
    PreRollRing ring;
    ring.clear(); // before prepare: nothing to clean, and nothing breaks
    ring.prepare (2, 4);
    write (ring, 0, 7);
    ring.clear();
    EXPECT_EQ (ring.getFramesSinceTake(), 0);
    const auto silent = readAll (ring);
    EXPECT_EQ (silent.left, (std::vector<float>{0, 0, 0, 0}));
    EXPECT_EQ (silent.right, (std::vector<float>{0, 0, 0, 0}));
    EXPECT_EQ (silent.levels, (std::vector<float>{0, 0, 0, 0}));
    EXPECT_EQ (silent.energies, (std::vector<float>{0, 0, 0, 0}));

    // Writing starts again at the front: the newest frame is the last one read.
    write (ring, 0, 1);
    EXPECT_EQ (readAll (ring).left, (std::vector<float>{0, 0, 0, 1}));
}
