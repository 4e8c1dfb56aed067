// The detector on input that breaks a naive peak-jump detector: noisy decays, soft second hits, noisy
// preamps, real drum recordings and corrupt samples.
#include "EngineRig.h"
#include "KitRecordings.h"
#include "MissingFixture.h"

#include <gtest/gtest.h>

using namespace signals;

namespace
{
// Plays `sig` then enough silence for the last take to end.
int countTakes (Rig& rig, Signal sig)
{
    sig.extendTo (sig.size() + ms (600));
    rig.play (sig);
    return rig.takeCount();
}
} // namespace

TEST (DetectorRobustness, NoisyDecayNeverSplits)
{
    struct Case
    {
        const char* name;
        float level;
        double tauMs, lengthMs;
    };
    const Case cases[] = {
        {"closed hat", 0.6f, 25.0, 250.0},
        {"snare wires", 0.9f, 80.0, 700.0},
        {"crash", 0.8f, 450.0, 3000.0},
        {"soft ride", 0.2f, 600.0, 3500.0},
    };
    for (const auto& c : cases)
    {
        for (unsigned seed = 1; seed <= 3; ++seed)
        {
            Rig rig;
            Signal sig (ms (20));
            sig.noiseHit (ms (20), c.level, c.tauMs, c.lengthMs, seed);
            EXPECT_EQ (countTakes (rig, sig), 1) << c.name << " seed " << seed;
        }
    }
}

TEST (DetectorRobustness, SoftSecondHitWhileRingingSplits)
{
    // A tom still ringing at about 0.2 when a mallet hit rising over 4 ms arrives.
    Rig rig;
    Signal sig (ms (20));
    const int second = ms (20) + ms (150);
    sig.sineHit (ms (20), 0.45f, 110.0, 200.0, 900.0);
    sig.sineHit (second, 0.6f, 140.0, 120.0, 900.0, 4.0);
    ASSERT_EQ (countTakes (rig, sig), 2);

    // The second take starts where the rise began, not somewhere inside it.
    const auto onset = rig.engine.getSlotOnsetFrame (0, 1);
    EXPECT_GE (onset, second - ms (12));
    EXPECT_LE (onset, second + ms (1));
}

TEST (DetectorRobustness, SmoothRiseOutOfQuietGapSplitsWhereItBegins)
{
    // A kick starting at a zero crossing climbs from 0.012 to 0.02 within a few frames, sample by
    // sample: the quiet run ends before the start threshold is reached, and the envelope follows.
    Rig rig;
    Signal sig (ms (20));
    sig.sineHit (ms (20), 0.5f, 180.0, 10.0, 80.0);
    const int second = ms (20) + ms (140);
    sig.sineHit (second, 0.5f, 60.0, 80.0, 400.0, 0.0, 0.0);
    ASSERT_EQ (countTakes (rig, sig), 2);
    const auto onset = std::max (rig.engine.getSlotOnsetFrame (0, 0), rig.engine.getSlotOnsetFrame (0, 1));
    EXPECT_GE (onset, second - ms (12));
    EXPECT_LE (onset, second + ms (1));
}

TEST (DetectorRobustness, NoisyPreampStillEndsTakes)
{
    // Input noise at -55 dBFS RMS: its peaks sit above the fixed silence threshold all the time.
    Rig rig (1);
    Signal sig (ms (300));
    const float levels[] = {0.2f, 0.5f, 0.35f};
    int at = ms (300);
    std::vector<int> hits;
    for (float level : levels)
    {
        hits.push_back (at);
        sig.sineHit (at, level, 160.0, 40.0, 400.0);
        at += ms (1500);
    }
    sig.extendTo (at);
    sig.noiseFloor (-55.0);

    rig.blockSize = 64;
    const auto ends = rig.playNotingEnds (sig);

    ASSERT_EQ (rig.takeCount(), 3);
    ASSERT_EQ (ends.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        // The decay sinks into the noise within about 0.3 s; the take ends 350 ms later.
        const int length = ends[i] - hits[i];
        EXPECT_GT (length, ms (350)) << i;
        EXPECT_LT (length, ms (350 + 350)) << i;
    }
}

TEST (DetectorRobustness, DitheredEightBitInputStillEndsTakes)
{
    // An 8 kHz, 8-bit recording with dither: between hits three frames in four are exactly 0 and the
    // rest are one step (1/128, above the fixed silence threshold) either way.
    constexpr double eightK = 8000.0;
    Rig rig (1, eightK, 64);
    std::mt19937 gen (3);
    std::uniform_real_distribution<float> u (-0.5f, 0.5f);
    auto quantise = [&] (float x) { return std::round (x * 128.0f + u (gen) - u (gen)) / 128.0f; };

    const int hit = (int)(0.2 * eightK), toneLength = (int)(0.3 * eightK), fade = (int)(0.25 * eightK);
    Signal sig ((int)(6.5 * eightK));
    for (int i = 0; i < sig.size(); ++i)
    {
        float x = 0.0f;
        if (i >= hit && i < hit + toneLength)
        {
            const int k = i - hit;
            const float gain =
                k >= toneLength - fade ? (float)std::sin (M_PI / 2.0 * (toneLength - k) / fade) : 1.0f;
            x = 0.5f * gain * (float)std::sin (2.0 * M_PI * 200.0 * k / eightK);
        }
        sig.samples[(size_t)i] = quantise (x);
    }

    int endedAt = -1;
    rig.play (sig,
              [&] (int pos)
              {
                  if (endedAt < 0 && pos > hit + toneLength && !rig.engine.isRecording())
                      endedAt = pos;
              });
    ASSERT_EQ (rig.takeCount(), 1);
    ASSERT_GT (endedAt, 0) << "the take ran to its 5 s limit";
    EXPECT_LT (endedAt - (hit + toneLength), (int)(0.8 * eightK));
}

TEST (DetectorRobustness, CorruptSamplesDoNotScrambleTheGrid)
{
    Rig rig;
    Signal sig (ms (20));
    const float levels[] = {0.6f, 0.2f, 0.4f};
    int at = ms (20);
    for (float level : levels)
    {
        sig.sineHit (at, level, 180.0, 30.0, 300.0);
        sig.set (at + ms (20), std::numeric_limits<float>::quiet_NaN());
        sig.set (at + ms (30), std::numeric_limits<float>::infinity());
        sig.set (at + ms (40), -std::numeric_limits<float>::infinity());
        sig.set (at + ms (50), 1.0e-40f);
        at += ms (700);
    }
    sig.set (at, std::numeric_limits<float>::quiet_NaN()); // also while waiting
    ASSERT_EQ (countTakes (rig, sig), 3);

    const auto peaks = rig.peaksInGridOrder();
    ASSERT_EQ (peaks.size(), 3u);
    EXPECT_TRUE (std::is_sorted (peaks.begin(), peaks.end()));
    for (float p : peaks)
        EXPECT_TRUE (std::isfinite (p));
    EXPECT_TRUE (std::isfinite (rig.engine.getStatus().inputLevelDb));
}

TEST (DetectorRobustness, RealDrumKitGivesOneTakePerHit)
{
    if (!drumKit::folder().isDirectory())
        VANTREEL_MISSING_FIXTURE ("hydrogen-data is not installed");

    const char* velocities[] = {"Softest", "Soft", "Med", "Hard", "Hardest"};
    const char* instruments[] = {"Kick",     "Snare",     "SnareRimshot", "Tom1",        "Tom2",
                                 "TomFloor", "HatClosed", "HatOpen",      "HatSemiOpen", "Crash",
                                 "Splash",   "Ride",      "Bell",         "Cowbell"};

    for (const char* instrument : instruments)
    {
        Signal sig (ms (200));
        for (const char* velocity : velocities)
        {
            const auto name = juce::String (instrument) + "-" + velocity;
            const auto recording = drumKit::read (name);
            ASSERT_FALSE (recording.isEmpty()) << name;
            const auto& audio = recording.audio;
            // Long cymbal tails are cut at 4.5 s so that every hit fits a take.
            const int n = std::min (recording.size(), ms (4500));
            const int at = sig.size();
            sig.extendTo (at + n + ms (800));
            for (int i = 0; i < n; ++i)
                sig.samples[(size_t)(at + i)] = audio.getSample (0, i);
        }

        // The open hi-hat samples hold a plate rebound 80 ms after the stroke, a genuine second
        // transient; a retrigger time above it keeps each stroke whole.
        Rig rig;
        rig.engine.setRetriggerMs (100);
        EXPECT_EQ (countTakes (rig, sig), 5) << instrument;
        const auto peaks = rig.peaksInGridOrder();
        EXPECT_TRUE (std::is_sorted (peaks.begin(), peaks.end())) << instrument;
    }
}
