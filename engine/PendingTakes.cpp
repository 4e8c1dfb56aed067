#include "PendingTakes.h"

#include <algorithm>

PendingTakes::PendingTakes (int maxTakes)
{
    // Everything the audio thread touches is made here, at its largest, so that it never allocates.
    takes.resize ((size_t)maxTakes);
    restartBuffers.resize ((size_t)maxTakes);
    restartBufferInUse.assign ((size_t)maxTakes, 0);
}

//==============================================================================
void PendingTakes::setTakeSize (int channels, int maxTakeFrames)
{
    takeBufferChannels = channels;
    takeBufferFrames = maxTakeFrames;
    if (spare.free.load() && spare.lentTo < 0)
        sizeSpare();
}

void PendingTakes::takeSpareBack (juce::AudioBuffer<float>& entryAudio)
{
    // The entry's buffer is the spare's; the spare holds the entry's empty one.
    std::swap (entryAudio, spare.audio);
    spare.lentTo = -1;
    spareLentOut = false;
    // A device change while it was out may want it larger (allocated here, on the message side).
    sizeSpare();
    spare.free.store (true, std::memory_order_release);
}

void PendingTakes::sizeSpare()
{
    const int channels = takeBufferChannels.load();
    const int frames = takeBufferFrames.load();
    if (spare.capacityChannels >= channels && spare.capacityFrames >= frames)
        return;
    spare.audio.setSize (channels, frames);
    // Touched now, so that the audio thread never meets a page the system has not given it yet. Written
    // through the channel pointers rather than with clear(): a buffer marked clear would zero itself again
    // each time the audio thread sets it to a take's length.
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::clear (spare.audio.getWritePointer (c), frames);
    spare.capacityChannels = channels;
    spare.capacityFrames = frames;
}

int PendingTakes::countUnpublished (int generation) const noexcept
{
    const auto packed = unpublishedTakes.load();
    return (juce::uint32) (packed >> 32) == (juce::uint32)generation ? (int)(packed & 0xffffffffu) : 0;
}

//==============================================================================
void PendingTakes::add (const TakeFinisher::Cut& cut, int channels, juce::int64 onsetFrame, double sampleRate,
                        int generation) noexcept
{
    auto& pending = takes[(size_t)numTakes++];
    pending.hasSpare = false;
    pending.ownBuffer = -1;
    pending.generation = generation;
    pending.onsetFrame = onsetFrame;
    pending.sampleRate = sampleRate;
    pending.job = {};
    pending.job.cut = cut;
    pending.job.channels = channels;
    noteUnpublished (generation);
}

void PendingTakes::dropStale (int generation) noexcept
{
    int kept = 0;
    for (int i = 0; i < numTakes; ++i)
    {
        auto& p = takes[(size_t)i];
        if (p.generation == generation)
            takes[(size_t)kept++] = p;
        else
            release (p);
    }
    numTakes = kept;
    noteUnpublished (generation);
}

bool PendingTakes::claimSpare (int index) noexcept
{
    auto& p = takes[(size_t)index];
    if (p.hasSpare || p.ownBuffer >= 0)
        return true;
    if (!spare.free.exchange (false, std::memory_order_acq_rel))
        return false; // still out: the take waits in the ring
    if (spare.capacityChannels < p.job.channels || spare.capacityFrames < p.job.cut.count)
    {
        spare.free.store (true, std::memory_order_release);
        return false;
    }
    spare.audio.setSize (p.job.channels, p.job.cut.count, false, false, true);
    p.hasSpare = true;
    return true;
}

void PendingTakes::measure (const CaptureRing& ring, int budget) noexcept
{
    for (int i = 0; i < numTakes && budget > 0; ++i)
    {
        auto& pending = takes[(size_t)i];
        if (pending.job.isDone())
            continue;
        // Oldest first: a take waiting for the spare holds back those after it, so they are shown in order.
        if (!claimSpare (i))
            break;
        const int left = TakeFinisher::measure (ring, pending.job, audioOf (pending), budget);
        copiedSamples.store (copiedSamples.load (std::memory_order_relaxed) + (budget - left),
                             std::memory_order_relaxed);
        budget = left;
    }
}

namespace
{
// The samples `pace` copies at least before the ring, `room` frames short of a take's first frame, reaches
// it. Each start adds its pre-roll at least `startSpacingFrames` of input after the last, so the ring
// fills by at most 1 + preRoll / spacing frames per frame of input, plus one pre-roll.
juce::int64 samplesCopyableWithin (juce::int64 room, const PendingTakes::CopyPace& pace) noexcept
{
    const juce::int64 spacing = std::max (1, pace.startSpacingFrames),
                      preRoll = std::max (0, pace.preRollFrames);
    const juce::int64 inputFrames = std::max<juce::int64> (0, room - preRoll) * spacing / (spacing + preRoll);
    return inputFrames / std::max (1, pace.blockFrames) * pace.samplesPerBlock;
}
} // namespace

void PendingTakes::keepBefore (const CaptureRing& ring, juce::int64 reach, const CopyPace& pace,
                               int generation) noexcept
{
    juce::int64 ahead = 0; // left to copy of the takes before this one, which go first
    int i = 0;
    while (i < numTakes)
    {
        auto& pending = takes[(size_t)i];
        const auto& job = pending.job;
        const juce::int64 room = job.cut.from + ring.getCapacity() - reach;
        const bool started = pending.hasSpare || pending.ownBuffer >= 0;
        if (job.isDone() ||
            (started ? room >= 0 : ahead + job.samplesLeft() <= samplesCopyableWithin (room, pace)))
        {
            ahead += job.samplesLeft();
            ++i;
            continue;
        }
        // The spare has not come back in time for the take to be copied at the pace of every other before
        // the ring overwrites it: it is refused rather than copied damaged or all at once. Listening is left
        // as it was.
        refuse (i, generation);
    }
}

void PendingTakes::refuse (int index, int generation) noexcept
{
    release (takes[(size_t)index]);
    lateTakes.fetch_add (1);
    remove (index, 1);
    noteUnpublished (generation);
}

void PendingTakes::release (Take& p) noexcept
{
    if (p.hasSpare)
        spare.free.store (true, std::memory_order_release);
    if (p.ownBuffer >= 0)
        restartBufferInUse[(size_t)p.ownBuffer] = 0;
}

void PendingTakes::remove (int first, int count) noexcept
{
    for (int i = first + count; i < numTakes; ++i)
        takes[(size_t)(i - count)] = takes[(size_t)i];
    numTakes -= count;
}

void PendingTakes::finishNow (const CaptureRing& ring, int generation)
{
    juce::ScopedNoDenormals noDenormals; // the same arithmetic as on the audio thread
    dropStale (generation);
    for (int i = 0; i < numTakes; ++i)
    {
        auto& p = takes[(size_t)i];
        if (p.job.isDone() || claimSpare (i))
            continue;
        // The spare is out and the ring is about to be made again: this take gets a buffer of its own.
        for (size_t b = 0; b < restartBuffers.size(); ++b)
            if (!restartBufferInUse[b])
            {
                restartBufferInUse[b] = 1;
                restartBuffers[b].setSize (p.job.channels, p.job.cut.count);
                p.ownBuffer = (int)b;
                break;
            }
    }
    measure (ring, std::numeric_limits<int>::max());
}

void PendingTakes::noteUnpublished (int generation) noexcept
{
    unpublishedTakes = ((juce::uint64) (juce::uint32)generation << 32) | (juce::uint32)numTakes;
}
