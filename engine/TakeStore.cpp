#include "TakeStore.h"

#include "TakeDealing.h"

#include <algorithm>
#include <limits>

TakeStore::TakeStore (std::atomic<bool>& listeningFlag, GridLimits::Shape gridShape)
    : shape (gridShape)
    , maxTakes (gridShape.maxTakes())
    , listening (listeningFlag)
    , pending (gridShape.maxTakes())
{
    // Everything the audio thread touches is made here, at its largest, so that it never allocates.
    takes.resize ((size_t)maxTakes);
    shownEntries.assign ((size_t)maxTakes, -1);
    freeEntries.resize ((size_t)maxTakes);
    for (int r = 0; r < maxTakes; ++r)
        freeEntries[(size_t)r] = maxTakes - 1 - r; // the lowest entry is handed out first
    numFreeEntries = maxTakes;
    takeOnsetFrame.assign ((size_t)maxTakes, -1);
    slotTake.assign ((size_t)maxTakes, -1);
    dealOrder.assign ((size_t)maxTakes, -1);
}

//==============================================================================
void TakeStore::prepare (int channels, int maxTakeFrames)
{
    // Not the readers' lock: a save holds that while it writes, and activation must never wait for the
    // disk. Sizing the spare is serialised with clear() and with its return by `takesLock`.
    const juce::SpinLock::ScopedLockType sl (takesLock);
    pending.setTakeSize (channels, maxTakeFrames);
}

void TakeStore::setGridSize (int newLayers, int newVariants)
{
    const std::lock_guard<std::mutex> readers (readersLock);
    const juce::SpinLock::ScopedLockType sl (takesLock);
    layers = GridLimits::clampLayers (newLayers, shape);
    variants = GridLimits::clampVariants (newVariants, shape);
    dealSlots();
    setFullFromSlots();
}

bool TakeStore::armListening (bool on)
{
    const juce::SpinLock::ScopedLockType sl (takesLock);
    const bool nowListening =
        on && !full.load() && takeCount.load() + getUnpublishedTakeCount() < layers.load() * variants.load();
    listening = nowListening;
    return nowListening;
}

void TakeStore::clear()
{
    const std::lock_guard<std::mutex> readers (readersLock);
    const std::lock_guard<std::mutex> moving (moveLock); // a move copies from the spare's entry
    std::vector<juce::AudioBuffer<float>> gone;          // freed after the lock
    gone.reserve ((size_t)maxTakes);
    {
        const juce::SpinLock::ScopedLockType sl (takesLock);
        const int shown = takeCount.load();
        for (int k = 0; k < shown; ++k)
        {
            const int entry = shownEntries[(size_t)k];
            if (pending.spareLentTo() == entry)
                pending.takeSpareBack (takes[(size_t)entry].audio);
            else
                gone.push_back (std::move (takes[(size_t)entry].audio));
            takes[(size_t)entry] = Take();
            pushFreeEntry (entry);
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
        pending.resetLateCount();
    }
    deleted.clear();
}

bool TakeStore::deleteTake (int sequence)
{
    const std::lock_guard<std::mutex> readers (readersLock);
    const std::lock_guard<std::mutex> moving (moveLock);
    for (;;)
    {
        // The take leaves with its audio, so it must not be the spare's: moved first, and once more should
        // the audio thread have shown it from the spare since.
        moveShownTakesLocked();
        const juce::SpinLock::ScopedLockType sl (takesLock);
        const int k = findShown (sequence);
        if (k < 0)
            return false;
        const int entry = shownEntries[(size_t)k];
        if (pending.spareLentTo() == entry)
            continue;

        const int count = takeCount.load();
        for (int i = k; i + 1 < count; ++i)
            shownEntries[(size_t)i] = shownEntries[(size_t)(i + 1)];
        takeCount = count - 1;
        ++shownTakesChanges;
        dealSlots();
        setFullFromSlots();

        // Growing the undo list allocates, here on the message side; the audio thread never waits on it.
        DeletedTake gone;
        gone.take = std::move (takes[(size_t)entry]);
        gone.onsetFrame = takeOnsetFrame[(size_t)entry];
        deleted.push_back (std::move (gone));
        takes[(size_t)entry] = Take();
        takeOnsetFrame[(size_t)entry] = -1;
        pushFreeEntry (entry);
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
        if (full.load() || takeCount.load() + getUnpublishedTakeCount() >= layers.load() * variants.load())
            return false;
        auto& back = deleted.back();
        if (showInFreeEntry (back.take, back.onsetFrame) < 0)
            return false;
    }
    deleted.pop_back();
    return true;
}

int TakeStore::moveShownTakes (bool waitForOtherMoves)
{
    if (!pending.isSpareLentOut())
        return 0;
    std::unique_lock<std::mutex> moving (moveLock, std::defer_lock);
    if (waitForOtherMoves)
        moving.lock();
    else if (!moving.try_lock())
        return 0;
    return moveShownTakesLocked();
}

int TakeStore::moveShownTakesLocked()
{
    if (!pending.isSpareLentOut())
        return 0;
    int entry;
    {
        const juce::SpinLock::ScopedLockType sl (takesLock);
        entry = pending.spareLentTo();
    }
    if (entry < 0)
        return 0;

    // Shown audio is never written, whatever could take the entry away (clear, delete) waits on the move
    // lock, which is held here, and no reader reads the spare's entry: the copy needs no other lock, and
    // the allocation happens outside the spin lock.
    const auto& shownAudio = takes[(size_t)entry].audio;
    juce::AudioBuffer<float> own (shownAudio.getNumChannels(), shownAudio.getNumSamples());
    for (int c = 0; c < own.getNumChannels(); ++c)
        own.copyFrom (c, 0, shownAudio, c, 0, own.getNumSamples());

    const juce::SpinLock::ScopedLockType sl (takesLock);
    pending.takeSpareBack (takes[(size_t)entry].audio);
    std::swap (takes[(size_t)entry].audio, own); // `own` gets the empty buffer the spare held meanwhile
    return 1;
}

int TakeStore::getSlotSequence (int layer, int variant)
{
    if (!inShape (layer, variant))
        return -1;
    const juce::SpinLock::ScopedLockType sl (takesLock);
    const int entry = slotTake[(size_t)slotOf (layer, variant)];
    return entry >= 0 ? takes[(size_t)entry].sequence : -1;
}

std::vector<Take> TakeStore::listShownTakes()
{
    std::vector<Take> list;
    list.reserve ((size_t)maxTakes);
    const juce::SpinLock::ScopedLockType sl (takesLock);
    for (int k = 0; k < takeCount.load(); ++k)
    {
        const auto& take = takes[(size_t)shownEntries[(size_t)k]];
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
    int entry = -1;
    pickOutsideSpare (
        [&] (int lent)
        {
            entry = -1;
            for (int k = 0; k < takeCount.load() && entry < 0; ++k)
                if (takes[(size_t)shownEntries[(size_t)k]].id == id)
                    entry = shownEntries[(size_t)k];
            return entry < 0 || entry != lent;
        });
    if (entry < 0)
        return false;
    audio.makeCopyOf (takes[(size_t)entry].audio);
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
        // The entry's empty buffer goes with `take` and is freed with the list, outside the lock.
        if (showInFreeEntry (take, -1) < 0)
            break;
    }
}

int TakeStore::showInFreeEntry (Take& take, juce::int64 onsetFrame) noexcept
{
    const int entry = popFreeEntry();
    if (entry < 0)
        return -1;
    std::swap (takes[(size_t)entry], take);
    takeOnsetFrame[(size_t)entry] = onsetFrame;

    const int count = takeCount.load();
    shownEntries[(size_t)count] = entry;
    takeCount = count + 1;
    ++shownTakesChanges;
    dealSlots();
    setFullFromSlots();
    return entry;
}

int TakeStore::findShown (int sequence) const noexcept
{
    for (int k = 0; k < takeCount.load(); ++k)
        if (takes[(size_t)shownEntries[(size_t)k]].sequence == sequence)
            return k;
    return -1;
}

TakeStore::Counts TakeStore::getCounts()
{
    Counts counts;
    const juce::SpinLock::ScopedLockType sl (takesLock);
    counts.takeCount = takeCount.load();
    counts.filledSlots = countFilledSlots();
    counts.full =
        full.load() || counts.takeCount + getUnpublishedTakeCount() >= layers.load() * variants.load();
    counts.droppedTakes = droppedTakes.load();
    counts.lateTakes = pending.getLateCount();
    return counts;
}

int TakeStore::shownTakeIndex (int layer, int variant)
{
    if (!inShape (layer, variant))
        return -1;
    const juce::SpinLock::ScopedLockType sl (takesLock);
    return slotTake[(size_t)slotOf (layer, variant)];
}

TakeStore::SlotSummary TakeStore::getSlotSummary (int layer, int variant)
{
    SlotSummary summary;
    if (!inShape (layer, variant))
        return summary;

    const juce::SpinLock::ScopedLockType sl (takesLock);
    const int index = slotTake[(size_t)slotOf (layer, variant)];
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
    g.layers = layers.load();
    g.variants = variants.load();
    g.takeCount = takeCount.load();
    g.full = full.load();
    g.listening = listening.load();
    // Entries are told apart by their place among the shown takes, which a check of the grid can bound.
    for (int s = 0; s < maxTakes; ++s)
    {
        const int entry = slotTake[(size_t)s];
        if (entry < 0)
            continue;
        g.slotTake[(size_t)s] = maxTakes; // an entry that is not shown: out of bounds
        for (int k = 0; k < g.takeCount; ++k)
            if (shownEntries[(size_t)k] == entry)
                g.slotTake[(size_t)s] = k;
    }
    return g;
}

int TakeStore::getUnpublishedTakeCount() const noexcept
{
    return pending.countUnpublished (clearGeneration.load());
}

//==============================================================================
bool TakeStore::wouldBeFull() const noexcept
{
    return full.load() || takeCount.load() + pending.count() >= layers.load() * variants.load();
}

void TakeStore::addPending (const TakeFinisher::Cut& cut, int channels, juce::int64 onsetFrame,
                            double sampleRate) noexcept
{
    const int generation = dropStalePending();

    if (takeCount.load() + pending.count() >= maxTakes)
    {
        // Unreachable while recordings only start below the capacity; kept so that a full store can never
        // be overrun.
        droppedTakes.fetch_add (1);
        listening = false;
        if (pending.count() == 0)
            full = true;
        return;
    }
    if (!pending.fits (channels, cut.count))
        return; // only after a device change that prepare() has not caught up with yet

    pending.add (cut, channels, onsetFrame, sampleRate, generation);
    if (wouldBeFull())
        listening = false;
}

int TakeStore::dropStalePending() noexcept
{
    const int generation = clearGeneration.load();
    pending.dropStale (generation);
    return generation;
}

void TakeStore::measurePending (const CaptureRing& ring, int budget) noexcept
{
    pending.measure (ring, budget);
}

void TakeStore::keepPendingBefore (const CaptureRing& ring, juce::int64 reach, const CopyPace& pace) noexcept
{
    pending.keepBefore (ring, reach, pace, clearGeneration.load());
}

void TakeStore::finishPendingNow (const CaptureRing& ring)
{
    pending.finishNow (ring, clearGeneration.load());
}

void TakeStore::publishPending() noexcept
{
    if (pending.count() == 0 || !takesLock.tryEnter())
        return;

    // Takes are shown in the order they ended: one still being measured holds back those after it.
    pending.publish (clearGeneration.load(),
                     [this] (const PendingTakes::Take& p, juce::AudioBuffer<float>& audio)
                     {
                         const int entry = popFreeEntry();
                         if (entry < 0)
                             return -1; // cannot happen while pending and shown takes stay within the store

                         auto& take = takes[(size_t)entry];
                         // The entry's buffer is empty: swapping moves no samples and allocates nothing.
                         std::swap (take.audio, audio);
                         take.peak = p.job.cut.peak;
                         take.rms = p.job.rms();
                         take.sampleRate = p.sampleRate;
                         take.sequence = nextTakeSequence++;
                         take.id = nextTakeId++;
                         takeOnsetFrame[(size_t)entry] = p.onsetFrame;
                         const int count = takeCount.load();
                         shownEntries[(size_t)count] = entry;
                         takeCount = count + 1;
                         ++shownTakesChanges;
                         return entry;
                     });

    dealSlots();
    setFullFromSlots();
    takesLock.exit();
}

void TakeStore::settlePending (const CaptureRing& ring)
{
    juce::ScopedNoDenormals noDenormals; // the same arithmetic as on the audio thread
    dropStalePending();
    for (int last = -1; pending.count() > 0 && pending.count() != last;)
    {
        last = pending.count();
        moveShownTakes (true);
        measurePending (ring, std::numeric_limits<int>::max());
        publishPending();
    }
    moveShownTakes (true);
}

//==============================================================================
void TakeStore::dealSlots() noexcept
{
    TakeDealing::deal (takes, shownEntries.data(), takeCount.load(), layers.load(), variants.load(), shape,
                       dealOrder.data(), slotTake.data());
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
    const bool nowFull = countFilledSlots() >= layers.load() * variants.load();
    if (nowFull)
        listening = false;
    full = nowFull;
}

int TakeStore::popFreeEntry() noexcept
{
    return numFreeEntries > 0 ? freeEntries[(size_t)--numFreeEntries] : -1;
}

void TakeStore::pushFreeEntry (int entry) noexcept
{
    freeEntries[(size_t)numFreeEntries++] = entry;
}
