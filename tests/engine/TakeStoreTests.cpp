// The take store on its own: takes dealt quietest first, layer by layer; a take counted for the grid from
// the moment it ends, shown once measured and once the store's lock could be had, then moved out of the
// spare into a buffer of its own; CLEAR dropping takes that were still on their way.
#include "TakeStore.h"

#include <gtest/gtest.h>

#include <algorithm>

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

    Store (int layers, int variants)
    {
        store.setGridSize (layers, variants);
        store.prepare (1, 1000);
    }

    void add (const Recordings& r, int which) { store.addPending (r.cuts[which], 1, 100 * which, 44100.0); }
    // The first `count` recordings, one after the other, all shown.
    void addAndShow (const Recordings& r, int count)
    {
        for (int i = 0; i < count; ++i)
            add (r, i);
        finish (r);
    }
    void finish (const Recordings& r) { store.settlePending (r.ring); }
    float peakAt (int layer, int variant) { return store.getSlotSummary (layer, variant).peak; }
};
} // namespace

TEST (TakeStoreDealing, QuietestFirstLayerByLayerEarlierFirstAmongEquals)
{
    // Arrival order; two takes of equal loudness keep it.
    const Recordings r ({0.5f, 0.1f, 0.9f, 0.3f, 0.3f});
    Store s (3, 2);
    s.addAndShow (r, 5);

    struct Slot
    {
        int layer, variant;
        float peak;
        juce::int64 onset;
    };
    for (const auto slot : {Slot{0, 0, 0.1f, 100}, Slot{0, 1, 0.3f, 300}, Slot{1, 0, 0.3f, 400},
                            Slot{1, 1, 0.5f, 0}, Slot{2, 0, 0.9f, 200}})
    {
        const auto summary = s.store.getSlotSummary (slot.layer, slot.variant);
        EXPECT_EQ (summary.peak, slot.peak) << slot.layer << "," << slot.variant;
        EXPECT_EQ (summary.onsetFrame, slot.onset) << slot.layer << "," << slot.variant;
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

    // The first is shown from the spare; the second waits in the ring until the spare is back.
    s.store.publishPending();
    EXPECT_EQ (s.store.getCounts().takeCount, 1);
    EXPECT_EQ (s.store.getUnpublishedTakeCount(), 1);
    s.store.measurePending (r.ring, std::numeric_limits<int>::max());
    s.store.publishPending();
    EXPECT_EQ (s.store.getCounts().takeCount, 1);

    EXPECT_TRUE (s.store.hasTakeToMove());
    EXPECT_EQ (s.store.moveShownTakes(), 1);
    EXPECT_FALSE (s.store.hasTakeToMove());
    s.store.measurePending (r.ring, std::numeric_limits<int>::max());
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

TEST (TakeStorePublishing, TakesDroppedByClearGiveTheirBuffersBack)
{
    std::vector<float> peaks (GridLimits::maxTakes, 0.5f);
    const Recordings r (peaks);
    Store s (GridLimits::maxLayers, GridLimits::maxVariants);
    // More clears of takes on their way than the store has buffers; some dropped when the next take
    // ends, some when they would have been shown.
    for (int i = 0; i < 2 * GridLimits::maxTakes; ++i)
    {
        s.add (r, 0);
        s.store.clear();
        if (i % 2 == 0)
            s.finish (r);
    }
    for (int i = 0; i < GridLimits::maxTakes; ++i)
        s.add (r, i);
    s.finish (r);
    const auto counts = s.store.getCounts();
    EXPECT_EQ (counts.takeCount, GridLimits::maxTakes);
    EXPECT_EQ (counts.droppedTakes, 0);
}

TEST (TakeStorePublishing, ATakeBeyondTheStoreIsRefusedAndCounted)
{
    std::vector<float> peaks;
    for (int i = 0; i <= GridLimits::maxTakes; ++i)
        peaks.push_back (0.1f + 0.05f * (float)i);
    const Recordings r (peaks);

    Store s (GridLimits::maxLayers, GridLimits::maxVariants);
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

namespace
{
std::vector<float> shownPeaks (TakeStore& store, int layers, int variants)
{
    std::vector<float> peaks;
    for (int layer = 0; layer < layers; ++layer)
        for (int variant = 0; variant < variants; ++variant)
            if (const auto summary = store.getSlotSummary (layer, variant); summary.hasTake)
                peaks.push_back (summary.peak);
    return peaks;
}
} // namespace

TEST (TakeStoreDeleting, TheGridIsDealtAsIfTheTakeHadNeverBeenRecordedAndTheNextTakeFillsItsPlace)
{
    // Sequences are given in arrival order: 0.5 is sequence 0, 0.1 is 1, and so on.
    const Recordings r ({0.5f, 0.1f, 0.9f, 0.3f, 0.7f});
    Store s (2, 2);
    s.addAndShow (r, 4);
    ASSERT_TRUE (s.store.getCounts().full);
    EXPECT_EQ (shownPeaks (s.store, 2, 2), (std::vector<float>{0.1f, 0.3f, 0.5f, 0.9f}));

    EXPECT_TRUE (s.store.deleteTake (s.store.getSlotSequence (0, 1))); // the 0.3 take
    EXPECT_FALSE (s.store.deleteTake (s.store.getSlotSequence (1, 1) + 100));
    EXPECT_EQ (shownPeaks (s.store, 2, 2), (std::vector<float>{0.1f, 0.5f, 0.9f}));
    auto counts = s.store.getCounts();
    EXPECT_EQ (counts.takeCount, 3);
    EXPECT_EQ (counts.filledSlots, 3);
    EXPECT_FALSE (counts.full);
    EXPECT_TRUE (s.store.armListening (true));

    // The next hit lands as in a store that never had the deleted take, its audio whole.
    s.add (r, 4);
    s.finish (r);
    EXPECT_EQ (shownPeaks (s.store, 2, 2), (std::vector<float>{0.1f, 0.5f, 0.7f, 0.9f}));
    EXPECT_TRUE (s.store.getCounts().full);
    EXPECT_FALSE (s.listening.load());
    s.store.readShownTake (1, 0,
                           [] (const Take& take)
                           {
                               ASSERT_EQ (take.audio.getNumSamples(), takeFrames);
                               EXPECT_EQ (take.audio.getSample (0, 0), 0.7f);
                               EXPECT_EQ (take.audio.getSample (0, 1), -0.35f);
                           });

    // No room to bring the deleted take back on a full grid; after a delete there is.
    EXPECT_FALSE (s.store.restoreDeletedTake());
    EXPECT_TRUE (s.store.deleteTake (s.store.getSlotSequence (0, 0)));
    EXPECT_EQ (s.store.getDeletedTakeCount(), 2);
    // Newest first: the 0.1 take comes back before the 0.3 one, audio and all.
    EXPECT_TRUE (s.store.restoreDeletedTake());
    EXPECT_EQ (shownPeaks (s.store, 2, 2), (std::vector<float>{0.1f, 0.5f, 0.7f, 0.9f}));
    s.store.readShownTake (0, 0, [] (const Take& take) { EXPECT_EQ (take.audio.getSample (0, 0), 0.1f); });
    EXPECT_TRUE (s.store.getCounts().full);

    s.store.clear();
    EXPECT_EQ (s.store.getDeletedTakeCount(), 0);
    EXPECT_FALSE (s.store.restoreDeletedTake());
}

TEST (TakeStoreDeleting, TakesOfEqualLoudnessKeepTheirOrderOfArrivalThroughADeleteAndItsUndo)
{
    // Identical hits, as a drum machine plays them: the earlier is dealt first, also once it has been
    // deleted and brought back (the store then lists it after the later one).
    const Recordings r ({0.4f, 0.4f});
    Store s (1, 2);
    s.addAndShow (r, 2);
    const auto onsets = [&]
    {
        return std::vector<juce::int64>{s.store.getSlotSummary (0, 0).onsetFrame,
                                        s.store.getSlotSummary (0, 1).onsetFrame};
    };
    ASSERT_EQ (onsets(), (std::vector<juce::int64>{0, 100}));
    ASSERT_TRUE (s.store.deleteTake (s.store.getSlotSequence (0, 0)));
    ASSERT_TRUE (s.store.restoreDeletedTake());
    EXPECT_EQ (onsets(), (std::vector<juce::int64>{0, 100}));
}

TEST (TakeStoreDeleting, TakesOnTheirWayAreKeptWholeWhenATakeIsDeletedOrBroughtBack)
{
    // Every entry in use: a full grid's worth of takes, two of them still being copied when a shown take
    // is deleted, brought back and deleted again. No take may land in another's buffer.
    std::vector<float> peaks;
    for (int i = 0; i < GridLimits::maxTakes + 1; ++i)
        peaks.push_back (0.05f + 0.07f * (float)i);
    const Recordings r (peaks);
    Store s (GridLimits::maxLayers, GridLimits::maxVariants);
    s.addAndShow (r, 10);

    s.add (r, 10);
    s.add (r, 11);
    s.store.measurePending (r.ring, takeFrames / 2);
    const int deletedSequence = s.store.getSlotSequence (0, 0);
    EXPECT_TRUE (s.store.deleteTake (deletedSequence));
    EXPECT_TRUE (s.store.restoreDeletedTake());
    EXPECT_TRUE (s.store.deleteTake (deletedSequence));
    s.add (r, 12);
    s.finish (r);

    const auto counts = s.store.getCounts();
    EXPECT_EQ (counts.takeCount, GridLimits::maxTakes);
    EXPECT_EQ (counts.droppedTakes, 0);
    EXPECT_TRUE (counts.full);
    int checked = 0;
    s.store.forEachShownTake (
        [&] (int, int, const Take& take)
        {
            ASSERT_EQ (take.audio.getNumSamples(), takeFrames);
            for (int i = 0; i < takeFrames - 10; ++i) // before the end fade
                ASSERT_EQ (take.audio.getSample (0, i), i % 2 == 0 ? take.peak : -0.5f * take.peak) << i;
            ++checked;
        });
    EXPECT_EQ (checked, GridLimits::maxTakes);
    // Every take but the deleted quietest one, each once.
    auto shown = shownPeaks (s.store, GridLimits::maxLayers, GridLimits::maxVariants);
    std::sort (shown.begin(), shown.end());
    EXPECT_EQ (shown, std::vector<float> (peaks.begin() + 1, peaks.end()));
}
