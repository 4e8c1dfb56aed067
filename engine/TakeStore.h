#pragma once

#include "GridLimits.h"
#include "PendingTakes.h"
#include "Take.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

// The takes and the grid they are dealt into, quietest first, layer by layer.
//
// How it stays real-time safe while holding only what the takes need:
// * The audio thread copies a finished take into a spare buffer, sized for the longest take of the
//   current device and touched up front (prepare()), and shows it from there. Each shown take moves into
//   a buffer of its own length later, off the audio thread (moveShownTakes(), from a worker or between
//   blocks), which hands the spare back. So memory is the capture ring, one spare and the takes themselves,
//   whatever the grid's size.
// * A take that ends while the spare is still out is held in the capture ring, which keeps it for seconds
//   (two take lengths), and copied once the spare is back, at the same pace as any other (CopyPace). If
//   the spare comes back too late for that pace to finish it before the ring overwrites it, the take is
//   refused and counted (getCounts().lateTakes): a late mover costs takes, never their audio, and never a
//   longer block.
// * A take that has ended is first pending: counted for the grid at once (listening stops, the grid counts
//   as full) but not shown. The audio thread copies and measures it a share of each block
//   (measurePending), then publishes it.
// * Publishing (giving it an entry, re-dealing the slots, setting `full`) needs `takesLock`, a spin lock.
//   The message side takes it for a handful of reads and writes; the audio thread only ever *tries* it.
//   When the try fails the take stays pending and is published on a later block. So that this delay never
//   changes which takes are kept, the store counts pending takes itself: the grid is full exactly when it
//   would be had every take been published at once. Entries change hands only under that lock.
// * Take audio that is shown is never written again until clear(); clear() and deletes are serialised with
//   the readers (readShownTake, forEachShownTake, copyShownTake) by `readersLock`, so readers copy or
//   write audio outside `takesLock` and never hold up a commit. prepare() does not take that lock, so a
//   host (re)activating the plug-in never waits for a save to reach the disk.
// * Moving the spare's take never waits for a reader either: a reader first moves out of the spare any
//   take it will read (under `moveLock`, for the length of one copy), and a move only ever changes the
//   take the spare holds, which is then a newer one. So a save that takes as long as the disk does still
//   leaves the spare free for the takes recorded meanwhile.
class TakeStore
{
public:
    // The store stops listening through `listeningFlag` when the grid fills. It holds up to
    // `shape.maxTakes()` takes.
    explicit TakeStore (std::atomic<bool>& listeningFlag, GridLimits::Shape shape = GridLimits::window);

    //==============================================================================
    // Message side.

    // Sizes the spare buffer for takes of up to `maxTakeFrames` frames of `channels` channels, unless a
    // take still uses it (it is sized when it comes back). The audio thread must not run meanwhile.
    void prepare (int channels, int maxTakeFrames);

    GridLimits::Shape getShape() const noexcept { return shape; }
    int getMaxTakes() const noexcept { return maxTakes; }
    void setGridSize (int layers, int variants);
    int getLayers() const noexcept { return layers.load(); }
    int getVariants() const noexcept { return variants.load(); }
    int getCapacity() const noexcept { return layers.load() * variants.load(); }

    // Arms listening unless the grid is full; returns whether it is armed. Under the lock that also
    // guards `full`, so that listening can never be armed on a grid that a commit is filling.
    bool armListening (bool on);

    // Drops every take, shown or pending, and the counts of refused takes; deleted takes can no longer
    // be brought back.
    void clear();

    // Removes the shown take with this `sequence` from the grid, which is dealt again as if it had never
    // been recorded: its place is free for the next take. It is kept to be brought back. Returns whether
    // there was such a take.
    bool deleteTake (int sequence);

    // Brings back the take deleted last (of those deleted since the last clear) and deals it in again,
    // unless the grid has no free place for it. Returns whether it came back.
    bool restoreDeletedTake();
    int getDeletedTakeCount() const noexcept { return (int)deleted.size(); }

    // Moves every shown take that still sits in the spare into a buffer of its own length, and hands the
    // spare back to the audio thread. Never waits for readers (a save in progress); waits for another move,
    // a clear or a delete only when asked to: a worker would rather come back later. Returns how many were
    // moved.
    int moveShownTakes (bool waitForOtherMoves = false);
    // Whether a shown take holds the spare.
    bool hasTakeToMove() const noexcept { return pending.isSpareLentOut(); }

    // The sequence of the take dealt to (layer, variant), or -1.
    int getSlotSequence (int layer, int variant);

    // The shown takes without their audio, in arrival order.
    std::vector<Take> listShownTakes();
    // Moves on whenever the shown takes change (one shown, deleted or brought back; all cleared or
    // replaced), never otherwise: whoever follows them compares this instead of their lists.
    juce::uint32 getShownTakesChanges() const noexcept { return shownTakesChanges.load(); }
    // Copies the audio of the shown take `id`; false when it is not shown (any more).
    bool copyShownTake (juce::uint64 id, juce::AudioBuffer<float>& audio);
    // Replaces every take by these, dealt by their loudness and sequence as if they had just been
    // recorded in that order (at most getMaxTakes()). Takes still on their way are dropped, as by clear().
    void replaceTakes (std::vector<Take>&& newTakes);

    struct Counts
    {
        int takeCount = 0, filledSlots = 0, droppedTakes = 0;
        int lateTakes = 0; // refused because the spare was not back before the ring overwrote them
        bool full = false; // a pending take already counts
    };
    Counts getCounts();

    // Runs `fn (const Take&)` on the take dealt to (layer, variant), if any, while its audio cannot change.
    template<typename Fn>
    bool readShownTake (int layer, int variant, Fn&& fn)
    {
        if (!inShape (layer, variant))
            return false;
        const std::lock_guard<std::mutex> readers (readersLock);
        int index = -1;
        pickOutsideSpare (
            [&] (int lent)
            {
                index = slotTake[(size_t)slotOf (layer, variant)];
                return index < 0 || index != lent;
            });
        if (index < 0)
            return false;
        fn (takes[(size_t)index]);
        return true;
    }

    // A take dealt into the grid, at its place.
    struct ShownTake
    {
        int layer = 0, variant = 0;
        const Take* take = nullptr;
    };

    // Every take dealt into the current grid, layer by layer, given at once as
    // `fn (const std::vector<ShownTake>&)`, so that they can be read together (say by several threads)
    // while their audio cannot change. Returns how many.
    template<typename Fn>
    int withShownTakes (Fn&& fn)
    {
        const std::lock_guard<std::mutex> readers (readersLock);
        std::vector<int> indexes (slotTake.size());
        int numLayers = 0, numVariants = 0;
        pickOutsideSpare (
            [&] (int lent)
            {
                numLayers = layers.load();
                numVariants = variants.load();
                std::copy (slotTake.begin(), slotTake.end(), indexes.begin());
                return lent < 0 || std::find (indexes.begin(), indexes.end(), lent) == indexes.end();
            });
        std::vector<ShownTake> shown;
        for (int layer = 0; layer < numLayers; ++layer)
            for (int variant = 0; variant < numVariants; ++variant)
                if (const int index = indexes[(size_t)slotOf (layer, variant)]; index >= 0)
                    shown.push_back ({layer, variant, &takes[(size_t)index]});
        fn (std::as_const (shown));
        return (int)shown.size();
    }

    // Every take dealt into the current grid, layer by layer, as `fn (layer, variant, const Take&)`, while
    // their audio cannot change. Returns how many.
    template<typename Fn>
    int forEachShownTake (Fn&& fn)
    {
        return withShownTakes (
            [&fn] (const std::vector<ShownTake>& shown)
            {
                for (const auto& s : shown)
                    fn (s.layer, s.variant, *s.take);
            });
    }

    struct SlotSummary
    {
        bool hasTake = false;
        float peak = 0.0f, rms = 0.0f;
        double sampleRate = 0.0;
        int numSamples = 0;
        juce::int64 onsetFrame = -1;
    };
    SlotSummary getSlotSummary (int layer, int variant);

    GridSnapshot getGridSnapshot();

    // Takes that have ended but are not shown yet (held, being copied and measured, or waiting for the
    // lock).
    int getUnpublishedTakeCount() const noexcept;

    //==============================================================================
    // Audio thread.

    // Whether another take could still be stored, counting pending ones.
    bool wouldBeFull() const noexcept;

    // A recording the finisher has decided to keep: from now on it counts for the grid. Its input frame
    // `onsetFrame` is kept for reports.
    void addPending (const TakeFinisher::Cut& cut, int channels, juce::int64 onsetFrame,
                     double sampleRate) noexcept;

    // Takes of a store emptied by clear() since they ended belong to nobody any more. Returns the store
    // generation it kept.
    int dropStalePending() noexcept;

    // Copies and measures pending takes out of `ring`, up to `budget` samples, oldest first, as long as the
    // spare is there for them.
    void measurePending (const CaptureRing& ring, int budget) noexcept;

    using CopyPace = PendingTakes::CopyPace;

    // Refuses every pending take that the ring would overwrite before it is copied: one still waiting for
    // the spare as soon as `pace` could no longer copy it (and those ahead of it) in time, one being copied
    // only if the ring reaches its first frame before position `reach` (which the pace makes impossible).
    // Copies nothing itself: all copying is measurePending's, within its budget per block.
    void keepPendingBefore (const CaptureRing& ring, juce::int64 reach, const CopyPace& pace) noexcept;

    // Finishes every pending take now, before the ring is made again (a device restart). Not real-time:
    // a take that would wait for the spare gets a buffer of its own.
    void finishPendingNow (const CaptureRing& ring);

    // Shows finished takes, oldest first, when the lock can be had at once.
    void publishPending() noexcept;

    //==============================================================================
    // For a caller that runs the audio side itself and has no other thread (autosample): between two
    // blocks, copies, measures, shows and moves every pending take, so that what becomes of a take does
    // not depend on the block size.
    void settlePending (const CaptureRing& ring);

private:
    int slotOf (int layer, int variant) const noexcept
    {
        return GridLimits::slotIndex (layer, variant, shape);
    }
    bool inShape (int layer, int variant) const noexcept
    {
        return layer >= 0 && variant >= 0 && layer < shape.maxLayers && variant < shape.maxVariants;
    }
    int shownTakeIndex (int layer, int variant);
    void dealSlots() noexcept;
    int countFilledSlots() const noexcept;
    void setFullFromSlots() noexcept;
    int popFreeEntry() noexcept; // under takesLock
    void pushFreeEntry (int entry) noexcept;
    int moveShownTakesLocked(); // under moveLock

    // Under readersLock: runs `pick (entry the spare is lent to, or -1)` under takesLock until it returns
    // true (it picked no take that sits in the spare), moving the spare's take out before each try. A move
    // never waits for readers, so the takes a reader reads must be ones no move will change.
    template<typename Pick>
    void pickOutsideSpare (Pick&& pick)
    {
        const std::lock_guard<std::mutex> moving (moveLock);
        for (;;)
        {
            moveShownTakesLocked();
            const juce::SpinLock::ScopedLockType sl (takesLock);
            if (pick (pending.spareLentTo()))
                return;
        }
    }
    int findShown (int sequence) const noexcept; // under takesLock
    // Under takesLock: moves `take` into a free entry and deals it in; `take` gets the entry's old
    // (empty) buffer. Returns the entry, or -1 when none is free.
    int showInFreeEntry (Take& take, juce::int64 onsetFrame) noexcept;

    const GridLimits::Shape shape;
    const int maxTakes;

    std::atomic<bool>& listening;
    std::atomic<bool> full{false};
    std::atomic<int> layers{GridLimits::defaultLayers};
    std::atomic<int> variants{GridLimits::defaultVariants};
    std::atomic<int> droppedTakes{0};

    // Guards the visible part of the store: `takeCount`, `shownEntries`, the free entries, the metadata of
    // shown takes, `slotTake`, `nextTakeSequence`, `full`, `clearGeneration` changes, the spare's lending
    // and the sizing of its buffer.
    juce::SpinLock takesLock;
    std::vector<Take> takes;       // the pool, an entry per take it can hold; a free one has an empty buffer
    std::vector<int> shownEntries; // the first `takeCount` are shown, in arrival order
    std::vector<int> freeEntries;  // the first `numFreeEntries` are free
    int numFreeEntries = 0;
    std::vector<juce::int64> takeOnsetFrame;
    std::vector<int> slotTake;  // entry dealt to each slot, or -1
    std::vector<int> dealOrder; // scratch for dealSlots, so that dealing never allocates
    std::atomic<int> takeCount{0};
    int nextTakeSequence = 0;
    juce::uint64 nextTakeId = 1;
    std::atomic<int> clearGeneration{0};
    std::atomic<juce::uint32> shownTakesChanges{0}; // moved on under takesLock

    // Serialises clear(), deletes and undo with the readers of shown take audio; held by a save for all
    // of its writes.
    std::mutex readersLock;
    // Serialises moves of the spare's take with each other and with what frees entries (clear, deletes);
    // held for one copy at most, never for a write to disk. Taken after readersLock, before takesLock.
    std::mutex moveLock;

    // Takes deleted since the last clear, newest last; message side only, under `readersLock`.
    struct DeletedTake
    {
        Take take;
        juce::int64 onsetFrame = -1;
    };
    std::vector<DeletedTake> deleted;

    // Takes that ended but are not in the visible store yet, and the spare they are copied into. Audio
    // thread only, except while it is known not to run (prepare) and for the spare's lending, under
    // `takesLock`.
    PendingTakes pending;

    // Lets the tests hold the store's lock, to play the other side of a hand-over.
    friend struct ProcessorTestAccess;
    friend struct TakeStoreTestAccess;

    JUCE_DECLARE_NON_COPYABLE (TakeStore)
};
