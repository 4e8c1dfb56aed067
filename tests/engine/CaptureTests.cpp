// Hit detection and recording, driven through the engine's process() with synthetic input.
#include "EngineRig.h"

#include <gtest/gtest.h>

using namespace signals;

TEST (Capture, SilenceStartsNothingAndMeterReadsFloor)
{
    Rig rig;
    rig.silence (500);
    const auto s = rig.engine.getStatus();
    EXPECT_EQ (s.takeCount, 0);
    EXPECT_FLOAT_EQ (s.inputLevelDb, -100.0f);
    EXPECT_FALSE (rig.engine.isRecording());
}

TEST (Capture, StartThresholdIsInclusive)
{
    struct Case
    {
        float level;
        bool starts;
    };
    for (auto c : {Case{0.02f, true}, Case{0.0199f, false}})
    {
        Rig rig;
        Signal sig (ms (50));
        sig.set (ms (20), c.level);
        rig.play (sig);
        EXPECT_EQ (rig.engine.isRecording(), c.starts) << c.level;
    }
}

TEST (Capture, PreRollArrivesOldestFirst)
{
    // A quiet ramp below the start threshold fills the pre-roll; the click then starts a take that
    // must begin with the last 5 ms (220 frames) of the ramp in their original order.
    Rig rig (1);
    Signal sig (ms (20));
    const int click = ms (20);
    auto ramp = [] (int i) { return 0.010f + 0.00002f * (float)i; };
    for (int i = 0; i < 300; ++i)
        sig.set (click - 300 + i, ramp (i));
    sig.set (click, 0.5f);
    sig.extendTo (click + ms (500));
    rig.play (sig);

    ASSERT_EQ (rig.takeCount(), 1);
    const auto info = rig.engine.getSlotInfo (0, 0);
    EXPECT_EQ (rig.engine.getSlotOnsetFrame (0, 0), click - 220);
    EXPECT_EQ (info.numSamples, 220 + 1 + 3528); // pre-roll, click, 80 ms kept after the last sound

    rig.engine.auditionSlot (0, 0);
    const auto out = rig.silence (100);
    for (int i = 0; i < 220; ++i)
        ASSERT_FLOAT_EQ (out[(size_t)i], 0.85f * ramp (80 + i)) << i;
    EXPECT_FLOAT_EQ (out[220], 0.85f * 0.5f);
}

TEST (Capture, HitsWithinRetriggerTimeStayOneTake)
{
    Rig rig;
    Signal sig (ms (10));
    sig.sineHit (ms (10), 0.5f, 180.0, 10.0, 30.0);
    sig.sineHit (ms (50), 0.5f, 180.0, 10.0, 30.0);
    sig.extendTo (ms (900));
    rig.play (sig);
    EXPECT_EQ (rig.takeCount(), 1);
}

TEST (Capture, QuietGapRearmsAndSplitsExactlyAtTheSecondHit)
{
    Rig rig;
    Signal sig (ms (10));
    const int first = ms (10), second = ms (110);
    // Below 0.012 for 18 ms before the second hit, but still ringing above -50 dBFS there (-45.5 dBFS): a
    // ring that has faded below it would give the second hit its whole pre-roll instead.
    sig.sineHit (first, 0.5f, 180.0, 22.0, 300.0);
    sig.set (second, 0.4f);
    sig.sineHit (second + 1, 0.4f, 180.0, 8.0, 60.0);
    sig.extendTo (ms (900));
    rig.play (sig);

    ASSERT_EQ (rig.takeCount(), 2);
    // The louder first hit sorts second; the second hit's take starts on its first loud frame.
    EXPECT_EQ (rig.engine.getSlotOnsetFrame (0, 0), second);
}

TEST (Capture, JumpWhileRingingSplitsAtQuietestFrameBefore)
{
    Rig rig;
    Signal sig (ms (10));
    const int first = ms (10), second = ms (110);
    sig.sineHit (first, 0.3f, 150.0, 150.0, 400.0); // still ringing at about 0.15
    sig.sineHit (second, 0.9f, 150.0, 40.0, 300.0);
    sig.extendTo (ms (1500));
    rig.play (sig);

    ASSERT_EQ (rig.takeCount(), 2);
    const auto onsetOfLouder = rig.engine.getSlotOnsetFrame (0, 1);
    // Quietest point of the 12 ms before the second hit, which a split carries into the new take.
    EXPECT_GE (onsetOfLouder, second - ms (12));
    EXPECT_LT (onsetOfLouder, second);
}

TEST (Capture, ConstantInputGivesOneTakeHoweverLongItLasts)
{
    // The take ends when the recording holds 220500 frames (5 s at 44100 Hz, pre-roll included). The
    // input going on after that, for two more limits' worth, is the same sound and not a new hit: nothing
    // more is taken until it has gone quiet, and a hit after that is a take again.
    Rig rig (1);
    Signal sig (ms (10));
    const int start = ms (10);
    sig.extendTo (start + 3 * 220500);
    for (int i = start; i < sig.size(); ++i)
        sig.samples[(size_t)i] = 0.1f;
    const int hit = sig.size() + ms (400);
    sig.sineHit (hit, 0.5f, 180.0, 20.0, 300.0);
    sig.extendTo (hit + ms (900));
    rig.play (sig);

    ASSERT_EQ (rig.takeCount(), 2);
    // 220 pre-roll frames + 220280 input frames, trimmed to start 4 ms before the first loud frame.
    EXPECT_EQ (rig.engine.getSlotOnsetFrame (0, 0), start - 176);
    EXPECT_EQ (rig.engine.getSlotInfo (0, 0).numSamples, 220500 - (220 - 176));
    EXPECT_EQ (rig.engine.getSlotOnsetFrame (0, 1), hit - 176);
}

TEST (Capture, TakeEnds350msAfterTheLevelFalls)
{
    Rig rig (1, rate, 1); // single-frame blocks show the exact frame the take ends on
    Signal sig (ms (5));
    const int start = ms (5);
    for (int i = 0; i < ms (100); ++i)
        sig.set (start + i, 0.3f);
    const int fell = start + ms (100);
    sig.extendTo (fell + ms (350) + 10);

    bool endedEarly = false;
    int endedAt = -1;
    rig.play (sig,
              [&] (int pos)
              {
                  if (endedAt < 0 && pos > start && !rig.engine.isRecording())
                      endedAt = pos;
                  if (pos < fell + ms (350) - 1 && pos > start && !rig.engine.isRecording())
                      endedEarly = true;
              });
    EXPECT_FALSE (endedEarly);
    EXPECT_EQ (endedAt, fell + ms (350));
}

TEST (Capture, StoppingListeningLosesTheTakeInProgress)
{
    Rig rig;
    Signal sig (ms (10));
    sig.sineHit (ms (10), 0.5f, 180.0, 40.0, 200.0);
    rig.play (sig);
    ASSERT_TRUE (rig.engine.isRecording());
    rig.engine.setListening (false);
    rig.silence (600);
    rig.engine.setListening (true);
    rig.silence (600);
    EXPECT_EQ (rig.takeCount(), 0);
}

TEST (Capture, MonoLayoutGivesMonoTakes)
{
    Rig rig (1);
    Signal sig (ms (10));
    sig.sineHit (ms (10), 0.5f);
    sig.extendTo (ms (900));
    rig.play (sig);
    ASSERT_EQ (rig.takeCount(), 1);
    TempDir temp;
    const auto dir = temp.dir;
    ASSERT_TRUE (rig.engine.saveTakes (dir, "m").ok);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (new juce::FileInputStream (dir.getChildFile ("m_v01_rr01.wav")), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 1u);
}

TEST (Capture, MeterHoldsThePeakUntilAsked)
{
    Rig rig;
    rig.engine.setListening (false);
    Signal sig (ms (20));
    sig.set (ms (10), 0.5f);
    rig.play (sig);
    EXPECT_NEAR (rig.engine.getStatus().inputLevelDb, 20.0f * std::log10 (0.5f), 1.0e-4f);
    EXPECT_FLOAT_EQ (rig.engine.getStatus().inputLevelDb, -100.0f);
}

TEST (Capture, ReleaseAndBlocksBeforeTheFirstPrepareAreHarmless)
{
    // Hosts and the standalone holder may release, or even play, before preparing.
    CaptureEngine engine;
    engine.release();
    engine.setListening (true);
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    buffer.setSample (0, 10, 0.5f);
    engine.process (buffer, 2, 2);
    EXPECT_EQ (buffer.getSample (0, 10), 0.5f);
    EXPECT_FALSE (engine.isRecording());
    engine.prepare (rate, 2, 64);
    engine.release();
    EXPECT_EQ (engine.getStatus().takeCount, 0);
}
