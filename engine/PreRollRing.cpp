#include "PreRollRing.h"

void PreRollRing::prepare (int numChannels, int lengthInFrames)
{
    length = std::max (1, lengthInFrames);
    audio.setSize (numChannels, length);
    audio.clear();
    levels.allocate ((size_t)length, true);
    energies.allocate ((size_t)(2 * length), true);
    silence.allocate ((size_t)length, true);
    channels.allocate ((size_t)std::max (1, numChannels), true);
    clear();
}

void PreRollRing::commitRun (const CaptureRing& ring, juce::int64 from, int count) noexcept
{
    const int passedOver = std::max (0, count - length);
    writePos = (int)((writePos + (juce::int64)passedOver) % length);
    framesSinceTake = (int)std::min<juce::int64> ((juce::int64)framesSinceTake + passedOver, length);
    written = (int)std::min<juce::int64> ((juce::int64)written + passedOver, length);
    from += passedOver;
    count -= passedOver;

    // In at most two pieces here, each in at most two in the ring.
    const int toEnd = std::min (count, length - writePos);
    for (int c = 0; c < audio.getNumChannels(); ++c)
    {
        float* const data = audio.getWritePointer (c);
        auto copy = [&] (juce::int64 position, int n, float* out)
        {
            ring.forEachSpan (c, position, n,
                              [out] (const float* span, int done, int spanLength)
                              { std::copy (span, span + spanLength, out + done); });
        };
        copy (from, toEnd, data + writePos);
        copy (from + toEnd, count - toEnd, data);
    }
    const bool withEnergies = ring.keepsFrameEnergies();
    for (int i = 0, w = writePos; i < count; ++i, w = w + 1 == length ? 0 : w + 1)
    {
        const auto p = from + i;
        levels[w] = ring.levelAt (p);
        energies[w] = withEnergies ? ring.energyAt (p) : 0.0f;
        energies[length + w] = withEnergies ? ring.differenceEnergyAt (p) : 0.0f;
    }
    writePos = (writePos + count) % length;
    framesSinceTake = std::min (framesSinceTake + count, length);
    written = std::min (written + count, length);
}
