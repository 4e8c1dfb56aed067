// The pre-roll a take gets when the capture ring does not hold one since the last take: its frames oldest
// first across the wrap, older frames kept over a take's start, silence after clear(), and the count of
// frames since a take that tells the detector whether it needs this ring at all; runs of frames counted
// from the capture ring read back the same as frames written one by one.
#include "PreRollRing.h"

#include <gtest/gtest.h>

#include <string>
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

// Runs of the capture ring's frames, counted as they come, and frames written one at a time, in any mix:
// the ring reads back the newest frames written since the last clear, oldest first, with their levels and
// energies, even once the capture ring has gone on without them after a take's start.
TEST (PreRollRing, RunsCountedFromTheCaptureRingReadBackAsTheNewestFramesWritten)
{
    constexpr int length = 5, channels = 3; // above two level channels the capture ring keeps energies
    struct Frame
    {
        std::vector<float> samples;
        float level, energy, differenceEnergy;
    };
    // Each step: 'r' a run of the capture ring's frames, 'f' frames one at a time, 't' a take starts and
    // the capture ring records that many frames of it, 'c' a clear.
    struct Case
    {
        const char* name;
        std::vector<std::pair<char, int>> steps;
    };
    const int overwrite = 70000; // more than the capture ring holds
    const std::vector<Case> cases{
        {"a short run", {{'r', 2}}},
        {"runs joined", {{'r', 2}, {'r', 2}}},
        {"a run longer than the ring", {{'r', 13}}},
        {"runs past the ring in pieces", {{'r', 3}, {'r', 4}, {'r', 6}}},
        {"frames after a full run", {{'r', 7}, {'f', 2}}},
        {"frames and runs", {{'f', 2}, {'r', 3}, {'f', 1}, {'r', 1}}},
        {"a take after a run", {{'r', 7}, {'t', overwrite}}},
        {"a take between runs", {{'r', 3}, {'t', overwrite}, {'r', 2}}},
        {"a run across the capture ring's end", {{'t', 65536 - 4}, {'r', 9}}},
        {"clear drops what was counted", {{'r', 4}, {'c', 0}, {'r', 2}}},
    };
    for (const auto& c : cases)
    {
        CaptureRing capture;
        capture.prepare (channels, 1);
        PreRollRing ring;
        ring.prepare (channels, length);
        std::vector<Frame> expected;
        int sinceTake = 0, next = 1;
        auto captureFrame = [&]
        {
            for (int ch = 0; ch < channels; ++ch)
                *capture.sampleToWrite (ch) = (float)(next * (ch + 1)) * (ch == 1 ? -1.0e-4f : 1.0e-4f);
            capture.commitFrame ((float)next++ * 1.0e-5f);
        };
        for (const auto& [kind, count] : c.steps)
        {
            if (kind == 'c')
            {
                ring.clear();
                expected.clear();
                sinceTake = 0;
            }
            else if (kind == 't')
            {
                ring.takeStarted();
                sinceTake = 0;
                for (int i = 0; i < count; ++i)
                    captureFrame();
            }
            else if (kind == 'r')
            {
                const auto from = capture.getWritePosition();
                for (int i = 0; i < count; ++i)
                {
                    captureFrame();
                    const auto p = capture.getWritePosition() - 1;
                    std::vector<float> samples;
                    for (int ch = 0; ch < channels; ++ch)
                        samples.push_back (capture.sampleAt (ch, p));
                    expected.push_back (
                        {samples, capture.levelAt (p), capture.energyAt (p), capture.differenceEnergyAt (p)});
                }
                ring.commitRun (capture, from, count);
                sinceTake += count;
            }
            else
            {
                for (int i = 0; i < count; ++i, ++next)
                {
                    Frame f{{}, (float)next, 2.0f * (float)next, 3.0f * (float)next};
                    for (int ch = 0; ch < channels; ++ch)
                    {
                        f.samples.push_back ((float)(next * 10 + ch));
                        ring.setSample (ch, f.samples.back());
                    }
                    ring.commitFrame (f.level, f.energy, f.differenceEnergy);
                    expected.push_back (f);
                }
                sinceTake += count;
            }
        }
        EXPECT_EQ (ring.getFramesSinceTake(), std::min (sinceTake, length)) << c.name;

        // Silence where fewer than a ring's length were written since the clear.
        std::vector<Frame> newest ((size_t)std::max (0, length - (int)expected.size()),
                                   Frame{std::vector<float> (channels, 0.0f), 0.0f, 0.0f, 0.0f});
        newest.insert (newest.end(), expected.end() - std::min ((int)expected.size(), length),
                       expected.end());
        std::vector<Frame> read;
        ring.readOldestFirst (
            [&] (const float* const* data, const float* levels, const float* energies,
                 const float* differenceEnergies, int count)
            {
                for (int i = 0; i < count; ++i)
                {
                    Frame f{{}, levels[i], energies[i], differenceEnergies[i]};
                    for (int ch = 0; ch < channels; ++ch)
                        f.samples.push_back (data[ch][i]);
                    read.push_back (f);
                }
            });
        ASSERT_EQ (read.size(), (size_t)length) << c.name;
        for (size_t i = 0; i < (size_t)length; ++i)
        {
            const std::string where = std::string (c.name) + ", frame " + std::to_string (i);
            EXPECT_EQ (read[i].samples, newest[i].samples) << where;
            EXPECT_EQ (read[i].level, newest[i].level) << where;
            EXPECT_EQ (read[i].energy, newest[i].energy) << where;
            EXPECT_EQ (read[i].differenceEnergy, newest[i].differenceEnergy) << where;
        }
    }
}
