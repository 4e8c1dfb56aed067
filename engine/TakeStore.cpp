#include "TakeStore.h"

TakeStore::TakeStore (std::atomic<bool>& listeningFlag)
    : listening (listeningFlag)
{
    std::fill (std::begin (slotTake), std::end (slotTake), -1);
    takeOnsetFrame.fill (-1);
}

//==============================================================================
void TakeStore::prepare (int channels, int maxTakeFrames)
{
    // Not the readers' lock: a save holds that while it writes, and activation must never wait for the
    // disk. Sizing take buffers is serialised with clear() by `takesLock`.
    const juce::SpinLock::ScopedLockType sl (takesLock);
    takeBufferChannels = channels;
    takeBufferFrames = maxTakeFrames;
    sizeTakeBuffers (takeCount.load() + numPendingTakes, GridLimits::maxTakes);
}

void TakeStore::setGridSize (int newRows, int newColumns)
{
    const std::lock_guard<std::mutex> readers (readersLock);
    const juce::SpinLock::ScopedLockType sl (takesLock);
    rows = GridLimits::clampRows (newRows);
    columns = GridLimits::clampColumns (newColumns);
    dealSlots();
    setFullFromSlots();
}

bool TakeStore::armListening (bool on)
{
    const juce::SpinLock::ScopedLockType sl (takesLock);
    const bool nowListening =
        on && !full.load() && takeCount.load() + getUnpublishedTakeCount() < rows.load() * columns.load();
    listening = nowListening;
    return nowListening;
}

void TakeStore::clear()
{
    const std::lock_guard<std::mutex> readers (readersLock);
    const juce::SpinLock::ScopedLockType sl (takesLock);
    // Buffers made for an earlier device are resized for the current one while they are still shown: the
    // audio thread only writes above the visible take count, so it cannot reach them yet.
    sizeTakeBuffers (0, takeCount.load());
    takeCount = 0;
    std::fill (std::begin (slotTake), std::end (slotTake), -1);
    takeOnsetFrame.fill (-1);
    nextTakeSequence = 0;
    ++clearGeneration;
    full = false;
    droppedTakes = 0;
}

TakeStore::Counts TakeStore::getCounts()
{
    Counts counts;
    const juce::SpinLock::ScopedLockType sl (takesLock);
    counts.takeCount = takeCount.load();
    counts.filledSlots = countFilledSlots();
    counts.full = full.load() || counts.takeCount + getUnpublishedTakeCount() >= rows.load() * columns.load();
    counts.droppedTakes = droppedTakes.load();
    return counts;
}

int TakeStore::shownTakeIndex (int row, int column)
{
    if (row < 0 || column < 0 || row >= GridLimits::maxRows || column >= GridLimits::maxColumns)
        return -1;
    const juce::SpinLock::ScopedLockType sl (takesLock);
    const int index = slotTake[GridLimits::slotIndex (row, column)];
    return index >= 0 && index < takeCount.load() ? index : -1;
}

TakeStore::SlotSummary TakeStore::getSlotSummary (int row, int column)
{
    SlotSummary summary;
    if (row < 0 || column < 0 || row >= GridLimits::maxRows || column >= GridLimits::maxColumns)
        return summary;

    const juce::SpinLock::ScopedLockType sl (takesLock);
    const int index = slotTake[GridLimits::slotIndex (row, column)];
    if (index < 0 || index >= takeCount.load())
        return summary;

    const auto& take = takes[(size_t)index];
    summary.hasTake = true;
    summary.peak = take.peak;
    summary.rms = take.rms;
    summary.sampleRate = take.sampleRate;
    summary.numSamples = take.audio.getNumSamples();
    summary.onsetFrame = takeOnsetFrame[(size_t)index];
    return summary;
}

GridSnapshot TakeStore::getGridSnapshot()
{
    GridSnapshot g;
    const juce::SpinLock::ScopedLockType sl (takesLock);
    g.rows = rows.load();
    g.columns = columns.load();
    g.takeCount = takeCount.load();
    g.full = full.load();
    g.listening = listening.load();
    std::copy (std::begin (slotTake), std::end (slotTake), g.slotTake.begin());
    return g;
}

int TakeStore::getUnpublishedTakeCount() const noexcept
{
    const auto packed = unpublishedTakes.load();
    return (juce::uint32) (packed >> 32) == (juce::uint32)clearGeneration.load() ? (int)(packed & 0xffffffffu)
                                                                                 : 0;
}

//==============================================================================
bool TakeStore::wouldBeFull() const noexcept
{
    return full.load() || takeCount.load() + numPendingTakes >= rows.load() * columns.load();
}

void TakeStore::addPending (const TakeFinisher::Cut& cut, int channels, juce::int64 onsetFrame,
                            double sampleRate) noexcept
{
    const int generation = dropStalePending();

    const int index = takeCount.load() + numPendingTakes;
    if (index >= GridLimits::maxTakes)
    {
        // Unreachable while recordings only start below the capacity; kept so that a full store can never
        // be overrun.
        droppedTakes.fetch_add (1);
        listening = false;
        if (numPendingTakes == 0)
            full = true;
        return;
    }

    if (takeCapacityChannels[(size_t)index] < channels || takeCapacityFrames[(size_t)index] < cut.count)
        return; // only after a device change that clear() has not caught up with yet

    takes[(size_t)index].audio.setSize (channels, cut.count, false, false, true);

    auto& pending = pendingTakes[(size_t)numPendingTakes++];
    pending.index = index;
    pending.generation = generation;
    pending.onsetFrame = onsetFrame;
    pending.sampleRate = sampleRate;
    pending.job = {};
    pending.job.cut = cut;
    pending.job.channels = channels;
    noteUnpublishedTakes (pending.generation);

    if (wouldBeFull())
        listening = false;
}

int TakeStore::dropStalePending() noexcept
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

void TakeStore::measurePending (const CaptureRing& ring, int budget) noexcept
{
    for (int i = 0; i < numPendingTakes && budget > 0; ++i)
    {
        auto& pending = pendingTakes[(size_t)i];
        if (!pending.job.isDone())
            budget = TakeFinisher::measure (ring, pending.job, takes[(size_t)pending.index].audio, budget);
    }
}

void TakeStore::keepPendingBefore (const CaptureRing& ring, juce::int64 reach) noexcept
{
    for (int i = 0; i < numPendingTakes; ++i)
    {
        auto& pending = pendingTakes[(size_t)i];
        if (!pending.job.isDone() && reach > pending.job.cut.from + ring.getCapacity())
            TakeFinisher::measure (ring, pending.job, takes[(size_t)pending.index].audio,
                                   std::numeric_limits<int>::max());
    }
}

void TakeStore::finishPendingNow (const CaptureRing& ring) noexcept
{
    juce::ScopedNoDenormals noDenormals; // the same arithmetic as on the audio thread
    dropStalePending();
    measurePending (ring, std::numeric_limits<int>::max());
}

void TakeStore::publishPending() noexcept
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

    dealSlots();
    setFullFromSlots();
    takesLock.exit();
}

//==============================================================================
void TakeStore::dealSlots()
{
    std::fill (std::begin (slotTake), std::end (slotTake), -1);
    const int n = takeCount.load();
    if (n <= 0)
        return;

    // Insertion sort by loudness, earlier takes first among equals: stable, allocation-free, and at most
    // a grid's worth of entries.
    int order[GridLimits::maxTakes];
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

    // Quietest first, layer by layer: a layer's variants are filled before the next layer starts.
    const int cols = columns.load();
    const int shown = std::min (rows.load() * cols, n);
    for (int i = 0; i < shown; ++i)
        slotTake[GridLimits::slotIndex (i / cols, i % cols)] = order[i];
}

int TakeStore::countFilledSlots() const noexcept
{
    int filled = 0;
    for (int s : slotTake)
        if (s != -1)
            ++filled;
    return filled;
}

void TakeStore::setFullFromSlots() noexcept
{
    const bool nowFull = countFilledSlots() >= rows.load() * columns.load();
    if (nowFull)
        listening = false;
    full = nowFull;
}

void TakeStore::sizeTakeBuffers (int from, int to)
{
    const int channels = takeBufferChannels.load();
    const int frames = takeBufferFrames.load();
    for (int i = std::max (0, from); i < std::min (to, GridLimits::maxTakes); ++i)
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

void TakeStore::noteUnpublishedTakes (int generation) noexcept
{
    unpublishedTakes = ((juce::uint64) (juce::uint32)generation << 32) | (juce::uint32)numPendingTakes;
}
