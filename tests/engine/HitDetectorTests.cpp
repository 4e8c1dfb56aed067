// What the detector decides, driven directly with a host of its own: where a recording starts (its
// pre-roll from the capture ring, or from the small pre-roll ring after a reset or a take that ended just
// before), where it ends, where a second hit cuts it (before its pre-roll when the old sound has faded, at
// the hit when it is still audible, at the quietest point before it over a loud sound, its pre-roll
// included), and which recordings are nobody's (a full grid, STOP, a tail past
// the length limit, non-finite input).
#include "DetectorRig.h"

#include <gtest/gtest.h>

using namespace detector_rig;

namespace
{
// The last frame of `s` at or above the silence level.
int lastAudible (const std::vector<float>& s)
{
    for (int i = (int)s.size() - 1; i >= 0; --i)
        if (std::abs (s[(size_t)i]) >= DetectorTuning::silenceLevel)
            return i;
    return -1;
}

std::vector<float> constant (int frames, float value)
{
    return std::vector<float> ((size_t)frames, value);
}

} // namespace

TEST (HitDetector, AHitOutOfSilenceIsRecordedWithItsPreRollUntilTheEndSilence)
{
    Rig rig;
    rig.token = 3;
    const int hit = 1000;
    std::vector<float> s ((size_t)hit, 0.0f);
    addHit (s, hit, 0.5f, 20.0, 300.0);
    s.resize (s.size() + (size_t)ms (500), 0.0f);
    rig.play (s);

    ASSERT_EQ (rig.recordings.size(), 1u);
    const auto& r = rig.recordings[0];
    const int preRoll = rig.detector.getPreRollSamples();
    EXPECT_EQ (r.firstInputFrame, hit - preRoll);
    EXPECT_EQ (r.token, 3);
    // It ends with the end rule's whole run of silence after the last audible frame.
    EXPECT_EQ (r.firstInputFrame + r.length,
               lastAudible (s) + 1 + ms (DetectorTuning::endSilenceSeconds * 1000.0));
    const auto recorded = rig.samplesOf (r);
    for (int i = 0; i < r.length; ++i)
        ASSERT_EQ (recorded[(size_t)i], s[(size_t)(r.firstInputFrame + i)]) << i;
    EXPECT_FALSE (rig.detector.isRecording());
}

TEST (HitDetector, ARecordingBelongsToTheTokenItStartedUnder)
{
    Rig rig;
    std::vector<float> s;
    addHit (s, 0, 0.5f, 20.0, 100.0);
    rig.play (s);
    ASSERT_TRUE (rig.detector.isRecording());
    rig.token = 1; // a reset asked for while it records
    rig.playSilence (ms (500));
    ASSERT_EQ (rig.recordings.size(), 1u);
    EXPECT_EQ (rig.recordings[0].token, 0);
}

TEST (HitDetector, AFullGridStartsNoRecording)
{
    Rig rig;
    rig.full = true;
    std::vector<float> s (100, 0.0f);
    addHit (s, 100, 0.5f, 20.0, 300.0);
    s.resize (s.size() + (size_t)ms (500), 0.0f);
    rig.play (s);
    EXPECT_TRUE (rig.recordings.empty());
    EXPECT_FALSE (rig.detector.isRecording());

    rig.full = false;
    rig.play (s);
    ASSERT_EQ (rig.recordings.size(), 1u);
    EXPECT_EQ (rig.recordings[0].firstInputFrame,
               (juce::int64)s.size() + 100 - rig.detector.getPreRollSamples());
}

// A second hit after a quiet gap: over a sound that has faded it starts with its whole pre-roll and the
// old take ends just before; over a ring still audible (between the silence and the quiet level) the cut
// is at the hit's first frame.
TEST (HitDetector, ASecondHitCutsBeforeItsPreRollOnlyWhereTheOldSoundHasFaded)
{
    struct Case
    {
        const char* name;
        float ringLevel; // a held tone under the second hit, after the first has died away
        bool faded;
    };
    for (const auto c : {Case{"faded", 0.0f, true}, Case{"audible ring", 0.008f, false}})
    {
        Rig rig;
        const int first = 500, second = first + ms (150);
        std::vector<float> s ((size_t)first, 0.0f);
        addHit (s, first, 0.5f, 3.0, 50.0);
        if (c.ringLevel > 0.0f)
            addHit (s, first + ms (40), c.ringLevel, 1.0e9, 110.0);
        addHit (s, second, 0.5f, 20.0, 300.0);
        s.resize (s.size() + (size_t)ms (500), 0.0f);
        rig.play (s);

        ASSERT_EQ (rig.recordings.size(), 2u) << c.name;
        const int preRoll = rig.detector.getPreRollSamples();
        const juce::int64 cut = c.faded ? second - preRoll : second;
        EXPECT_EQ (rig.recordings[0].firstInputFrame, first - preRoll) << c.name;
        EXPECT_EQ (rig.recordings[0].firstInputFrame + rig.recordings[0].length, cut) << c.name;
        EXPECT_EQ (rig.recordings[1].firstInputFrame, cut) << c.name;
        // The new take starts inside the old one's frames in the ring, without a copy.
        EXPECT_EQ (rig.recordings[1].ringStart, rig.recordings[0].ringStart + rig.recordings[0].length)
            << c.name;
    }
}

// A strong jump over a sound still loud splits at the quietest point of the few milliseconds before it, but
// only once the retrigger time has passed since the take's hit.
TEST (HitDetector, AJumpOverALoudSoundSplitsOnlyPastTheRetriggerTime)
{
    const int retrigger = ms (20);
    for (const double afterMs : {10.0, 80.0})
    {
        Rig rig (1, retrigger);
        const int first = 500, second = first + ms (afterMs);
        std::vector<float> s ((size_t)first, 0.0f);
        addHit (s, first, 0.5f, 40.0, 300.0);
        addHit (s, second, 0.5f, 40.0, 300.0);
        s.resize (s.size() + (size_t)ms (600), 0.0f);
        rig.play (s);

        if (afterMs * rate / 1000.0 < retrigger)
        {
            EXPECT_EQ (rig.recordings.size(), 1u) << afterMs;
            continue;
        }
        ASSERT_EQ (rig.recordings.size(), 2u) << afterMs;
        const auto cut = rig.recordings[1].firstInputFrame;
        EXPECT_EQ (rig.recordings[0].firstInputFrame + rig.recordings[0].length, cut);
        EXPECT_LT (cut, second) << afterMs;
        EXPECT_GE (cut, second - ms (DetectorTuning::splitSearchSeconds * 1000.0)) << afterMs;
    }
}

// When the capture ring holds less than a pre-roll since the last take or reset, the pre-roll is what the
// small ring holds, oldest first: silence after a reset, the frames from before the last take after a take
// that ended just before.
TEST (HitDetector, APreRollTooCloseBehindATakeOrAResetComesFromThePreRollRing)
{
    const int close = 100;                           // idle frames before the hit, fewer than a pre-roll
    const float before = 0.01f, justBefore = 0.005f; // both below the start threshold
    struct Case
    {
        const char* name;
        bool reset; // else a take that ended `close` frames before the hit
    };
    for (const auto c : {Case{"after a reset", true}, Case{"after a take", false}})
    {
        Rig rig;
        const int preRoll = rig.detector.getPreRollSamples();
        ASSERT_GT (preRoll, close);
        rig.play (constant (1000, before));
        if (c.reset)
        {
            rig.detector.reset();
        }
        else
        {
            // A take that ends on the frame just before the idle ones.
            std::vector<float> take;
            addHit (take, 0, 0.5f, 3.0, 50.0);
            rig.play (take);
            for (int i = 0; i < ms (600) && rig.recordings.empty(); ++i)
                rig.playSilence (1);
            ASSERT_EQ (rig.recordings.size(), 1u);
        }
        auto s = constant (close, justBefore);
        addHit (s, close, 0.5f, 20.0, 300.0);
        s.resize (s.size() + (size_t)ms (500), 0.0f);
        const juce::int64 hit = rig.frame + close;
        rig.play (s);

        ASSERT_EQ (rig.recordings.size(), c.reset ? 1u : 2u) << c.name;
        const auto& r = rig.recordings.back();
        EXPECT_EQ (r.firstInputFrame, hit - preRoll) << c.name;
        const auto recorded = rig.samplesOf (r);
        const float older = c.reset ? 0.0f : before;
        for (int i = 0; i < preRoll - close; ++i)
            ASSERT_EQ (recorded[(size_t)i], older) << c.name << " frame " << i;
        for (int i = preRoll - close; i < preRoll; ++i)
            ASSERT_EQ (recorded[(size_t)i], justBefore) << c.name << " frame " << i;
        EXPECT_EQ (recorded[(size_t)preRoll], 0.5f) << c.name;
    }
}

// STOP (no more listening) drops the recording; CLEAR while listening follows it as a tail that is never
// stored. Either way the next hit is a take as usual.
TEST (HitDetector, ARecordingCutOffByStopOrClearIsNeverStored)
{
    for (const bool stop : {true, false})
    {
        Rig rig;
        std::vector<float> hit;
        addHit (hit, 0, 0.5f, 40.0, 300.0);
        hit.resize ((size_t)ms (500), 0.0f);
        rig.play (std::vector<float> (hit.begin(), hit.begin() + ms (50)));
        ASSERT_TRUE (rig.detector.isRecording());
        if (stop)
            rig.listening = false;
        else
            rig.detector.followAsTail();
        rig.play (std::vector<float> (hit.begin() + ms (50), hit.end()));
        EXPECT_TRUE (rig.recordings.empty()) << stop;

        rig.listening = true;
        rig.play (hit);
        rig.playSilence (ms (500));
        EXPECT_EQ (rig.recordings.size(), 1u) << stop;
    }
}

// A sound longer than the take limit is cut there; what follows is its tail, never stored, however long it
// goes on. A stroke after it has died away is a take again.
TEST (HitDetector, ASoundPastTheLengthLimitIsCutAndItsTailNeverStored)
{
    Rig rig;
    const int start = 1000;
    std::vector<float> s ((size_t)start, 0.0f);
    addHit (s, start, 0.3f, 1.0e9, 7000.0); // a held tone, 7 s
    s.resize (s.size() + (size_t)ms (600), 0.0f);
    rig.play (s);

    ASSERT_EQ (rig.recordings.size(), 1u);
    EXPECT_EQ (rig.recordings[0].firstInputFrame, start - rig.detector.getPreRollSamples());
    EXPECT_EQ (rig.recordings[0].length, rig.detector.getMaxTakeSamples());
    EXPECT_FALSE (rig.detector.isRecording());

    std::vector<float> hit;
    addHit (hit, 0, 0.5f, 20.0, 300.0);
    hit.resize ((size_t)ms (500), 0.0f);
    rig.play (hit);
    EXPECT_EQ (rig.recordings.size(), 2u);
}

// Non-finite samples count as silence: they start nothing, and a take stores them as zeros.
TEST (HitDetector, NonFiniteInputIsSilence)
{
    Rig rig;
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> s (500, 0.0f);
    s.insert (s.end(), {inf, -inf, nan, inf});
    s.resize (s.size() + (size_t)ms (500), 0.0f);
    rig.play (s);
    EXPECT_TRUE (rig.recordings.empty());
    EXPECT_FALSE (rig.detector.isRecording());

    std::vector<float> hit;
    addHit (hit, 0, 0.5f, 20.0, 300.0);
    hit[10] = nan;
    hit[11] = inf;
    hit.resize ((size_t)ms (500), 0.0f);
    rig.play (hit);
    ASSERT_EQ (rig.recordings.size(), 1u);
    const auto recorded = rig.samplesOf (rig.recordings[0]);
    const int preRoll = rig.detector.getPreRollSamples();
    EXPECT_EQ (recorded[(size_t)(preRoll + 9)], hit[9]);
    EXPECT_EQ (recorded[(size_t)(preRoll + 10)], 0.0f);
    EXPECT_EQ (recorded[(size_t)(preRoll + 11)], 0.0f);
    EXPECT_EQ (recorded[(size_t)(preRoll + 12)], hit[12]);
}

// Each frame's level is its loudest finite sample over the level channels, whichever channel holds it and
// however many there are (they are taken a few at a time), over runs longer than the detector's own.
TEST (HitDetector, AFramesLevelIsItsLoudestFiniteSampleOnTheLevelChannels)
{
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        int channels;
        juce::uint32 levelMask; // 0: every channel
    };
    for (const auto& c : {Case{1, 0}, Case{2, 0}, Case{3, 0}, Case{4, 0}, Case{5, 0}, Case{9, 0},
                          Case{6, 0b100110}, Case{2, 0b10}})
    {
        Rig rig (c.channels);
        rig.detector.prepare (rate, c.channels, ms (20), c.levelMask);
        juce::Random random (c.channels * 7 + (int)c.levelMask);
        const int frames = 3000;
        juce::AudioBuffer<float> buffer (c.channels, frames);
        std::vector<float> expected ((size_t)frames, 0.0f);
        for (int i = 0; i < frames; ++i)
            for (int ch = 0; ch < c.channels; ++ch)
            {
                // Quiet enough that no take starts; now and then a channel's sample is not finite.
                float v = (random.nextFloat() - 0.5f) * 0.03f;
                if (random.nextInt (50) == 0)
                    v = random.nextBool() ? nan : (random.nextBool() ? inf : -inf);
                buffer.setSample (ch, i, v);
                const bool counts = c.levelMask == 0 || ((c.levelMask >> ch) & 1) != 0;
                if (counts && std::isfinite (v))
                    expected[(size_t)i] = std::max (expected[(size_t)i], std::abs (v));
            }
        float peak = 0.0f;
        rig.detector.processListening (buffer, c.channels, frames, 0, peak);
        ASSERT_FALSE (rig.detector.isRecording()) << c.channels;

        const auto& ring = rig.detector.getRing();
        const auto first = ring.getWritePosition() - frames;
        int wrong = 0;
        for (int i = 0; i < frames; ++i)
            wrong += ring.levelAt (first + i) != expected[(size_t)i] ? 1 : 0;
        EXPECT_EQ (wrong, 0) << c.channels << " channels, mask " << (int)c.levelMask;
        EXPECT_EQ (peak, *std::max_element (expected.begin(), expected.end())) << c.channels;
    }
}

// A hit so soon after a take's start that the search for its cut reaches back into the take's pre-roll,
// whose frames came while no take recorded: the cut is at the quietest point there, whether the pre-roll is
// in the capture ring after a long idle stretch, across the ring's wrap, or comes from the small pre-roll
// ring just after a take. The quietest point is a run of zeros in the idle noise, at the very start of the
// pre-roll or further in; the earliest neighbourhood of nothing but zeros is half a neighbourhood into it.
TEST (HitDetector, ACutSoonAfterATakeStartsFindsTheQuietestPointOfItsPreRoll)
{
    struct Case
    {
        const char* name;
        int idleFrames; // noise before the hit (after the earlier take, if any)
        bool afterATake;
    };
    // The second hit after the first, past the retrigger time; its search window reaches the take's start.
    const int retrigger = ms (10), after = ms (6.5);
    Rig probe;
    const int capacity = (int)probe.detector.getRing().getCapacity();
    const int preRoll = probe.detector.getPreRollSamples();
    const int half = std::max (1, (int)std::lround (rate * DetectorTuning::quietNeighbourhoodSeconds));
    const int close = 100; // idle frames after a take, fewer than a pre-roll
    ASSERT_LT (preRoll + after, ms (DetectorTuning::splitSearchSeconds * 1000.0));

    // Below the start threshold, never silent.
    auto noise = [] (int frames)
    {
        std::vector<float> s ((size_t)frames);
        for (int i = 0; i < frames; ++i)
            s[(size_t)i] = (i % 2 == 0 ? 1.0f : -1.0f) * (0.004f + 0.002f * (float)(i % 5));
        return s;
    };
    // A flat stroke, loud enough to start a take and soft enough for the next to jump over it.
    auto stroke = [] (std::vector<float>& s, int frames)
    {
        for (int i = 0; i < frames; ++i)
            s.push_back (i % 2 == 0 ? 0.06f : -0.06f);
    };
    auto zeros = [half] (std::vector<float>& s, int from)
    { std::fill (s.begin() + from, s.begin() + from + 2 * half + 5, 0.0f); };

    for (const auto c : {Case{"long idle", ms (2000), false}, Case{"across the wrap", capacity + 100, false},
                         Case{"just after a take", close, true}})
        for (const int dipAt : {1, 37, preRoll - close + 20})
        {
            Rig rig (1, retrigger);
            if (c.afterATake)
            {
                // The earlier take's pre-roll: the hit's pre-roll gets its newest frames before those since.
                auto earlier = noise (ms (50));
                if (dipAt < preRoll - close)
                    zeros (earlier, (int)earlier.size() - preRoll + close + dipAt);
                stroke (earlier, after);
                rig.play (earlier);
                for (int i = 0; i < ms (600) && rig.recordings.empty(); ++i)
                    rig.playSilence (1);
                ASSERT_EQ (rig.recordings.size(), 1u) << c.name << " " << dipAt;
            }
            auto s = noise (c.idleFrames);
            const auto hit = rig.frame + c.idleFrames;
            if (const int at = c.idleFrames - preRoll + dipAt; at >= 0)
                zeros (s, at);
            stroke (s, after);
            addHit (s, (int)s.size(), 0.5f, 20.0, 300.0);
            rig.play (s);

            const size_t take = c.afterATake ? 1 : 0;
            ASSERT_GT (rig.recordings.size(), take + 1) << c.name << " " << dipAt;
            EXPECT_EQ (rig.recordings[take].firstInputFrame, hit - preRoll) << c.name << " " << dipAt;
            EXPECT_EQ (rig.recordings[take].length, dipAt + half) << c.name << " " << dipAt;
            EXPECT_EQ (rig.recordings[take + 1].firstInputFrame, hit - preRoll + dipAt + half) << c.name;
        }
}
