#include "TakeStore.h"

#include <algorithm>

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
    const auto free = freeRecords.load();
    for (int r = 0; r < numRecords; ++r)
        if ((free >> r) & 1u)
            sizeRecord (r);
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
    // audio thread only writes records it has claimed from the free ones, so it cannot reach them yet.
    const int shown = takeCount.load();
    for (int k = 0; k < shown; ++k)
        sizeRecord (shownRecords[(size_t)k]);
    takeCount = 0;
    std::fill (std::begin (slotTake), std::end (slotTake), -1);
    takeOnsetFrame.fill (-1);
    nextTakeSequence = 0;
    ++clearGeneration;
    full = false;
    droppedTakes = 0;
    deleted.clear();
    for (int k = 0; k < shown; ++k)
        freeRecord (shownRecords[(size_t)k]);
}

bool TakeStore::deleteTake (int sequence)
{
    const std::lock_guard<std::mutex> readers (readersLock);
    // Records change hands only under the store's lock: prepare() sizes the free ones under it, and the
    // audio thread claims free ones only while prepare() cannot run.
    const juce::SpinLock::ScopedLockType sl (takesLock);
    const int k = findShown (sequence);
    if (k < 0)
        return false;
    const int record = shownRecords[(size_t)k];
    const int count = takeCount.load();
    for (int i = k; i + 1 < count; ++i)
        shownRecords[(size_t)i] = shownRecords[(size_t)(i + 1)];
    takeCount = count - 1;
    dealSlots();
    setFullFromSlots();

    // The take moves out with its buffer; the record gets a fresh one (allocated here, on the message
    // side) before it is free again.
    DeletedTake gone;
    gone.take = std::move (takes[(size_t)record]);
    gone.onsetFrame = takeOnsetFrame[(size_t)record];
    gone.capacityFrames = takeCapacityFrames[(size_t)record];
    gone.capacityChannels = takeCapacityChannels[(size_t)record];
    deleted.push_back (std::move (gone));

    takes[(size_t)record] = Take();
    takeCapacityFrames[(size_t)record] = 0;
    takeCapacityChannels[(size_t)record] = 0;
    sizeRecord (record);
    freeRecord (record);
    return true;
}

bool TakeStore::restoreDeletedTake()
{
    const std::lock_guard<std::mutex> readers (readersLock);
    if (deleted.empty())
        return false;
    {
        const juce::SpinLock::ScopedLockType sl (takesLock);
        if (full.load() || takeCount.load() + getUnpublishedTakeCount() >= rows.load() * columns.load())
            return false;
        // The record's own buffer goes with the undo entry and is freed below, outside the lock.
        auto& back = deleted.back();
        if (showInFreeRecord (back.take, back.onsetFrame, back.capacityFrames, back.capacityChannels) < 0)
            return false;
    }
    deleted.pop_back();
    return true;
}

int TakeStore::getSlotSequence (int row, int column)
{
    if (row < 0 || column < 0 || row >= GridLimits::maxRows || column >= GridLimits::maxColumns)
        return -1;
    const juce::SpinLock::ScopedLockType sl (takesLock);
    const int record = slotTake[GridLimits::slotIndex (row, column)];
    return record >= 0 ? takes[(size_t)record].sequence : -1;
}

std::vector<Take> TakeStore::listShownTakes()
{
    std::vector<Take> list;
    list.reserve (numRecords);
    const juce::SpinLock::ScopedLockType sl (takesLock);
    for (int k = 0; k < takeCount.load(); ++k)
    {
        const auto& take = takes[(size_t)shownRecords[(size_t)k]];
        list.emplace_back();
        auto& entry = list.back();
        entry.peak = take.peak;
        entry.rms = take.rms;
        entry.sampleRate = take.sampleRate;
        entry.sequence = take.sequence;
        entry.id = take.id;
    }
    return list;
}

bool TakeStore::copyShownTake (juce::uint64 id, juce::AudioBuffer<float>& audio)
{
    const std::lock_guard<std::mutex> readers (readersLock);
    int record = -1;
    {
        const juce::SpinLock::ScopedLockType sl (takesLock);
        for (int k = 0; k < takeCount.load() && record < 0; ++k)
            if (takes[(size_t)shownRecords[(size_t)k]].id == id)
                record = shownRecords[(size_t)k];
    }
    if (record < 0)
        return false;
    audio.makeCopyOf (takes[(size_t)record].audio);
    return true;
}

void TakeStore::replaceTakes (std::vector<Take>&& newTakes)
{
    clear();
    const std::lock_guard<std::mutex> readers (readersLock);
    std::sort (newTakes.begin(), newTakes.end(),
               [] (const Take& a, const Take& b) { return a.sequence < b.sequence; });
    for (auto& take : newTakes)
    {
        // As many as the store holds, whatever the grid shows now: a grid made smaller hides takes, it
        // does not drop them.
        if (takeCount.load() >= GridLimits::maxTakes)
            break;
        const juce::SpinLock::ScopedLockType sl (takesLock);
        take.sequence = nextTakeSequence++;
        take.id = nextTakeId++;
        // The record's own buffer goes with `take` and is freed with the list, outside the lock.
        if (showInFreeRecord (take, -1, take.audio.getNumSamples(), take.audio.getNumChannels()) < 0)
            break;
    }
}

int TakeStore::showInFreeRecord (Take& take, juce::int64 onsetFrame, int capacityFrames,
                                 int capacityChannels) noexcept
{
    const int record = claimFreeRecord();
    if (record < 0)
        return -1;
    std::swap (takes[(size_t)record], take);
    takeOnsetFrame[(size_t)record] = onsetFrame;
    takeCapacityFrames[(size_t)record] = capacityFrames;
    takeCapacityChannels[(size_t)record] = capacityChannels;

    const int count = takeCount.load();
    shownRecords[(size_t)count] = record;
    takeCount = count + 1;
    dealSlots();
    setFullFromSlots();
    return record;
}

int TakeStore::findShown (int sequence) const noexcept
{
    for (int k = 0; k < takeCount.load(); ++k)
        if (takes[(size_t)shownRecords[(size_t)k]].sequence == sequence)
            return k;
    return -1;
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
    return slotTake[GridLimits::slotIndex (row, column)];
}

TakeStore::SlotSummary TakeStore::getSlotSummary (int row, int column)
{
    SlotSummary summary;
    if (row < 0 || column < 0 || row >= GridLimits::maxRows || column >= GridLimits::maxColumns)
        return summary;

    const juce::SpinLock::ScopedLockType sl (takesLock);
    const int index = slotTake[GridLimits::slotIndex (row, column)];
    if (index < 0)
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
    // Records are told apart by their place among the shown takes, which a check of the grid can bound.
    for (int s = 0; s < GridLimits::maxTakes; ++s)
    {
        g.slotTake[(size_t)s] = -1;
        for (int k = 0; k < g.takeCount; ++k)
            if (slotTake[s] >= 0 && shownRecords[(size_t)k] == slotTake[s])
                g.slotTake[(size_t)s] = k;
        if (slotTake[s] >= 0 && g.slotTake[(size_t)s] < 0)
            g.slotTake[(size_t)s] = GridLimits::maxTakes; // a record that is not shown: out of bounds
    }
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

    const int index = takeCount.load() + numPendingTakes < GridLimits::maxTakes ? claimFreeRecord() : -1;
    if (index < 0)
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
    {
        freeRecord (index);
        return; // only after a device change that clear() has not caught up with yet
    }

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
        else
            freeRecord (pendingTakes[(size_t)i].index);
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
        {
            freeRecord (p.index); // a take of a store cleared since it ended
            continue;
        }
        if (!p.job.isDone())
            break;

        const int count = takeCount.load();
        auto& take = takes[(size_t)p.index];
        take.peak = p.job.cut.peak;
        take.rms = p.job.rms();
        take.sampleRate = p.sampleRate;
        take.sequence = nextTakeSequence++;
        take.id = nextTakeId++;
        takeOnsetFrame[(size_t)p.index] = p.onsetFrame;
        shownRecords[(size_t)count] = p.index;
        takeCount = count + 1;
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
    int order[numRecords];
    for (int i = 0; i < n; ++i)
    {
        const int record = shownRecords[(size_t)i];
        const float score = loudnessScore (takes[(size_t)record]);
        const int sequence = takes[(size_t)record].sequence;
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
        order[k] = record;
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

void TakeStore::sizeRecord (int record)
{
    const int channels = takeBufferChannels.load();
    const int frames = takeBufferFrames.load();
    if (takeCapacityChannels[(size_t)record] >= channels && takeCapacityFrames[(size_t)record] >= frames)
        return;
    auto& audio = takes[(size_t)record].audio;
    audio.setSize (channels, frames);
    // Touched now, so that the audio thread never meets a page the system has not given it yet. Written
    // through the channel pointers rather than with clear(): a buffer marked clear would zero itself again
    // each time the audio thread sets it to a take's length.
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::clear (audio.getWritePointer (c), frames);
    takeCapacityChannels[(size_t)record] = channels;
    takeCapacityFrames[(size_t)record] = frames;
}

int TakeStore::claimFreeRecord() noexcept
{
    auto free = freeRecords.load (std::memory_order_acquire);
    while (free != 0)
    {
        const int record = juce::findHighestSetBit (free & (~free + 1u)); // the lowest free one
        const auto bit = 1u << record;
        free = freeRecords.fetch_and (~bit, std::memory_order_acq_rel);
        if (free & bit)
            return record;
        // The other side claimed it first: try again with what is free now.
        free &= ~bit;
    }
    return -1;
}

void TakeStore::freeRecord (int record) noexcept
{
    freeRecords.fetch_or (1u << record, std::memory_order_release);
}

void TakeStore::noteUnpublishedTakes (int generation) noexcept
{
    unpublishedTakes = ((juce::uint64) (juce::uint32)generation << 32) | (juce::uint32)numPendingTakes;
}
