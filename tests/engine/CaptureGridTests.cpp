// Take finishing and the loudness-ordered grid.
#include "EngineRig.h"

#include <gtest/gtest.h>

using namespace signals;

// Plays synthetic hits through a rig's capture engine and checks what becomes of each finished
// take: whether it is long enough to keep, how it is trimmed and faded, and which slot it lands
// in. Slots are addressed by layer, then variant, and filled in order of loudness, so a slot index
// says nothing about when a take was captured. Each signal runs on well past its last hit, because
// a take finishes only after 350 ms of quiet or at the 5 s limit.
TEST (CaptureGrid, RecordingOfMinimumLengthIsDiscarded)
{
    // A hit ends in a quiet gap; the next hit re-arms exactly `len` frames into the recording, so the
    // first take is cut at len frames: 1323 (30 ms) is too short, 1324 is kept.
    for (int len : {1323, 1324})
    {
        Rig rig (1);
        // At the default 70 ms the second hit, only about 25 ms after the first, would join the
        // first take instead of cutting it.
        rig.engine.setRetriggerMs (20);
        Signal sig (ms (10));
        const int start = ms (10); // the recording begins 220 pre-roll frames earlier
        for (int i = 0; i < 200; ++i)
            sig.set (start + i, i % 2 == 0 ? 0.5f : -0.5f);
        // Puts the second hit at frame `len` of the recording. For 1323 that leaves 1323 - 220 -
        // 200 = 903 silent frames (20.5 ms) after the burst, just over the 20 ms retrigger time.
        const int second = start - 220 + len;
        sig.sineHit (second, 0.3f, 180.0, 20.0, 200.0);
        sig.extendTo (second + ms (600));
        rig.play (sig);
        // The second hit's take counts in both cases, so 1 means the first was discarded.
        EXPECT_EQ (rig.takeCount(), len == 1323 ? 1 : 2) << len;
    }
}

TEST (CaptureGrid, TrimKeepsMarginsAndFadesToZero)
{
    Rig rig (1);
    Signal sig (ms (50));
    const int hit = ms (50);
    for (int i = 0; i < 100; ++i)
        sig.set (hit + i, 0.5f);
    sig.extendTo (hit + ms (800));
    rig.play (sig);
    ASSERT_EQ (rig.takeCount(), 1);

    // 176 frames before the first loud frame, 3528 after the last one.
    EXPECT_EQ (rig.engine.getSlotOnsetFrame (0, 0), hit - 176);
    EXPECT_EQ (rig.engine.getSlotInfo (0, 0).numSamples, 176 + 100 + 3528);

    // The kept tail is silent here, so fade the loud part instead: a take cut by the 5 s limit.
    Rig full (1);
    Signal constant (ms (10));
    constant.extendTo (ms (10) + 220500);
    for (int i = ms (10); i < constant.size(); ++i)
        constant.samples[(size_t)i] = 0.5f;
    full.play (constant);
    full.engine.setListening (false);
    full.engine.auditionSlot (0, 0);
    // Read from the slot because trimming also shortens a take cut by the limit: 220500 frames
    // less the 220 - 176 = 44 surplus pre-roll frames gives 220456.
    const int length = full.engine.getSlotInfo (0, 0).numSamples;
    Signal quiet (length + 64);
    const auto out = full.play (quiet);
    // The last 88 frames (2 ms) fall linearly to exactly 0.
    EXPECT_FLOAT_EQ (out[(size_t)(length - 89)], 0.85f * 0.5f);
    // With 88 frames the fade has 87 steps, so its frame k has gain (87 - k) / 87: k = 0 is still
    // at full level, k = 44 gives 43/87 and k = 87 gives 0. The 0.85 is the audition's playback
    // gain.
    EXPECT_FLOAT_EQ (out[(size_t)(length - 88)], 0.85f * 0.5f * 87.0f / 87.0f);
    EXPECT_FLOAT_EQ (out[(size_t)(length - 44)], 0.85f * 0.5f * 43.0f / 87.0f);
    EXPECT_FLOAT_EQ (out[(size_t)(length - 1)], 0.0f);
}

// Both variants of a layer are filled before the next layer begins, so the third quietest take
// opens layer 1.
TEST (CaptureGrid, GridDealsQuietestFirstLayerByLayer)
{
    Rig rig;
    rig.play (hitsAt ({0.3f, 0.1f, 0.2f}));
    ASSERT_EQ (rig.takeCount(), 3);
    EXPECT_NEAR (rig.engine.getSlotInfo (0, 0).peak, 0.1f, 0.01f);
    EXPECT_NEAR (rig.engine.getSlotInfo (0, 1).peak, 0.2f, 0.01f);
    EXPECT_NEAR (rig.engine.getSlotInfo (1, 0).peak, 0.3f, 0.01f);
}

TEST (CaptureGrid, EqualScoresKeepCaptureOrder)
{
    Rig rig;
    // Identical hits, told apart by their onset times.
    rig.play (hitsAt ({0.3f, 0.3f}));
    ASSERT_EQ (rig.takeCount(), 2);
    // Ties must resolve the same way on every deal, or equal takes could swap slots.
    EXPECT_LT (rig.engine.getSlotOnsetFrame (0, 0), rig.engine.getSlotOnsetFrame (0, 1));
}

TEST (CaptureGrid, FullGridStopsListening)
{
    Rig rig;
    rig.engine.setGridSize (6, 1);
    rig.play (hitsAt ({0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f}));
    const auto s = rig.engine.getStatus();
    EXPECT_EQ (s.takeCount, 6);
    EXPECT_EQ (s.filledSlots, 6);
    EXPECT_TRUE (s.full);
    EXPECT_FALSE (s.listening);
    // The sixth take fills the grid and turns listening off, so the seventh hit is never recorded
    // and does not count as dropped.
    EXPECT_EQ (s.droppedTakes, 0);

    // Listening cannot be turned back on while the grid is full.
    rig.engine.setListening (true);
    EXPECT_FALSE (rig.engine.isListening());
}

TEST (CaptureGrid, ResizingTheGridRedealsWithoutLosingTakes)
{
    Rig rig;
    rig.play (hitsAt ({0.8f, 0.1f, 0.7f, 0.2f, 0.6f, 0.3f, 0.5f, 0.4f}));
    ASSERT_EQ (rig.takeCount(), 8);
    // Reference order taken from the engine itself, which lets the later comparisons be exact.
    const auto allEight = rig.peaksInGridOrder();

    rig.engine.setGridSize (2, 2);
    auto s = rig.engine.getStatus();
    EXPECT_EQ (s.filledSlots, 4);
    EXPECT_TRUE (s.full);
    EXPECT_FALSE (s.listening);
    const auto quietestFour = rig.peaksInGridOrder();
    EXPECT_EQ (quietestFour, std::vector<float> (allEight.begin(), allEight.begin() + 4));

    // Takes that found no slot in the 2 x 2 grid stay stored, so enlarging it deals all eight
    // again.
    rig.engine.setGridSize (6, 2);
    s = rig.engine.getStatus();
    EXPECT_FALSE (s.full);
    EXPECT_EQ (rig.peaksInGridOrder(), allEight);
}

TEST (CaptureGrid, GridSizeIsClamped)
{
    struct Case
    {
        int layers, variants, expectLayers, expectVariants;
    };
    // Layers are held to 1..6 and variants to 1..2, each independently; 3 x 1 is in range and
    // passes unchanged.
    for (auto c : {Case{0, 5, 1, 2}, Case{9, -3, 6, 1}, Case{3, 1, 3, 1}})
    {
        CaptureEngine engine;
        engine.setGridSize (c.layers, c.variants);
        EXPECT_EQ (engine.getLayers(), c.expectLayers);
        EXPECT_EQ (engine.getVariants(), c.expectVariants);
        EXPECT_EQ (engine.getCapacity(), c.expectLayers * c.expectVariants);
    }
}

TEST (CaptureGrid, SlotInfoOutsideTheGridIsInvalid)
{
    CaptureEngine engine;
    EXPECT_FALSE (engine.getSlotInfo (6, 0).valid);
    // Valid means the slot lies inside the current grid, not that it holds a take: this engine has
    // captured nothing.
    EXPECT_TRUE (engine.getSlotInfo (0, 1).valid);
    engine.setGridSize (6, 1);
    EXPECT_FALSE (engine.getSlotInfo (0, 1).valid);
    EXPECT_FALSE (engine.getSlotInfo (-1, 0).valid);
}

TEST (CaptureGrid, ClearEmptiesTheStoreButKeepsListening)
{
    Rig rig;
    rig.play (hitsAt ({0.3f, 0.5f}));
    ASSERT_EQ (rig.takeCount(), 2);
    rig.engine.clearAllTakes();
    const auto s = rig.engine.getStatus();
    EXPECT_EQ (s.takeCount, 0);
    EXPECT_EQ (s.filledSlots, 0);
    EXPECT_TRUE (s.listening);
    rig.play (hitsAt ({0.4f}));
    EXPECT_EQ (rig.takeCount(), 1);
}

TEST (CaptureGrid, FreshEngineDefaults)
{
    CaptureEngine engine;
    const auto s = engine.getStatus();
    EXPECT_EQ (s.layers, 6);
    EXPECT_EQ (s.variants, 2);
    EXPECT_EQ (s.capacity, 12);
    EXPECT_EQ (engine.getRetriggerMs(), 70);
    EXPECT_FALSE (s.listening);
    EXPECT_FALSE (s.full);
    EXPECT_EQ (s.takeCount, 0);
    EXPECT_FLOAT_EQ (s.inputLevelDb, -100.0f);

    engine.prepare (48000.0, 2, 256);
    // 70 ms at 48000 Hz is 3360 frames.
    EXPECT_EQ (engine.getRetriggerFrames(), 3360);
    // A sample rate of zero falls back to 44100 Hz.
    engine.prepare (0.0, 2, 256);
    EXPECT_DOUBLE_EQ (engine.getSampleRate(), 44100.0);
    // The setter returns the value actually applied, held to 20..500 ms.
    EXPECT_EQ (engine.setRetriggerMs (5), 20);
    EXPECT_EQ (engine.setRetriggerMs (9999), 500);
}
