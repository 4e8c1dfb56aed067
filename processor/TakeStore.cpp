// The take store: finished recordings become pending takes, are copied and measured a share at a time,
// and are then published into the loudness-ordered slot grid.
#include "PluginProcessor.h"

void TolmarautosamplerAudioProcessor::recordingEnded (juce::int64 ringStart, int length,
                                                      juce::int64 firstInputFrame, int token) noexcept
{
    // A reset (STOP, CLEAR) since the recording began: it belongs to nobody, even if it ended before the
    // audio thread got round to the reset.
    if (token != resetCount.load())
        return;
    if (length <= detector.getMinTakeSamples())
        return;

    TakeFinisher::Cut cut;
    const auto& ring = detector.getRing();
    if (!TakeFinisher::decide (ring, ringStart, length, detector.getSampleRate(), cut))
        return;

    // Takes of a store emptied by clearAllTakes since they were finished belong to nobody any more.
    const int generation = dropStalePendingTakes();

    const int index = takeCount.load() + numPendingTakes;
    if (index >= kMaxTakes)
    {
        // Unreachable while recordings only start below the capacity; kept so that a store holding 12
        // takes can never be overrun.
        droppedTakes.fetch_add (1);
        listening = false;
        if (numPendingTakes == 0)
            full = true;
        return;
    }

    const int channels = ring.getNumChannels();
    auto& take = takes[(size_t)index];
    if (takeCapacityChannels[(size_t)index] < channels || takeCapacityFrames[(size_t)index] < cut.count)
        return; // only after a device change that clearAllTakes has not caught up with yet

    take.audio.setSize (channels, cut.count, false, false, true);

    auto& pending = pendingTakes[(size_t)numPendingTakes++];
    pending.index = index;
    pending.generation = generation;
    pending.onsetFrame = firstInputFrame + (cut.from - ringStart);
    pending.sampleRate = detector.getSampleRate();
    pending.job = {};
    pending.job.cut = cut;
    pending.job.channels = channels;
    noteUnpublishedTakes (generation);

    if (gridWouldBeFull())
        listening = false;
}

int TolmarautosamplerAudioProcessor::dropStalePendingTakes()
{
    const int generation = clearGeneration.load();
    int kept = 0;
    for (int i = 0; i < numPendingTakes; ++i)
        if (pendingTakes[(size_t)i].generation == generation)
            pendingTakes[(size_t)kept++] = pendingTakes[(size_t)i];
    numPendingTakes = kept;
    noteUnpublishedTakes (generation);
    return generation;
}

void TolmarautosamplerAudioProcessor::measurePendingTakes (int budget)
{
    const auto& ring = detector.getRing();
    for (int i = 0; i < numPendingTakes && budget > 0; ++i)
    {
        auto& pending = pendingTakes[(size_t)i];
        if (!pending.job.isDone())
            budget = TakeFinisher::measure (ring, pending.job, takes[(size_t)pending.index].audio, budget);
    }
}

void TolmarautosamplerAudioProcessor::keepPendingAudioInRing (int numSamples)
{
    // A block records at most its frames plus a pre-roll per 20 ms of them. The ring holds two take
    // lengths and pending takes are measured far faster than real time, so this never fires; it is what
    // makes overwriting a take that is still being copied impossible rather than merely unlikely.
    const auto& ring = detector.getRing();
    const auto reach = ring.getWritePosition() + 2 * (juce::int64)numSamples + detector.getPreRollSamples();
    for (int i = 0; i < numPendingTakes; ++i)
    {
        auto& pending = pendingTakes[(size_t)i];
        if (!pending.job.isDone() && reach > pending.job.cut.from + ring.getCapacity())
            TakeFinisher::measure (ring, pending.job, takes[(size_t)pending.index].audio,
                                   std::numeric_limits<int>::max());
    }
}

void TolmarautosamplerAudioProcessor::finishPendingTakesNow()
{
    juce::ScopedNoDenormals noDenormals; // the same arithmetic as on the audio thread
    dropStalePendingTakes();
    measurePendingTakes (std::numeric_limits<int>::max());
}

void TolmarautosamplerAudioProcessor::publishPendingTakes()
{
    if (numPendingTakes == 0 || !takesLock.tryEnter())
        return;

    // Takes are shown in the order they ended: one still being measured holds back those after it.
    const int generation = clearGeneration.load();
    int done = 0;
    for (; done < numPendingTakes; ++done)
    {
        const auto& p = pendingTakes[(size_t)done];
        if (p.generation != generation)
            continue;
        if (!p.job.isDone())
            break;

        const int target = takeCount.load();
        if (p.index != target)
        {
            std::swap (takes[(size_t)p.index], takes[(size_t)target]);
            std::swap (takeCapacityFrames[(size_t)p.index], takeCapacityFrames[(size_t)target]);
            std::swap (takeCapacityChannels[(size_t)p.index], takeCapacityChannels[(size_t)target]);
        }
        auto& take = takes[(size_t)target];
        take.peak = p.job.cut.peak;
        take.rms = p.job.rms();
        take.sampleRate = p.sampleRate;
        take.sequence = nextTakeSequence++;
        takeOnsetFrame[(size_t)target] = p.onsetFrame;
        takeCount = target + 1;
    }
    for (int i = done; i < numPendingTakes; ++i)
        pendingTakes[(size_t)(i - done)] = pendingTakes[(size_t)i];
    numPendingTakes -= done;
    noteUnpublishedTakes (generation);

    relayoutSlots();
    const bool nowFull = countFilledSlots() >= rows.load() * columns.load();
    if (nowFull)
        listening = false;
    full = nowFull;
    takesLock.exit();
}

void TolmarautosamplerAudioProcessor::relayoutSlots()
{
    std::fill (std::begin (slotTake), std::end (slotTake), -1);
    const int n = takeCount.load();
    if (n <= 0)
        return;

    // Insertion sort: stable, allocation-free, and at most 12 entries.
    int order[kMaxTakes];
    for (int i = 0; i < n; ++i)
    {
        const float score = loudnessScore (takes[(size_t)i]);
        const int sequence = takes[(size_t)i].sequence;
        int k = i;
        while (k > 0)
        {
            const auto& other = takes[(size_t)order[k - 1]];
            const float otherScore = loudnessScore (other);
            if (otherScore < score || (otherScore == score && other.sequence <= sequence))
                break;
            order[k] = order[k - 1];
            --k;
        }
        order[k] = i;
    }

    const int cols = columns.load();
    const int shown = std::min (rows.load() * cols, n);
    for (int i = 0; i < shown; ++i)
        slotTake[slotIndex (i / cols, i % cols)] = order[i];
}

int TolmarautosamplerAudioProcessor::countFilledSlots() const
{
    int filled = 0;
    for (int s : slotTake)
        if (s != -1)
            ++filled;
    return filled;
}

void TolmarautosamplerAudioProcessor::sizeTakeBuffers (int from, int to)
{
    const int channels = takeBufferChannels.load();
    const int frames = takeBufferFrames.load();
    for (int i = std::max (0, from); i < std::min (to, kMaxTakes); ++i)
    {
        if (takeCapacityChannels[(size_t)i] >= channels && takeCapacityFrames[(size_t)i] >= frames)
            continue;
        auto& audio = takes[(size_t)i].audio;
        audio.setSize (channels, frames);
        // Touched now, so that the audio thread never meets a page the system has not given it yet.
        // Written through the channel pointers rather than with clear(): a buffer marked clear would zero
        // itself again each time the audio thread sets it to a take's length.
        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::clear (audio.getWritePointer (c), frames);
        takeCapacityChannels[(size_t)i] = channels;
        takeCapacityFrames[(size_t)i] = frames;
    }
}

void TolmarautosamplerAudioProcessor::noteUnpublishedTakes (int generation) noexcept
{
    unpublishedTakes = ((juce::uint64) (juce::uint32)generation << 32) | (juce::uint32)numPendingTakes;
}

int TolmarautosamplerAudioProcessor::getUnpublishedTakeCount() const
{
    const auto packed = unpublishedTakes.load();
    return (juce::uint32) (packed >> 32) == (juce::uint32)clearGeneration.load() ? (int)(packed & 0xffffffffu)
                                                                                 : 0;
}
