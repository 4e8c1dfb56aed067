/*
 * Counts runs of frames by position alone and copies them out of the capture ring later, in one
 * go. commitRun() moves `writePos` on at once, so the slots just before it stay owed until
 * copyPending() fills them from `source`.
 */
#include "PreRollRing.h"

void PreRollRing::prepare (int numChannels, int lengthInFrames)
{
    // At least 1, since positions are taken modulo `length`.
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
    if (count <= 0)
        return;
    // Only a run that follows on from those counted, in the same ring, joins them.
    if (pending > 0 && (&ring != source || from != pendingEnd))
        copyPending();
    // An older run had to be copied before this: copyPending() finds its slots by counting back
    // from `writePos`.
    source = &ring;
    pendingEnd = from + count;
    // With length 100, 80 pending and 50 more, this stays at 100: the oldest 30 are never copied.
    pending = (int)std::min<juce::int64> ((juce::int64)pending + count, length);
    writePos = (int)((writePos + (juce::int64)count) % length);
    framesSinceTake = (int)std::min<juce::int64> ((juce::int64)framesSinceTake + count, length);
    written = (int)std::min<juce::int64> ((juce::int64)written + count, length);
}

void PreRollRing::copyPending() noexcept
{
    const int count = pending;
    const auto from = pendingEnd - count;
    pending = 0;
    jassert (source != nullptr && source->stillHolds (from));
    const auto& ring = *source;

    // In at most two pieces here, each in at most two in the ring.
    const int start = (writePos - count + length) % length;
    // With length 100, `writePos` 30 and 50 pending, `start` is 80: 20 frames go there, 30 at
    // index 0.
    const int toEnd = std::min (count, length - start);
    for (int c = 0; c < audio.getNumChannels(); ++c)
    {
        float* const data = audio.getWritePointer (c);
        auto copy = [&] (juce::int64 position, int n, float* out)
        {
            ring.forEachSpan (c, position, n,
                              [out] (const float* span, int done, int spanLength)
                              { std::copy (span, span + spanLength, out + done); });
        };
        copy (from, toEnd, data + start);
        copy (from + toEnd, count - toEnd, data);
    }
    // Without energies zeros are written, so that no overwritten frame's values remain.
    const bool withEnergies = ring.keepsFrameEnergies();
    for (int i = 0, w = start; i < count; ++i, w = w + 1 == length ? 0 : w + 1)
    {
        const auto p = from + i;
        levels[w] = ring.levelAt (p);
        energies[w] = withEnergies ? ring.energyAt (p) : 0.0f;
        energies[length + w] = withEnergies ? ring.differenceEnergyAt (p) : 0.0f;
    }
}
