#pragma once

#include "GridLimits.h"
#include "TakeFinisher.h"

#include <array>
#include <atomic>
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
    std::array<int, GridLimits::maxTakes> slotTake{}; // the take's place among the shown ones, or -1
};

// The takes and the grid they are dealt into, quietest first, layer by layer.
//
// How it stays real-time safe:
// * Storage is preallocated: `takes` holds a record per grid place and one spare, whose audio buffers are
// sized for the longest
//   take of the current device (prepare(), or clear() on the message side). A finished take is copied into
//   a free record; the buffer is only re-pointed at the take's length.
// * Each record is free, pending or shown. Free records are handed over through one atomic bit mask that
//   either side claims from with an atomic and, so the audio thread picks one without a lock and the
//   message side can take one back (undoing a delete) or give one (deleting a take) at any moment: no
//   record is ever found by counting, which a delete on the other side could change under the count.
//   The spare record is there for those moments: a take that ends while a deleted take's record is on
//   its way back to the free ones, or while an undo holds one, still finds a record.
// * A take that has ended is first pending: counted for the grid at once (listening stops, the grid counts
//   as full) but not shown. The audio thread copies and measures it a share of each block
//   (measurePending), then publishes it.
// * Publishing (appending to the visible store, re-dealing the slots, setting `full`) needs `takesLock`, a
//   spin lock. The message side takes it for a handful of integer reads and writes; the audio thread only
//   ever *tries* it. When the try fails the take stays pending and is published on a later block. So that
//   this delay never changes which takes are kept, the store counts pending takes itself: the grid is full
//   exactly when it would be had every take been published at once.
// * Take audio that is shown is never written again until clear(), and clear() is serialised with the
//   readers (readShownTake, forEachShownTake) by `readersLock`, so readers copy or write audio outside
//   `takesLock` and never hold up a commit. prepare() does not take that lock, so a host (re)activating the
//   plug-in never waits for a save to reach the disk.
class TakeStore
{
public:
    // The store stops listening through `listeningFlag` when the grid fills.
    explicit TakeStore (std::atomic<bool>& listeningFlag);

    //==============================================================================
    // Message side.

    // Sizes the free take buffers for takes of up to `maxTakeFrames` frames of `channels` channels. Takes
    // already shown or pending keep theirs. The audio thread must not run meanwhile.
    void prepare (int channels, int maxTakeFrames);

    void setGridSize (int rows, int columns);
    int getRows() const noexcept { return rows.load(); }
    int getColumns() const noexcept { return columns.load(); }
    int getCapacity() const noexcept { return rows.load() * columns.load(); }

    // Arms listening unless the grid is full; returns whether it is armed. Under the lock that also
    // guards `full`, so that listening can never be armed on a grid that a commit is filling.
    bool armListening (bool on);

    // Drops every take, shown or pending, and the count of refused takes; deleted takes can no longer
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

    // The sequence of the take dealt to (row, column), or -1.
    int getSlotSequence (int row, int column);

    // The shown takes without their audio, in arrival order.
    std::vector<Take> listShownTakes();
    // Copies the audio of the shown take `id`; false when it is not shown (any more).
    bool copyShownTake (juce::uint64 id, juce::AudioBuffer<float>& audio);
    // Replaces every take by these, dealt by their loudness and sequence as if they had just been
    // recorded in that order (at most maxTakes). Takes still on their way are dropped, as by clear().
    void replaceTakes (std::vector<Take>&& newTakes);

    struct Counts
    {
        int takeCount = 0, filledSlots = 0, droppedTakes = 0;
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
        std::array<int, GridLimits::maxTakes> indexes;
        int numRows, numColumns;
        {
            const juce::SpinLock::ScopedLockType sl (takesLock);
            numRows = rows.load();
            numColumns = columns.load();
            std::copy (std::begin (slotTake), std::end (slotTake), indexes.begin());
        }
        int count = 0;
        for (int row = 0; row < numRows; ++row)
            for (int column = 0; column < numColumns; ++column)
                if (const int index = indexes[(size_t)GridLimits::slotIndex (row, column)]; index >= 0)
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

    // Takes that have ended but are not shown yet (being copied and measured, or waiting for the lock).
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

    // Copies and measures pending takes out of `ring`, up to `budget` samples.
    void measurePending (const CaptureRing& ring, int budget) noexcept;

    // Finishes at once any pending take whose first frame the ring will overwrite before position `reach`.
    void keepPendingBefore (const CaptureRing& ring, juce::int64 reach) noexcept;

    // Finishes every pending take now, before the ring is made again (a device restart).
    void finishPendingNow (const CaptureRing& ring) noexcept;

    // Shows finished takes, oldest first, when the lock can be had at once.
    void publishPending() noexcept;

private:
    int shownTakeIndex (int row, int column);
    void dealSlots();
    int countFilledSlots() const noexcept;
    void setFullFromSlots() noexcept;
    void sizeRecord (int record); // caller makes sure the audio thread cannot use it
    void noteUnpublishedTakes (int generation) noexcept;
    int claimFreeRecord() noexcept;
    void freeRecord (int record) noexcept;
    int findShown (int sequence) const noexcept; // under takesLock
    // Under takesLock: moves `take` into a free record and deals it in; `take` gets the record's old
    // buffer. Returns the record, or -1 when none is free.
    int showInFreeRecord (Take& take, juce::int64 onsetFrame, int capacityFrames,
                          int capacityChannels) noexcept;

    static float loudnessScore (const Take& t) noexcept { return 0.72f * t.peak + 0.28f * t.rms; }

    std::atomic<bool>& listening;
    std::atomic<bool> full{false};
    std::atomic<int> rows{GridLimits::defaultRows};
    std::atomic<int> columns{GridLimits::defaultColumns};
    std::atomic<int> droppedTakes{0};

    // Guards the visible part of the store: `takeCount`, `shownRecords`, the metadata of shown takes,
    // `slotTake`, `nextTakeSequence`, `full`, `clearGeneration` changes and the sizing of take buffers.
    juce::SpinLock takesLock;
    static constexpr int numRecords = GridLimits::maxTakes + 1;
    std::array<Take, numRecords> takes;         // records
    std::array<int, numRecords> shownRecords{}; // the first `takeCount` are shown, in arrival order
    static constexpr juce::uint32 allRecords = (1u << numRecords) - 1u;
    std::atomic<juce::uint32> freeRecords{allRecords};
    std::array<juce::int64, numRecords> takeOnsetFrame{};
    std::array<int, numRecords> takeCapacityFrames{}; // frames each buffer holds without allocating
    std::array<int, numRecords> takeCapacityChannels{};
    std::atomic<int> takeBufferFrames{0}; // what a free take buffer should hold for the current device
    std::atomic<int> takeBufferChannels{2};
    std::atomic<int> takeCount{0};
    int slotTake[GridLimits::maxTakes]; // record dealt to each slot, or -1
    int nextTakeSequence = 0;
    juce::uint64 nextTakeId = 1;
    std::atomic<int> clearGeneration{0};

    // Serialises clear() with the readers of shown take audio.
    std::mutex readersLock;

    // Takes deleted since the last clear, newest last; message side only, under `readersLock`.
    struct DeletedTake
    {
        Take take;
        juce::int64 onsetFrame = -1;
        int capacityFrames = 0, capacityChannels = 0;
    };
    std::vector<DeletedTake> deleted;

    // Takes that ended but are not in the visible store yet, oldest first. Audio thread only, except
    // while it is known not to run (prepare).
    struct PendingTake
    {
        int index = -1;
        int generation = 0;
        juce::int64 onsetFrame = -1;
        double sampleRate = 0.0;
        TakeFinisher::Job job;
    };
    std::array<PendingTake, GridLimits::maxTakes> pendingTakes;
    int numPendingTakes = 0;
    // How many takes are pending, and in which store (clear generation): a clear empties the count at once.
    std::atomic<juce::uint64> unpublishedTakes{0};

    // Lets the tests hold the store's lock, to play the other side of a hand-over.
    friend struct ProcessorTestAccess;
    friend struct TakeStoreTestAccess;

    JUCE_DECLARE_NON_COPYABLE (TakeStore)
};
