// The takes between their end and the grid on their own: copied out of the ring a budget at a time, oldest
// first, into the one spare; handed to the store in order; refused when the spare comes back too late for
// the pace to copy them before the ring overwrites them; dropped with what they held when the store is
// cleared; finished into buffers of their own before a device restart.
#include "PendingTakes.h"

#include <gtest/gtest.h>

namespace
{
constexpr int takeFrames = 200;

// A ring holding `count` bursts of `takeFrames`, each a different shape, and the cut of each.
struct Ring
{
    CaptureRing ring;
    std::vector<TakeFinisher::Cut> cuts;

    explicit Ring (int count)
    {
        ring.prepare (1, 4096);
        for (int k = 0; k < count; ++k)
        {
            TakeFinisher::Cut cut;
            cut.from = ring.getWritePosition();
            cut.count = takeFrames;
            cut.fadeLength = 10;
            cut.peak = 0.2f * (float)(k + 1);
            for (int i = 0; i < takeFrames; ++i)
            {
                const float v = cut.peak * (float)std::sin (0.05 * (k + 1) * i);
                *ring.sampleToWrite (0) = v;
                ring.commitFrame (std::abs (v));
            }
            cuts.push_back (cut);
        }
    }

    // The take as one pass over it gives it.
    juce::AudioBuffer<float> expected (int k) const
    {
        TakeFinisher::Job job;
        job.cut = cuts[(size_t)k];
        job.channels = 1;
        juce::AudioBuffer<float> audio (1, takeFrames);
        TakeFinisher::measure (ring, job, audio, std::numeric_limits<int>::max());
        return audio;
    }
};

// The store's side: entries a take is shown in, the spare's lent to one of them.
struct Entries
{
    std::vector<juce::AudioBuffer<float>> audio = std::vector<juce::AudioBuffer<float>> (4);
    std::vector<float> peak;
    int shown = 0;

    void publish (PendingTakes& pending, int generation = 0)
    {
        pending.publish (generation,
                         [this] (const PendingTakes::Take& p, juce::AudioBuffer<float>& taken)
                         {
                             std::swap (audio[(size_t)shown], taken);
                             peak.push_back (p.job.cut.peak);
                             return shown++;
                         });
    }
    // What the store's move does: the entry gets a copy of its own and the spare goes back.
    void move (PendingTakes& pending)
    {
        const int entry = pending.spareLentTo();
        ASSERT_GE (entry, 0);
        juce::AudioBuffer<float> own (audio[(size_t)entry]);
        pending.takeSpareBack (audio[(size_t)entry]);
        std::swap (audio[(size_t)entry], own);
    }
};

bool same (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    return a.getNumSamples() == b.getNumSamples() &&
           std::equal (a.getReadPointer (0), a.getReadPointer (0) + a.getNumSamples(), b.getReadPointer (0));
}

struct Pending
{
    PendingTakes takes{4};
    Pending() { takes.setTakeSize (1, 1000); }
    void add (const Ring& r, int k, int generation = 0)
    {
        takes.add (r.cuts[(size_t)k], 1, k, 44100.0, generation);
    }
};
} // namespace

TEST (PendingTakes, CopiedABudgetAtATimeOldestFirstAndHandedOverInOrder)
{
    const Ring r (2);
    Pending p;
    Entries entries;
    p.add (r, 0);
    p.add (r, 1);
    EXPECT_EQ (p.takes.countUnpublished (0), 2);

    // The first, part copied, holds back the second; the second waits for the spare the first holds.
    p.takes.measure (r.ring, 150);
    entries.publish (p.takes);
    EXPECT_EQ (entries.shown, 0);
    p.takes.measure (r.ring, 150);
    EXPECT_EQ (p.takes.getCopiedSamples(), 200);
    entries.publish (p.takes);
    ASSERT_EQ (entries.shown, 1);
    EXPECT_EQ (p.takes.spareLentTo(), 0);
    EXPECT_TRUE (p.takes.isSpareLentOut());

    // Until the first is moved out of the spare the second is not copied at all.
    p.takes.measure (r.ring, 1000);
    EXPECT_EQ (p.takes.getCopiedSamples(), 200);
    entries.move (p.takes);
    EXPECT_FALSE (p.takes.isSpareLentOut());
    p.takes.measure (r.ring, 1000);
    entries.publish (p.takes);
    ASSERT_EQ (entries.shown, 2);
    EXPECT_EQ (p.takes.getCopiedSamples(), 400);
    EXPECT_EQ (p.takes.countUnpublished (0), 0);
    for (int k = 0; k < 2; ++k)
    {
        EXPECT_TRUE (same (entries.audio[(size_t)k], r.expected (k))) << "take " << k;
        EXPECT_EQ (entries.peak[(size_t)k], r.cuts[(size_t)k].peak);
    }
}

TEST (PendingTakes, RefusedOnceThePaceCouldNoLongerCopyItBeforeTheRingOverwritesIt)
{
    // The ring overwrites a take's first frame when it has written its capacity past it. At 10 samples a
    // block of 32 frames a 200-frame take needs 20 blocks: 640 frames of room, or 864 when each start adds
    // 10 frames of pre-roll, 30 frames apart at the soonest. A take being copied needs only the room.
    struct Case
    {
        const char* what;
        bool started;
        juce::int64 room; // frames between `reach` and the take's first frame a ring later
        int preRoll, spacing;
        bool refused;
    };
    const Case cases[] = {
        {"waiting, just in time", false, 640, 0, 1, false},
        {"waiting, a frame too late", false, 639, 0, 1, true},
        {"waiting, pre-rolls counted, just in time", false, 864, 10, 30, false},
        {"waiting, pre-rolls counted, a frame too late", false, 863, 10, 30, true},
        {"being copied, the ring at its first frame", true, 0, 0, 1, false},
        {"being copied, a frame past it", true, -1, 0, 1, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const Ring r (2);
        Pending p;
        Entries entries;
        p.add (r, 0);
        if (c.started)
            p.takes.measure (r.ring, 1); // holds the spare from now on
        else
        {
            // The first take shown from the spare, the second waiting for it.
            p.takes.measure (r.ring, 1000);
            entries.publish (p.takes);
            p.add (r, 1);
        }
        const auto& cut = r.cuts[c.started ? 0 : 1];
        const PendingTakes::CopyPace pace{10, 32, c.preRoll, c.spacing};
        p.takes.keepBefore (r.ring, cut.from + r.ring.getCapacity() - c.room, pace, 0);
        EXPECT_EQ (p.takes.getLateCount(), c.refused ? 1 : 0);
        EXPECT_EQ (p.takes.count(), c.refused ? 0 : 1);
        EXPECT_EQ (p.takes.countUnpublished (0), p.takes.count());
        EXPECT_EQ (p.takes.getCopiedSamples(), c.started ? 1 : 200) << "keepBefore copies nothing";

        // A take refused while being copied gives the spare back: the next one is copied into it.
        if (c.started && c.refused)
        {
            p.add (r, 1);
            p.takes.measure (r.ring, 1000);
            entries.publish (p.takes);
            ASSERT_EQ (entries.shown, 1);
            EXPECT_TRUE (same (entries.audio[0], r.expected (1)));
        }
    }
}

TEST (PendingTakes, TakesOfAClearedStoreGiveBackWhatTheyHeld)
{
    const Ring r (2);
    Pending p;
    Entries entries;
    p.add (r, 0, 0);
    p.takes.measure (r.ring, 50); // holds the spare
    p.takes.dropStale (1);
    EXPECT_EQ (p.takes.count(), 0);
    EXPECT_EQ (p.takes.countUnpublished (1), 0);

    p.add (r, 1, 1);
    p.takes.measure (r.ring, 1000);
    entries.publish (p.takes, 1);
    ASSERT_EQ (entries.shown, 1);
    EXPECT_TRUE (same (entries.audio[0], r.expected (1)));
    EXPECT_EQ (p.takes.getLateCount(), 0);
}

TEST (PendingTakes, BeforeARestartATakeWaitingForTheSpareGetsABufferOfItsOwn)
{
    const Ring r (2);
    Pending p;
    Entries entries;
    p.add (r, 0);
    p.takes.measure (r.ring, 1000);
    entries.publish (p.takes);
    p.add (r, 1);

    p.takes.finishNow (r.ring, 0);
    entries.publish (p.takes);
    ASSERT_EQ (entries.shown, 2);
    EXPECT_TRUE (same (entries.audio[1], r.expected (1)));
    EXPECT_EQ (p.takes.spareLentTo(), 0) << "the spare stays lent to the first take";
    EXPECT_EQ (p.takes.countUnpublished (0), 0);
}
