// Where a take starts before its attack when its hit lands on the previous stroke's ring: every take of a
// recording must start the same distance before its attack, so that layers and round robins line up.
#include "EngineRig.h"
#include "KitRecordings.h"
#include "MissingFixture.h"

#include <gtest/gtest.h>

using namespace signals;

namespace
{
// One of the kit's recordings (channel 0, whole), at `sampleRate`; empty when it cannot be read.
std::vector<float> kitSound (const juce::String& name, double sampleRate)
{
    const auto recording = drumKit::read (name);
    if (recording.isEmpty())
        return {};
    const int n = recording.size();
    const auto* channel = recording.audio.getReadPointer (0);
    if (recording.sampleRate == sampleRate)
        return {channel, channel + n};

    const double ratio = recording.sampleRate / sampleRate;
    std::vector<float> out ((size_t)(n / ratio));
    juce::LagrangeInterpolator resampler;
    resampler.process (ratio, channel, out.data(), (int)out.size(), n, 0);
    return out;
}

int firstAtLeast (const std::vector<float>& sound, float level)
{
    return drumKit::firstAtLeast (sound.data(), (int)sound.size(), level);
}

// The first frame of the 350 ms below -50 dBFS that end the sound's take (its ring dips below -50 dBFS
// and comes back before that).
int fadedFrom (const std::vector<float>& sound, double sampleRate)
{
    const int needed = ms (350.0, sampleRate);
    int run = 0;
    for (int i = firstAtLeast (sound, 0.02f); i < (int)sound.size(); ++i)
    {
        run = std::abs (sound[(size_t)i]) < 0.0032f ? run + 1 : 0;
        if (run >= needed)
            return i - run + 1;
    }
    return (int)sound.size();
}

std::vector<juce::int64> onsetsInOrder (Rig& rig)
{
    std::vector<juce::int64> onsets;
    for (int r = 0; r < rig.engine.getLayers(); ++r)
        for (int c = 0; c < rig.engine.getVariants(); ++c)
            if (rig.engine.getSlotInfo (r, c).hasTake)
                onsets.push_back (rig.engine.getSlotOnsetFrame (r, c));
    std::sort (onsets.begin(), onsets.end());
    return onsets;
}
} // namespace

TEST (DetectorLeadIn, HitOnAFadedRingStartsAsFarBeforeItsAttackAsAHitOutOfSilence)
{
    if (!drumKit::folder().isDirectory())
        VANTREEL_MISSING_FIXTURE ("hydrogen-data is not installed");

    // A tom struck out of silence, then again and again, each stroke landing after the one before has
    // fallen below -50 dBFS for good but before its take has ended 350 ms later: the ring under the new
    // hit (-50 to -80 dBFS) is nothing to keep in the old take. Clean, and over a -55 dBFS noise floor
    // (into which the ring has sunk), at 44.1 and 96 kHz.
    struct Case
    {
        double rate;
        double noiseDb; // 0: clean
    };
    for (const auto c : {Case{44100.0, 0.0}, Case{96000.0, 0.0}, Case{44100.0, -55.0}, Case{96000.0, -55.0}})
    {
        const auto tom = kitSound ("Tom1-Hard", c.rate);
        ASSERT_FALSE (tom.empty());
        const int attack = firstAtLeast (tom, 0.02f), faded = fadedFrom (tom, c.rate);
        ASSERT_LT (faded + ms (300.0, c.rate), (int)tom.size()) << "the tom must ring past its restrokes";

        Signal sig;
        std::vector<int> attacks;
        const auto strike = [&] (int at)
        {
            sig.extendTo (at + (int)tom.size());
            for (size_t i = 0; i < tom.size(); ++i)
                sig.samples[(size_t)at + i] += tom[i];
            attacks.push_back (at + attack);
        };
        int at = ms (200.0, c.rate);
        strike (at);
        for (const double afterFadingMs : {25.0, 60.0, 150.0, 300.0})
            strike (at += faded + ms (afterFadingMs, c.rate));
        sig.extendTo (sig.size() + ms (600.0, c.rate));
        if (c.noiseDb < 0.0)
            sig.noiseFloor (c.noiseDb);

        Rig rig (1, c.rate);
        rig.play (sig);
        const auto onsets = onsetsInOrder (rig);
        ASSERT_EQ (onsets.size(), attacks.size()) << c.rate << " Hz, noise " << c.noiseDb;
        const auto leadIn = [&] (size_t k) { return attacks[k] - onsets[k]; };
        EXPECT_GE (leadIn (0), ms (4.0, c.rate) - 1) << "out of silence";
        for (size_t k = 1; k < onsets.size(); ++k)
            EXPECT_NEAR ((double)leadIn (k), (double)leadIn (0), 1.0)
                << "stroke " << k << " at " << c.rate << " Hz, noise " << c.noiseDb;
    }
}

TEST (DetectorLeadIn, HitOnALowRingStillAboveSilenceSplitsAtItsFirstLoudFrame)
{
    // A 40 Hz ring held at -49 dBFS, as a kick's or floor tom's last audible ring: near every zero crossing
    // its frames stay below -50 dBFS for 9 ms, yet it is still sounding. Hits over it after a quiet gap,
    // at phases spread over one period of it, must each split exactly at their first loud frame, as over
    // any ring still audible, never with a pre-roll as over a faded one.
    Signal sig (ms (100));
    const int ringAt = ms (100);
    sig.sineHit (ringAt, 0.5f, 180.0, 10.0, 100.0);
    sig.sineHit (ringAt, 0.0036f, 40.0, 1.0e9, 2500.0);
    std::vector<int> hits;
    for (int k = 0; k < 8; ++k)
    {
        const int hit = ringAt + ms (250.0 * (k + 1) + 25.0 * k / 8.0);
        sig.samples[(size_t)hit] += 0.4f;
        sig.sineHit (hit + 1, 0.4f, 180.0, 8.0, 60.0);
        hits.push_back (hit);
    }
    sig.extendTo (sig.size() + ms (600));

    Rig rig (1);
    rig.play (sig);
    const auto onsets = onsetsInOrder (rig);
    ASSERT_EQ (onsets.size(), hits.size() + 1);
    for (size_t k = 0; k < hits.size(); ++k)
        EXPECT_EQ (onsets[k + 1], hits[k]) << "hit " << k;
}
