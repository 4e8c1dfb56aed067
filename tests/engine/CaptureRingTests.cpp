// The capture ring's block maxima and the quietest-point index answer exactly what a scan over every frame
// would, for any stretch: short or long, aligned or not, across the ring's wrap, with ties; whether the
// frames came one at a time or in runs, as the detector mixes them, or the index started afresh from a
// stretch of frames after others it was never fed, as a take's start does.
#include "CaptureRing.h"
#include "QuietestPointIndex.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
float naiveMax (const std::vector<float>& levels, juce::int64 from, juce::int64 to)
{
    float m = 0.0f;
    for (auto p = from; p < to; ++p)
        m = std::max (m, levels[(size_t)p]);
    return m;
}

// Levels with long flat runs and repeated values, so that thresholds and minima often tie.
std::vector<float> makeLevels (int count, unsigned seed)
{
    std::mt19937 rng (seed);
    std::vector<float> levels ((size_t)count);
    float value = 0.0f;
    for (auto& l : levels)
    {
        if (rng() % 7 == 0)
            value = (float)(rng() % 40) / 40.0f;
        l = rng() % 5 == 0 ? (float)(rng() % 40) / 40.0f : value;
    }
    return levels;
}
} // namespace

// How many frames the next write takes: one frame as the detector's full look writes it, or a run of up to
// `longest` frames.
int nextRun (std::mt19937& rng, int longest)
{
    return rng() % 3 == 0 ? 0 : 1 + (int)(rng() % (unsigned)longest);
}

TEST (CaptureRing, QueriesMatchAFullScanAcrossTheWrap)
{
    CaptureRing ring;
    ring.prepare (3, 4096); // small, so the frames written below wrap it twice; three channels keep energies
    const auto levels = makeLevels (3 * (int)ring.getCapacity(), 1);
    std::mt19937 rng (2);
    auto sample = [&] (int c, size_t p) {
        return c == 0 ? levels[p] : c == 1 ? -levels[p] : 0.5f * levels[p];
    };

    juce::AudioBuffer<float> run (3, 1024);
    for (size_t p = 0, step = 0; p < levels.size(); ++step)
    {
        if (const int n = std::min (nextRun (rng, 1024), (int)(levels.size() - p)); n > 0)
        {
            for (int c = 0; c < 3; ++c)
                for (int i = 0; i < n; ++i)
                    run.setSample (c, i, sample (c, p + (size_t)i));
            const auto from = ring.getWritePosition();
            ring.commitLevelsAhead (levels.data() + p, n);
            ring.storeSamples (from, n, run, 3, 0);
            p += (size_t)n;
        }
        else
        {
            for (int c = 0; c < 3; ++c)
                *ring.sampleToWrite (c) = sample (c, p);
            ring.commitFrame (levels[p++]);
        }

        // Each frame's energies, summed channel after channel as the ring sums them.
        const auto newest = p - 1;
        float squares = 0.0f, differences = 0.0f;
        for (int c = 0; c < 3; ++c)
        {
            const float v = sample (c, newest), d = v - (newest > 0 ? sample (c, newest - 1) : 0.0f);
            squares += v * v;
            differences += d * d;
        }
        EXPECT_EQ (ring.energyAt ((juce::int64)newest), squares);
        EXPECT_EQ (ring.differenceEnergyAt ((juce::int64)newest), differences);

        if (step % 5 != 0 || p < 10)
            continue;
        // Any stretch still held by the ring, from one frame to all of it.
        const auto end = (juce::int64)p;
        const auto oldest = std::max<juce::int64> (0, end - ring.getCapacity());
        for (int q = 0; q < 8; ++q)
        {
            auto a = oldest + (juce::int64) (rng() % (unsigned)(end - oldest));
            auto b = oldest + (juce::int64) (rng() % (unsigned)(end - oldest + 1));
            if (a > b)
                std::swap (a, b);
            const float threshold = (float)(rng() % 42) / 40.0f;

            EXPECT_EQ (ring.maxLevel (a, b), naiveMax (levels, a, b)) << a << ".." << b;

            juce::int64 first = -1, last = -1;
            for (auto k = a; k < b; ++k)
                if (levels[(size_t)k] >= threshold)
                {
                    if (first < 0)
                        first = k;
                    last = k;
                }
            EXPECT_EQ (ring.firstAtLeast (a, b, threshold), first) << a << ".." << b << " >= " << threshold;
            EXPECT_EQ (ring.lastAtLeast (a, b, threshold), last) << a << ".." << b << " >= " << threshold;
            EXPECT_EQ (ring.sampleAt (1, a), -levels[(size_t)a]);
        }
    }
}

// Every frame's energies over the level channels, written in runs or one frame at a time, are the sums
// taken channel after channel in the channels' order: for a few level channels or many, a chosen subset of
// them, and channels the input does not fill, across the wrap of the energies.
TEST (CaptureRing, EnergiesOfAnyLevelChannelsAreSummedChannelAfterChannel)
{
    const struct
    {
        int channels;
        juce::uint32 levelMask; // 0: all
        int inputs;
    } cases[] = {{3, 0, 3}, {8, 0, 8}, {11, 0b10110110101, 11}, {13, 0, 10}, {32, 0, 32}};
    for (const auto& t : cases)
    {
        CaptureRing ring;
        ring.prepare (t.channels, 65536, t.levelMask);
        std::vector<int> levelChannels;
        for (int c = 0; c < t.channels; ++c)
            if (t.levelMask == 0 || ((t.levelMask >> c) & 1) != 0)
                levelChannels.push_back (c);
        ASSERT_GT (levelChannels.size(), 2u);                 // the ring keeps energies only above two
        const int total = 5 * (int)(ring.getCapacity() / 32); // the energies wrap a few times
        std::mt19937 rng ((unsigned)t.channels);
        std::uniform_real_distribution<float> value (-1.0f, 1.0f);
        std::vector<std::vector<float>> samples ((size_t)t.channels,
                                                 std::vector<float> ((size_t)total, 0.0f));
        for (int c = 0; c < t.inputs; ++c)
            for (auto& v : samples[(size_t)c])
                v = value (rng);
        const std::vector<float> levels ((size_t)total, 0.5f);

        juce::AudioBuffer<float> run (t.channels, 1024);
        for (int p = 0; p < total;)
        {
            const int n = std::min (nextRun (rng, 1024), total - p);
            if (n > 0)
            {
                for (int c = 0; c < t.channels; ++c)
                    for (int i = 0; i < n; ++i)
                        run.setSample (c, i, samples[(size_t)c][(size_t)(p + i)]);
                const auto from = ring.getWritePosition();
                ring.commitLevelsAhead (levels.data() + p, n);
                ring.storeSamples (from, n, run, t.inputs, 0);
            }
            else
            {
                for (int c = 0; c < t.channels; ++c)
                    *ring.sampleToWrite (c) = samples[(size_t)c][(size_t)p];
                ring.commitFrame (levels[(size_t)p]);
            }
            const int end = p + std::max (n, 1);
            for (; p < end; ++p)
            {
                float squares = 0.0f, differences = 0.0f;
                for (int c : levelChannels)
                {
                    const auto& x = samples[(size_t)c];
                    const float v = x[(size_t)p], d = v - (p > 0 ? x[(size_t)p - 1] : 0.0f);
                    squares += v * v;
                    differences += d * d;
                }
                ASSERT_EQ (ring.energyAt (p), squares) << t.channels << " channels, frame " << p;
                ASSERT_EQ (ring.differenceEnergyAt (p), differences)
                    << t.channels << " channels, frame " << p;
            }
        }
    }
}

TEST (QuietestPointIndex, EarliestQuietestNeighbourhoodMatchesAFullScan)
{
    for (int half : {1, 3, 67})
    {
        const juce::int64 capacity = 8192;
        QuietestPointIndex index;
        index.prepare (capacity, half);
        const auto levels = makeLevels (60000, (unsigned)half);
        std::mt19937 rng ((unsigned)half + 10);
        juce::int64 validFrom = half; // the index knows what full feeding would give from here on
        std::vector<float> scratch;

        for (size_t p = 0, step = 0; p < levels.size(); ++step)
        {
            if (const auto left = levels.size() - p; rng() % 5 == 0 && left > 3000)
            {
                // Frames that are never fed, then afresh from up to a few windows before the newest.
                p += rng() % 2000;
                const auto from = std::max<juce::int64> (
                    0, (juce::int64)p - (juce::int64) (rng() % (unsigned)(6 * half + 64)));
                p += 1 + rng() % 700;
                scratch.assign (levels.begin() + from, levels.begin() + (juce::int64)p);
                index.restartWith (from, scratch.data(), (int)scratch.size());
                validFrom = from + half;
            }
            else if (const int n = std::min (nextRun (rng, QuietestPointIndex::maxRun), (int)left); n > 0)
            {
                index.pushRun ((juce::int64)p, levels.data() + p, n);
                p += (size_t)n;
            }
            else
            {
                index.push ((juce::int64)p, levels[p]);
                ++p;
            }
            const auto known = (juce::int64)p - half; // neighbourhoods known for positions below this
            if (step % 3 != 0 || known < 2 * half + 2)
                continue;

            const auto oldest = std::max<juce::int64> (validFrom, known - capacity + 2 * half + 2);
            if (known <= oldest)
                continue;
            // Every other stretch begins close to the oldest position known, where a fresh start begins.
            auto a = oldest + (juce::int64) (rng() % (unsigned)std::min<juce::int64> (
                                                         step % 2 == 0 ? 300 : capacity, known - oldest));
            auto b = a + 1 + (juce::int64) (rng() % (unsigned)std::min<juce::int64> (3000, known - a));
            juce::int64 best = -1;
            float bestValue = std::numeric_limits<float>::max();
            for (auto k = a; k < b; ++k)
            {
                const float m = naiveMax (levels, k - half, k + half + 1);
                if (m < bestValue)
                {
                    bestValue = m;
                    best = k;
                }
            }
            const auto [position, value] = index.earliestMinimum (a, b);
            EXPECT_EQ (position, best) << "half " << half << ", " << a << ".." << b;
            EXPECT_EQ (value, bestValue);
        }
    }
}
