// A finished recording becomes a take in budgeted steps: whatever the budgets, the audio, peak and RMS come
// out bit for bit as one pass over the take computes them.
#include "TakeFinisher.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
// A decaying noisy hit after a stretch of near silence, written across the ring's wrap.
CaptureRing makeRecording (juce::int64& start, int& length)
{
    CaptureRing ring;
    ring.prepare (2, 1 << 15);
    std::mt19937 rng (7);
    std::normal_distribution<float> noise (0.0f, 1.0f);
    const juce::int64 before = ring.getCapacity() - 3000; // the take starts shortly before the wrap
    length = 20000;
    for (juce::int64 p = 0; p < before + length; ++p)
    {
        const auto t = p - before - 500;
        const float envelope = t < 0 ? 0.0005f : 0.8f * std::exp (-(float)t / 4000.0f);
        float level = 0.0f;
        for (int c = 0; c < 2; ++c)
        {
            const float v = envelope * noise (rng) * (c == 0 ? 1.0f : 0.7f);
            *ring.sampleToWrite (c) = v;
            level = std::max (level, std::abs (v));
        }
        ring.commitFrame (level);
    }
    start = before;
    return ring;
}
} // namespace

TEST (TakeFinisher, BudgetedMeasureMatchesOnePass)
{
    juce::int64 start = 0;
    int length = 0;
    const auto ring = makeRecording (start, length);

    TakeFinisher::Cut cut;
    ASSERT_TRUE (TakeFinisher::decide (ring, start, length, 44100.0, cut));
    ASSERT_GT (cut.count, 1000);

    // One pass, written out here: every sample times the fade's gain, and the sum of squares in order.
    juce::AudioBuffer<float> expected (2, cut.count);
    double sumSquares = 0.0;
    float peak = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < cut.count; ++i)
        {
            const float v = ring.sampleAt (c, cut.from + i) * cut.gainAt (i);
            expected.setSample (c, i, v);
            sumSquares += (double)v * (double)v;
            peak = std::max (peak, std::abs (v));
        }
    EXPECT_EQ (cut.peak, peak);
    EXPECT_EQ (expected.getSample (0, cut.count - 1), 0.0f); // the fade ends in silence

    for (const int budget : {std::numeric_limits<int>::max(), 1, 7, 512, cut.count - 1, cut.count + 3})
    {
        TakeFinisher::Job job;
        job.cut = cut;
        job.channels = 2;
        juce::AudioBuffer<float> audio (2, cut.count);
        int calls = 0;
        while (!job.isDone())
        {
            const int left = TakeFinisher::measure (ring, job, audio, budget);
            EXPECT_TRUE (job.isDone() || left == 0) << "a step stopped with budget left, budget " << budget;
            ASSERT_LT (++calls, 2 * cut.count + 10);
        }

        EXPECT_EQ (job.sumSquares, sumSquares) << "budget " << budget;
        EXPECT_EQ (job.rms(), (float)std::sqrt (sumSquares / (2.0 * cut.count))) << "budget " << budget;
        for (int c = 0; c < 2; ++c)
            ASSERT_EQ (0, std::memcmp (audio.getReadPointer (c), expected.getReadPointer (c),
                                       sizeof (float) * (size_t)cut.count))
                << "channel " << c << ", budget " << budget;
    }
}

TEST (TakeFinisher, RecordingsTooQuietToBeHitsAreRefused)
{
    CaptureRing ring;
    ring.prepare (1, 4096);
    for (int p = 0; p < 3000; ++p)
    {
        const float v = p < 1000 ? 0.0f : 0.004f * std::sin ((float)p * 0.1f); // -48 dBFS at most
        *ring.sampleToWrite (0) = v;
        ring.commitFrame (std::abs (v));
    }
    TakeFinisher::Cut cut;
    EXPECT_FALSE (TakeFinisher::decide (ring, 0, 1000, 44100.0, cut)); // silence
    EXPECT_FALSE (TakeFinisher::decide (ring, 0, 3000, 44100.0, cut)); // below a hit's peak
}
