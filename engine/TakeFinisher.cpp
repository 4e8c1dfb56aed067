#include "TakeFinisher.h"

#include "DetectorTuning.h"

using namespace DetectorTuning;

bool TakeFinisher::decide (const CaptureRing& ring, juce::int64 start, int length, double rate,
                           Cut& cut) noexcept
{
    const auto end = start + length;
    const float rawPeak = ring.maxLevel (start, end);
    if (rawPeak <= 1.0e-6f)
        return false;

    // The take starts a little before its first frame that is loud for its peak, and ends a little after
    // its last frame that is still above a lower level.
    const float startLevel = std::max (rawPeak * startShare, startFloor);
    const float endLevel = std::max (rawPeak * endShare, endFloor);

    const auto s = ring.firstAtLeast (start, end, startLevel);
    if (s < 0)
        return false;
    auto e = ring.lastAtLeast (s + 1, end, endLevel);
    if (e < 0)
        e = s;

    const int first = (int)(s - start), last = (int)(e - start);
    const int from = std::max (0, first - juce::roundToInt (rate * leadInSeconds));
    const int to = std::min (last + juce::roundToInt (rate * tailSeconds), length - 1);
    cut.from = start + from;
    cut.count = to - from + 1;
    cut.fadeLength = juce::jlimit (1, std::max (1, cut.count), juce::roundToInt (rate * fadeSeconds));
    if (cut.count <= 0)
        return false;

    // Peak of the faded take: the levels up to the fade, then the faded frames themselves. A fade never
    // makes a sample louder, so unless the fade holds a louder frame than the rest, the rest has the peak.
    const int unfaded = std::max (0, cut.count - cut.fadeLength);
    float peak = ring.maxLevel (cut.from, cut.from + unfaded);
    if (ring.maxLevel (cut.from + unfaded, cut.from + cut.count) > peak)
    {
        for (int i = unfaded; i < cut.count; ++i)
        {
            const float gain = cut.gainAt (i);
            for (int k = 0; k < ring.getNumLevelChannels(); ++k)
                peak =
                    std::max (peak, std::abs (ring.sampleAt (ring.getLevelChannel (k), cut.from + i) * gain));
        }
    }
    cut.peak = peak;
    cut.measuredChannels = ring.getNumLevelChannels();
    return peak >= minTakePeak;
}

int TakeFinisher::measure (const CaptureRing& ring, Job& job, juce::AudioBuffer<float>& destination,
                           int budget) noexcept
{
    const auto& cut = job.cut;
    while (budget > 0 && !job.isDone())
    {
        const int n = std::min (budget, cut.count - job.frame);
        float* dst = destination.getWritePointer (job.channel);
        double sum = job.sumSquares;
        // The loudness is that of the level channels; the others are only copied.
        if (ring.isLevelChannel (job.channel))
            ring.forEachSpan (job.channel, cut.from + job.frame, n,
                              [&] (const float* src, int offset, int count)
                              {
                                  const int base = job.frame + offset;
                                  for (int i = 0; i < count; ++i)
                                  {
                                      const float v = src[i] * cut.gainAt (base + i);
                                      dst[base + i] = v;
                                      sum += (double)v * (double)v;
                                  }
                              });
        else
            ring.forEachSpan (job.channel, cut.from + job.frame, n,
                              [&] (const float* src, int offset, int count)
                              {
                                  const int base = job.frame + offset;
                                  for (int i = 0; i < count; ++i)
                                      dst[base + i] = src[i] * cut.gainAt (base + i);
                              });
        job.sumSquares = sum;
        job.frame += n;
        budget -= n;
        if (job.frame >= cut.count)
        {
            job.frame = 0;
            ++job.channel;
        }
    }
    return budget;
}
