#pragma once

#include "GridLimits.h"
#include "TakeFinisher.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

// A recorded take, as the grid shows it and a save writes it.
struct Take
{
    juce::AudioBuffer<float> audio;
    float peak = 0.0f;
    float rms = 0.0f;
    double sampleRate = 0.0;
    int sequence = 0;    // order of arrival since the last clear, which breaks ties of loudness
    juce::uint64 id = 0; // never the same for two takes of one store, across clears
};

// The grid as one consistent picture, for checks of its invariants.
struct GridSnapshot
{
    int rows = 0, columns = 0, takeCount = 0;
    bool full = false, listening = false;
    // By GridLimits::slotIndex in the store's shape: the take's place among the shown ones, or -1.
    std::array<int, GridLimits::largestMaxTakes> slotTake{};
};

// The takes and the grid they are dealt into, quietest first, layer by layer.
//
// How it stays real-time safe while holding only what the takes need:
// * The audio thread copies a finished take into a spare buffer, sized for the longest take of the
//   current device and touched up front (prepare()), and shows it from there. Each shown take moves into
//   a buffer of its own length later, off the audio thread (moveShownTakes(), from a worker or between
//   blocks), which hands the spare back. So memory is the capture ring, one spare and the takes themselves,
//   whatever the grid's size.
// * A take that ends while the spare is still out is held in the capture ring, which keeps it for seconds
//   (two take lengths), and copied once the spare is back. If the ring would overwrite it first, the take
//   is refused and counted (getCounts().lateTakes): a late mover costs takes, never their audio.
// * A take that has ended is first pending: counted for the grid at once (listening stops, the grid counts
//   as full) but not shown. The audio thread copies and measures it a share of each block
//   (measurePending), then publishes it.
// * Publishing (giving it a record, re-dealing the slots, setting `full`) needs `takesLock`, a spin lock.
//   The message side takes it for a handful of reads and writes; the audio thread only ever *tries* it.
//   When the try fails the take stays pending and is published on a later block. So that this delay never
//   changes which takes are kept, the store counts pending takes itself: the grid is full exactly when it
//   would be had every take been published at once. Records change hands only under that lock.
// * Take audio that is shown is never written again until clear(); clear(), deletes and moves are
//   serialised with the readers (readShownTake, forEachShownTake) by `readersLock`, so readers copy or
//   write audio outside `takesLock` and never hold up a commit. prepare() does not take that lock, so a
//   host (re)activating the plug-in never waits for a save to reach the disk.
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
    void setGridSize (int rows, int columns);
    int getRows() const noexcept { return rows.load(); }
    int getColumns() const noexcept { return columns.load(); }
    int getCapacity() const noexcept { return rows.load() * columns.load(); }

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
    // spare back to the audio thread. Waits on the readers (a save in progress) only when asked to: a
    // worker would rather come back later. Returns how many were moved.
    int moveShownTakes (bool waitForReaders = false);
    // Whether a shown take holds the spare.
    bool hasTakeToMove() const noexcept { return spareLentOut.load(); }

    // The sequence of the take dealt to (row, column), or -1.
    int getSlotSequence (int row, int column);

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

    // Runs `fn (const Take&)` on the take dealt to (row, column), if any, while its audio cannot change.
    template<typename Fn>
    bool readShownTake (int row, int column, Fn&& fn)
    {
        const std::lock_guard<std::mutex> readers (readersLock);
        const int index = shownTakeIndex (row, column);
        if (index < 0)
            return false;
        fn (takes[(size_t)index]);
        return true;
    }

    // Every take dealt into the current grid, row by row, as `fn (row, column, const Take&)`, while their
    // audio cannot change. Returns how many.
    template<typename Fn>
    int forEachShownTake (Fn&& fn)
    {
        const std::lock_guard<std::mutex> readers (readersLock);
        std::vector<int> indexes (slotTake.size());
        int numRows, numColumns;
        {
            const juce::SpinLock::ScopedLockType sl (takesLock);
            numRows = rows.load();
            numColumns = columns.load();
            std::copy (slotTake.begin(), slotTake.end(), indexes.begin());
        }
        int count = 0;
        for (int row = 0; row < numRows; ++row)
            for (int column = 0; column < numColumns; ++column)
                if (const int index = indexes[(size_t)slotOf (row, column)]; index >= 0)
                {
                    fn (row, column, takes[(size_t)index]);
                    ++count;
                }
        return count;
    }

    struct SlotSummary
    {
        bool hasTake = false;
        float peak = 0.0f, rms = 0.0f;
        double sampleRate = 0.0;
        int numSamples = 0;
        juce::int64 onsetFrame = -1;
    };
    SlotSummary getSlotSummary (int row, int column);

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

    // Finishes at once any pending take whose first frame the ring will overwrite before position `reach`;
    // one that cannot have the spare by then is refused.
    void keepPendingBefore (const CaptureRing& ring, juce::int64 reach) noexcept;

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
    // The spare: written by the audio thread once it has claimed it, lent to the record that shows its
    // take, handed back by moveShownTakes().
    struct Spare
    {
        juce::AudioBuffer<float> audio;
        int capacityFrames = 0, capacityChannels = 0;
        int lentTo = -1;              // the record showing a take from it; under takesLock
        std::atomic<bool> free{true}; // the audio thread claims it by clearing this
    };

    int slotOf (int row, int column) const noexcept { return GridLimits::slotIndex (row, column, shape); }
    bool inShape (int row, int column) const noexcept
    {
        return row >= 0 && column >= 0 && row < shape.maxRows && column < shape.maxColumns;
    }
    int shownTakeIndex (int row, int column);
    void dealSlots() noexcept;
    int countFilledSlots() const noexcept;
    void setFullFromSlots() noexcept;
    void sizeSpare (Spare& spare); // caller makes sure the audio thread cannot use it
    void noteUnpublishedTakes (int generation) noexcept;
    bool claimSpare (int pendingIndex) noexcept;
    void returnSpare (int record) noexcept; // under takesLock: the record's take leaves the spare
    int popFreeRecord() noexcept;           // under takesLock
    void pushFreeRecord (int record) noexcept;
    int moveShownTakesLocked(); // under readersLock
    void removePending (int first, int count) noexcept;
    int findShown (int sequence) const noexcept; // under takesLock
    // Under takesLock: moves `take` into a free record and deals it in; `take` gets the record's old
    // (empty) buffer. Returns the record, or -1 when none is free.
    int showInFreeRecord (Take& take, juce::int64 onsetFrame) noexcept;

    static float loudnessScore (const Take& t) noexcept { return 0.72f * t.peak + 0.28f * t.rms; }

    const GridLimits::Shape shape;
    const int maxTakes;

    std::atomic<bool>& listening;
    std::atomic<bool> full{false};
    std::atomic<int> rows{GridLimits::defaultRows};
    std::atomic<int> columns{GridLimits::defaultColumns};
    std::atomic<int> droppedTakes{0};
    std::atomic<int> lateTakes{0};

    // Guards the visible part of the store: `takeCount`, `shownRecords`, the free records, the metadata of
    // shown takes, `slotTake`, `nextTakeSequence`, `full`, `clearGeneration` changes, the spare's lending
    // and the sizing of its buffer.
    juce::SpinLock takesLock;
    std::vector<Take> takes;       // records; a free one has an empty buffer
    std::vector<int> shownRecords; // the first `takeCount` are shown, in arrival order
    std::vector<int> freeRecords;  // the first `numFreeRecords` are free
    int numFreeRecords = 0;
    std::vector<juce::int64> takeOnsetFrame;
    std::vector<int> slotTake;  // record dealt to each slot, or -1
    std::vector<int> dealOrder; // scratch for dealSlots, so that dealing never allocates
    Spare spare;
    std::atomic<bool> spareLentOut{false};
    std::atomic<int> takeBufferFrames{0}; // what the spare should hold for the current device
    std::atomic<int> takeBufferChannels{2};
    std::atomic<int> takeCount{0};
    int nextTakeSequence = 0;
    juce::uint64 nextTakeId = 1;
    std::atomic<int> clearGeneration{0};
    std::atomic<juce::uint32> shownTakesChanges{0}; // moved on under takesLock

    // Serialises clear(), deletes and moves with the readers of shown take audio.
    std::mutex readersLock;

    // Takes deleted since the last clear, newest last; message side only, under `readersLock`.
    struct DeletedTake
    {
        Take take;
        juce::int64 onsetFrame = -1;
    };
    std::vector<DeletedTake> deleted;

    // Takes that ended but are not in the visible store yet, oldest first. Audio thread only, except
    // while it is known not to run (prepare). A take holds the spare from the moment it is copied (or a
    // buffer of its own, made by finishPendingNow) until it is shown.
    struct PendingTake
    {
        bool hasSpare = false;
        int ownBuffer = -1; // index into `restartBuffers`
        int generation = 0;
        juce::int64 onsetFrame = -1;
        double sampleRate = 0.0;
        TakeFinisher::Job job;
    };
    std::vector<PendingTake> pendingTakes;
    int numPendingTakes = 0;
    // Buffers finishPendingNow made for takes the spare could not take before a restart; emptied as they
    // are shown. Never touched by the audio thread except to swap a buffer out while publishing.
    std::vector<juce::AudioBuffer<float>> restartBuffers; // one per pending place, empty when unused
    std::vector<char> restartBufferInUse;
    // How many takes are pending, and in which store (clear generation): a clear empties the count at once.
    std::atomic<juce::uint64> unpublishedTakes{0};

    juce::AudioBuffer<float>& pendingAudio (PendingTake& p) noexcept
    {
        return p.ownBuffer >= 0 ? restartBuffers[(size_t)p.ownBuffer] : spare.audio;
    }

    // Lets the tests hold the store's lock, to play the other side of a hand-over.
    friend struct ProcessorTestAccess;
    friend struct TakeStoreTestAccess;

    JUCE_DECLARE_NON_COPYABLE (TakeStore)
};
