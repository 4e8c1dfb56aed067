// The take store on its own: takes dealt quietest first, layer by layer; a take counted for the grid from
// the moment it ends, shown once measured and once the store's lock could be had; CLEAR dropping takes
// that were still on their way.
#include "TakeStore.h"

#include <gtest/gtest.h>

struct TakeStoreTestAccess
{
    static juce::SpinLock& lock (TakeStore& store) { return store.takesLock; }
};

namespace
{
constexpr int takeFrames = 200;

// A ring holding one short burst per take at the given peaks, each `takeFrames` long.
struct Recordings
{
    CaptureRing ring;
    juce::Array<TakeFinisher::Cut> cuts;

    explicit Recordings (const std::vector<float>& peaks)
    {
        ring.prepare (1, 4096);
        for (const float peak : peaks)
        {
            TakeFinisher::Cut cut;
            cut.from = ring.getWritePosition();
            cut.count = takeFrames;
            cut.fadeLength = 10;
            cut.peak = peak;
            for (int i = 0; i < takeFrames; ++i)
            {
                const float v = i % 2 == 0 ? peak : -0.5f * peak;
                *ring.sampleToWrite (0) = v;
                ring.commitFrame (std::abs (v));
            }
            cuts.add (cut);
        }
    }
};

struct Store
{
    std::atomic<bool> listening{true};
    TakeStore store{listening};

    Store (int rows, int columns)
    {
        store.setGridSize (rows, columns);
        store.prepare (1, 1000);
    }

    void add (const Recordings& r, int which) { store.addPending (r.cuts[which], 1, 100 * which, 44100.0); }
    void finish (const Recordings& r)
    {
        store.measurePending (r.ring, std::numeric_limits<int>::max());
        store.publishPending();
    }
    float peakAt (int row, int column) { return store.getSlotSummary (row, column).peak; }
};
} // namespace

TEST (TakeStoreDealing, QuietestFirstLayerByLayerEarlierFirstAmongEquals)
{
    // Arrival order; two takes of equal loudness keep it.
    const Recordings r ({0.5f, 0.1f, 0.9f, 0.3f, 0.3f});
    Store s (3, 2);
    for (int i = 0; i < 5; ++i)
        s.add (r, i);
    s.finish (r);

    struct Slot
    {
        int row, column;
        float peak;
        juce::int64 onset;
    };
    for (const auto slot : {Slot{0, 0, 0.1f, 100}, Slot{0, 1, 0.3f, 300}, Slot{1, 0, 0.3f, 400},
                            Slot{1, 1, 0.5f, 0}, Slot{2, 0, 0.9f, 200}})
    {
        const auto summary = s.store.getSlotSummary (slot.row, slot.column);
        EXPECT_EQ (summary.peak, slot.peak) << slot.row << "," << slot.column;
        EXPECT_EQ (summary.onsetFrame, slot.onset) << slot.row << "," << slot.column;
        EXPECT_EQ (summary.numSamples, takeFrames);
    }
    EXPECT_FALSE (s.store.getSlotSummary (2, 1).hasTake);
    EXPECT_TRUE (s.listening.load());

    // A smaller grid shows the quietest takes only; a larger one brings the others back.
    s.store.setGridSize (2, 1);
    EXPECT_EQ (s.peakAt (0, 0), 0.1f);
    EXPECT_EQ (s.peakAt (1, 0), 0.3f);
    EXPECT_TRUE (s.store.getCounts().full);
    EXPECT_FALSE (s.listening.load());
    s.store.setGridSize (6, 2);
    EXPECT_EQ (s.store.getCounts().filledSlots, 5);
    EXPECT_FALSE (s.store.getCounts().full);
}

TEST (TakeStorePublishing, TakesCountAtOnceAndAreShownInOrderOnceMeasuredAndTheLockIsFree)
{
    const Recordings r ({0.2f, 0.4f});
    Store s (1, 2);
    s.add (r, 0);
    s.add (r, 1);

    // Both count for the grid before either is shown: listening stops, the grid reads as full.
    EXPECT_EQ (s.store.getUnpublishedTakeCount(), 2);
    EXPECT_TRUE (s.store.wouldBeFull());
    EXPECT_FALSE (s.listening.load());
    EXPECT_TRUE (s.store.getCounts().full);
    EXPECT_EQ (s.store.getCounts().takeCount, 0);

    // The first take half copied holds back the second, which is ready.
    s.store.measurePending (r.ring, takeFrames / 2);
    s.store.publishPending();
    EXPECT_EQ (s.store.getCounts().takeCount, 0);

    // The other side holds the lock: the audio side only tries it, and the takes wait.
    s.store.measurePending (r.ring, std::numeric_limits<int>::max());
    {
        const juce::SpinLock::ScopedLockType held (TakeStoreTestAccess::lock (s.store));
        s.store.publishPending();
    }
    EXPECT_EQ (s.store.getCounts().takeCount, 0);
    EXPECT_EQ (s.store.getUnpublishedTakeCount(), 2);

    s.store.publishPending();
    EXPECT_EQ (s.store.getCounts().takeCount, 2);
    EXPECT_EQ (s.store.getUnpublishedTakeCount(), 0);
    EXPECT_EQ (s.peakAt (0, 0), 0.2f);
    EXPECT_EQ (s.peakAt (0, 1), 0.4f);
    EXPECT_GT (s.store.getSlotSummary (0, 1).rms, 0.0f);

    int read = 0;
    EXPECT_TRUE (s.store.readShownTake (0, 1,
                                        [&] (const Take& take)
                                        {
                                            EXPECT_EQ (take.audio.getSample (0, 0), 0.4f);
                                            ++read;
                                        }));
    EXPECT_EQ (read, 1);
}

TEST (TakeStorePublishing, ClearDropsTakesStillOnTheirWay)
{
    const Recordings r ({0.2f, 0.4f, 0.6f});
    Store s (6, 2);
    s.add (r, 0);
    s.finish (r);
    s.add (r, 1);
    s.store.measurePending (r.ring, takeFrames / 2);

    s.store.clear();
    EXPECT_EQ (s.store.getUnpublishedTakeCount(), 0); // at once, before the audio side has seen the clear
    EXPECT_EQ (s.store.getCounts().takeCount, 0);

    s.finish (r);
    EXPECT_EQ (s.store.getCounts().takeCount, 0);
    EXPECT_FALSE (s.store.getSlotSummary (0, 0).hasTake);

    // The next take of the new store is dealt as its first.
    s.add (r, 2);
    s.finish (r);
    EXPECT_EQ (s.peakAt (0, 0), 0.6f);
    EXPECT_EQ (s.store.forEachShownTake ([] (int, int, const Take&) {}), 1);
}

TEST (TakeStorePublishing, ATakeBeyondTheStoreIsRefusedAndCounted)
{
    std::vector<float> peaks;
    for (int i = 0; i <= GridLimits::maxTakes; ++i)
        peaks.push_back (0.1f + 0.05f * (float)i);
    const Recordings r (peaks);

    Store s (GridLimits::maxRows, GridLimits::maxColumns);
    for (int i = 0; i < GridLimits::maxTakes; ++i)
        s.add (r, i);
    s.finish (r);
    EXPECT_TRUE (s.store.getCounts().full);

    s.add (r, GridLimits::maxTakes);
    s.finish (r);
    const auto counts = s.store.getCounts();
    EXPECT_EQ (counts.takeCount, GridLimits::maxTakes);
    EXPECT_EQ (counts.droppedTakes, 1);
    EXPECT_FALSE (s.listening.load());
}
