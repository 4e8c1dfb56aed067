#include "TakeStore.h"

#include <algorithm>

TakeStore::TakeStore (std::atomic<bool>& listeningFlag, GridLimits::Shape gridShape)
    : shape (gridShape)
    , maxTakes (gridShape.maxTakes())
    , listening (listeningFlag)
{
    // Everything the audio thread touches is made here, at its largest, so that it never allocates.
    takes.resize ((size_t)maxTakes);
    shownRecords.assign ((size_t)maxTakes, -1);
    freeRecords.resize ((size_t)maxTakes);
    for (int r = 0; r < maxTakes; ++r)
        freeRecords[(size_t)r] = maxTakes - 1 - r; // the lowest record is handed out first
    numFreeRecords = maxTakes;
    takeOnsetFrame.assign ((size_t)maxTakes, -1);
    slotTake.assign ((size_t)maxTakes, -1);
    dealOrder.assign ((size_t)maxTakes, -1);
    pendingTakes.resize ((size_t)maxTakes);
    restartBuffers.resize ((size_t)maxTakes);
    restartBufferInUse.assign ((size_t)maxTakes, 0);
}

//==============================================================================
void TakeStore::prepare (int channels, int maxTakeFrames)
{
    // Not the readers' lock: a save holds that while it writes, and activation must never wait for the
    // disk. Sizing the spare is serialised with clear() and with its return by `takesLock`.
    const juce::SpinLock::ScopedLockType sl (takesLock);
    takeBufferChannels = channels;
    takeBufferFrames = maxTakeFrames;
    if (spare.free.load() && spare.lentTo < 0)
        sizeSpare (spare);
}

void TakeStore::setGridSize (int newRows, int newColumns)
{
    const std::lock_guard<std::mutex> readers (readersLock);
    const juce::SpinLock::ScopedLockType sl (takesLock);
    rows = GridLimits::clampRows (newRows, shape);
    columns = GridLimits::clampColumns (newColumns, shape);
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
    std::vector<juce::AudioBuffer<float>> gone; // freed after the lock
    gone.reserve ((size_t)maxTakes);
    {
        const juce::SpinLock::ScopedLockType sl (takesLock);
        const int shown = takeCount.load();
        for (int k = 0; k < shown; ++k)
        {
            const int record = shownRecords[(size_t)k];
            if (spare.lentTo == record)
                returnSpare (record);
            else
                gone.push_back (std::move (takes[(size_t)record].audio));
            takes[(size_t)record] = Take();
            pushFreeRecord (record);
        }
        takeCount = 0;
        if (shown > 0)
            ++shownTakesChanges;
        std::fill (slotTake.begin(), slotTake.end(), -1);
        std::fill (takeOnsetFrame.begin(), takeOnsetFrame.end(), -1);
        nextTakeSequence = 0;
        ++clearGeneration;
        full = false;
        droppedTakes = 0;
        lateTakes = 0;
    }
    deleted.clear();
}

bool TakeStore::deleteTake (int sequence)
{
    const std::lock_guard<std::mutex> readers (readersLock);
    for (;;)
    {
        // The take leaves with its audio, so it must not be the spare's: moved first, and once more should
        // the audio thread have shown it from the spare since.
        moveShownTakesLocked();
        const juce::SpinLock::ScopedLockType sl (takesLock);
        const int k = findShown (sequence);
        if (k < 0)
            return false;
        const int record = shownRecords[(size_t)k];
        if (spare.lentTo == record)
            continue;

        const int count = takeCount.load();
        for (int i = k; i + 1 < count; ++i)
            shownRecords[(size_t)i] = shownRecords[(size_t)(i + 1)];
        takeCount = count - 1;
        ++shownTakesChanges;
        dealSlots();
        setFullFromSlots();

        // Growing the undo list allocates, here on the message side; the audio thread never waits on it.
        DeletedTake gone;
        gone.take = std::move (takes[(size_t)record]);
        gone.onsetFrame = takeOnsetFrame[(size_t)record];
        deleted.push_back (std::move (gone));
        takes[(size_t)record] = Take();
        takeOnsetFrame[(size_t)record] = -1;
        pushFreeRecord (record);
        return true;
    }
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
        auto& back = deleted.back();
        if (showInFreeRecord (back.take, back.onsetFrame) < 0)
            return false;
    }
    deleted.pop_back();
    return true;
}

int TakeStore::moveShownTakes (bool waitForReaders)
{
    if (!spareLentOut.load())
        return 0;
    std::unique_lock<std::mutex> readers (readersLock, std::defer_lock);
    if (waitForReaders)
        readers.lock();
    else if (!readers.try_lock())
        return 0;
    return moveShownTakesLocked();
}

int TakeStore::moveShownTakesLocked()
{
    if (!spareLentOut.load())
        return 0;
    int record;
    {
        const juce::SpinLock::ScopedLockType sl (takesLock);
        record = spare.lentTo;
    }
    if (record < 0)
        return 0;

    // Shown audio is never written, and whatever could take the record away waits on the readers' lock,
    // which is held here: the copy needs no other lock, and the allocation happens outside the spin lock.
    const auto& shownAudio = takes[(size_t)record].audio;
    juce::AudioBuffer<float> own (shownAudio.getNumChannels(), shownAudio.getNumSamples());
    for (int c = 0; c < own.getNumChannels(); ++c)
        own.copyFrom (c, 0, shownAudio, c, 0, own.getNumSamples());

    const juce::SpinLock::ScopedLockType sl (takesLock);
    returnSpare (record);
    std::swap (takes[(size_t)record].audio, own); // `own` gets the empty buffer the spare held meanwhile
    return 1;
}

int TakeStore::getSlotSequence (int row, int column)
{
    if (!inShape (row, column))
        return -1;
    const juce::SpinLock::ScopedLockType sl (takesLock);
    const int record = slotTake[(size_t)slotOf (row, column)];
    return record >= 0 ? takes[(size_t)record].sequence : -1;
}

std::vector<Take> TakeStore::listShownTakes()
{
    std::vector<Take> list;
    list.reserve ((size_t)maxTakes);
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
        if (takeCount.load() >= maxTakes)
            break;
        const juce::SpinLock::ScopedLockType sl (takesLock);
        take.sequence = nextTakeSequence++;
        take.id = nextTakeId++;
        // The record's empty buffer goes with `take` and is freed with the list, outside the lock.
        if (showInFreeRecord (take, -1) < 0)
            break;
    }
}

int TakeStore::showInFreeRecord (Take& take, juce::int64 onsetFrame) noexcept
{
    const int record = popFreeRecord();
    if (record < 0)
        return -1;
    std::swap (takes[(size_t)record], take);
    takeOnsetFrame[(size_t)record] = onsetFrame;

    const int count = takeCount.load();
    shownRecords[(size_t)count] = record;
    takeCount = count + 1;
    ++shownTakesChanges;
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
    counts.lateTakes = lateTakes.load();
    return counts;
}

int TakeStore::shownTakeIndex (int row, int column)
{
    if (!inShape (row, column))
        return -1;
    const juce::SpinLock::ScopedLockType sl (takesLock);
    return slotTake[(size_t)slotOf (row, column)];
}

TakeStore::SlotSummary TakeStore::getSlotSummary (int row, int column)
{
    SlotSummary summary;
    if (!inShape (row, column))
        return summary;

    const juce::SpinLock::ScopedLockType sl (takesLock);
    const int index = slotTake[(size_t)slotOf (row, column)];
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
    g.slotTake.fill (-1);
    const juce::SpinLock::ScopedLockType sl (takesLock);
    g.rows = rows.load();
    g.columns = columns.load();
    g.takeCount = takeCount.load();
    g.full = full.load();
    g.listening = listening.load();
    // Records are told apart by their place among the shown takes, which a check of the grid can bound.
    for (int s = 0; s < maxTakes; ++s)
    {
        const int record = slotTake[(size_t)s];
        if (record < 0)
            continue;
        g.slotTake[(size_t)s] = maxTakes; // a record that is not shown: out of bounds
        for (int k = 0; k < g.takeCount; ++k)
            if (shownRecords[(size_t)k] == record)
                g.slotTake[(size_t)s] = k;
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

    if (takeCount.load() + numPendingTakes >= maxTakes)
    {
        // Unreachable while recordings only start below the capacity; kept so that a full store can never
        // be overrun.
        droppedTakes.fetch_add (1);
        listening = false;
        if (numPendingTakes == 0)
            full = true;
        return;
    }
    if (channels > takeBufferChannels.load() || cut.count > takeBufferFrames.load())
        return; // only after a device change that prepare() has not caught up with yet

    auto& pending = pendingTakes[(size_t)numPendingTakes++];
    pending.hasSpare = false;
    pending.ownBuffer = -1;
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
    {
        auto& p = pendingTakes[(size_t)i];
        if (p.generation == generation)
        {
            pendingTakes[(size_t)kept++] = p;
            continue;
        }
        if (p.hasSpare)
            spare.free.store (true, std::memory_order_release);
        if (p.ownBuffer >= 0)
            restartBufferInUse[(size_t)p.ownBuffer] = 0;
    }
    numPendingTakes = kept;
    noteUnpublishedTakes (generation);
    return generation;
}

bool TakeStore::claimSpare (int pendingIndex) noexcept
{
    auto& p = pendingTakes[(size_t)pendingIndex];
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

void TakeStore::measurePending (const CaptureRing& ring, int budget) noexcept
{
    for (int i = 0; i < numPendingTakes && budget > 0; ++i)
    {
        auto& pending = pendingTakes[(size_t)i];
        if (pending.job.isDone())
            continue;
        // Oldest first: a take waiting for the spare holds back those after it, so they are shown in order.
        if (!claimSpare (i))
            break;
        budget = TakeFinisher::measure (ring, pending.job, pendingAudio (pending), budget);
    }
}

void TakeStore::keepPendingBefore (const CaptureRing& ring, juce::int64 reach) noexcept
{
    int i = 0;
    while (i < numPendingTakes)
    {
        auto& pending = pendingTakes[(size_t)i];
        if (pending.job.isDone() || reach <= pending.job.cut.from + ring.getCapacity())
        {
            ++i;
            continue;
        }
        if (claimSpare (i))
        {
            TakeFinisher::measure (ring, pending.job, pendingAudio (pending),
                                   std::numeric_limits<int>::max());
            ++i;
            continue;
        }
        // The spare has not come back in time: the ring is about to overwrite this take, so it is refused
        // rather than copied damaged. Listening is left as it was.
        lateTakes.fetch_add (1);
        removePending (i, 1);
        noteUnpublishedTakes (clearGeneration.load());
    }
}

void TakeStore::removePending (int first, int count) noexcept
{
    for (int i = first + count; i < numPendingTakes; ++i)
        pendingTakes[(size_t)(i - count)] = pendingTakes[(size_t)i];
    numPendingTakes -= count;
}

void TakeStore::finishPendingNow (const CaptureRing& ring)
{
    juce::ScopedNoDenormals noDenormals; // the same arithmetic as on the audio thread
    dropStalePending();
    for (int i = 0; i < numPendingTakes; ++i)
    {
        auto& p = pendingTakes[(size_t)i];
        if (p.job.isDone() || claimSpare (i))
            continue;
        // The spare is out and the ring is about to be made again: this take gets a buffer of its own.
        for (int b = 0; b < maxTakes; ++b)
            if (!restartBufferInUse[(size_t)b])
            {
                restartBufferInUse[(size_t)b] = 1;
                restartBuffers[(size_t)b].setSize (p.job.channels, p.job.cut.count);
                p.ownBuffer = b;
                break;
            }
    }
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
        auto& p = pendingTakes[(size_t)done];
        if (p.generation != generation)
        {
            // A take of a store cleared since it ended.
            if (p.hasSpare)
                spare.free.store (true, std::memory_order_release);
            if (p.ownBuffer >= 0)
                restartBufferInUse[(size_t)p.ownBuffer] = 0;
            continue;
        }
        if (!p.job.isDone())
            break;
        const int record = popFreeRecord();
        if (record < 0)
            break; // cannot happen while pending and shown takes together stay within the store

        auto& take = takes[(size_t)record];
        // The record's buffer is empty: swapping moves no samples and allocates nothing.
        std::swap (take.audio, pendingAudio (p));
        if (p.ownBuffer >= 0)
            restartBufferInUse[(size_t)p.ownBuffer] = 0;
        else
        {
            spare.lentTo = record;
            spareLentOut = true;
        }
        take.peak = p.job.cut.peak;
        take.rms = p.job.rms();
        take.sampleRate = p.sampleRate;
        take.sequence = nextTakeSequence++;
        take.id = nextTakeId++;
        takeOnsetFrame[(size_t)record] = p.onsetFrame;
        const int count = takeCount.load();
        shownRecords[(size_t)count] = record;
        takeCount = count + 1;
        ++shownTakesChanges;
    }
    removePending (0, done);
    noteUnpublishedTakes (generation);

    dealSlots();
    setFullFromSlots();
    takesLock.exit();
}

void TakeStore::settlePending (const CaptureRing& ring)
{
    juce::ScopedNoDenormals noDenormals; // the same arithmetic as on the audio thread
    dropStalePending();
    for (int last = -1; numPendingTakes > 0 && numPendingTakes != last;)
    {
        last = numPendingTakes;
        moveShownTakes (true);
        measurePending (ring, std::numeric_limits<int>::max());
        publishPending();
    }
    moveShownTakes (true);
}

//==============================================================================
void TakeStore::dealSlots() noexcept
{
    std::fill (slotTake.begin(), slotTake.end(), -1);
    const int n = takeCount.load();
    if (n <= 0)
        return;

    // Insertion sort by loudness, earlier takes first among equals: stable, allocation-free, and at most
    // a grid's worth of entries.
    for (int i = 0; i < n; ++i)
    {
        const int record = shownRecords[(size_t)i];
        const float score = loudnessScore (takes[(size_t)record]);
        const int sequence = takes[(size_t)record].sequence;
        int k = i;
        while (k > 0)
        {
            const auto& other = takes[(size_t)dealOrder[(size_t)(k - 1)]];
            const float otherScore = loudnessScore (other);
            if (otherScore < score || (otherScore == score && other.sequence <= sequence))
                break;
            dealOrder[(size_t)k] = dealOrder[(size_t)(k - 1)];
            --k;
        }
        dealOrder[(size_t)k] = record;
    }

    // Quietest first, layer by layer: a layer's variants are filled before the next layer starts.
    const int cols = columns.load();
    const int shown = std::min (rows.load() * cols, n);
    for (int i = 0; i < shown; ++i)
        slotTake[(size_t)slotOf (i / cols, i % cols)] = dealOrder[(size_t)i];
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

void TakeStore::sizeSpare (Spare& s)
{
    const int channels = takeBufferChannels.load();
    const int frames = takeBufferFrames.load();
    if (s.capacityChannels >= channels && s.capacityFrames >= frames)
        return;
    s.audio.setSize (channels, frames);
    // Touched now, so that the audio thread never meets a page the system has not given it yet. Written
    // through the channel pointers rather than with clear(): a buffer marked clear would zero itself again
    // each time the audio thread sets it to a take's length.
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::clear (s.audio.getWritePointer (c), frames);
    s.capacityChannels = channels;
    s.capacityFrames = frames;
}

void TakeStore::returnSpare (int record) noexcept
{
    // The record's buffer is the spare's; the spare holds the record's empty one.
    std::swap (takes[(size_t)record].audio, spare.audio);
    spare.lentTo = -1;
    spareLentOut = false;
    // A device change while it was out may want it larger (allocated here, on the message side).
    sizeSpare (spare);
    spare.free.store (true, std::memory_order_release);
}

int TakeStore::popFreeRecord() noexcept
{
    return numFreeRecords > 0 ? freeRecords[(size_t)--numFreeRecords] : -1;
}

void TakeStore::pushFreeRecord (int record) noexcept
{
    freeRecords[(size_t)numFreeRecords++] = record;
}

void TakeStore::noteUnpublishedTakes (int generation) noexcept
{
    unpublishedTakes = ((juce::uint64) (juce::uint32)generation << 32) | (juce::uint32)numPendingTakes;
}
