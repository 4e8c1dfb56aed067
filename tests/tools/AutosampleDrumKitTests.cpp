// Real recorded drums: velocity layers of one instrument from Debian's hydrogen-data kit, played one after
// another with gaps, must come back as one take per hit, quietest first, attacks intact.
#include "ToolTestSupport.h"
#include "MissingFixture.h"

#include <gtest/gtest.h>

using namespace ToolTest;

namespace
{
const juce::File kitFolder ("/usr/share/hydrogen/data/drumkits/GMRockKit");

struct KitCase
{
    const char* instrument;
    double gapSeconds;   // silence after each sample
    double noiseFloorDb; // 0: a clean recording
    double speed = 1.0;  // below 1: played slower, so that it rings longer
};

struct PlacedHit
{
    juce::String velocity;
    int startFrame;
    double strokeSeconds; // its first sample at the detector's start threshold (0.02)
    float peak;
};

std::ostream& operator<< (std::ostream& os, const KitCase& c)
{
    return os << c.instrument << (c.speed != 1.0 ? " slowed" : "")
              << (c.noiseFloorDb < 0.0 ? " with noise" : "");
}

// Played at `speed` times its own speed (pitch and length change together).
juce::AudioBuffer<float> atSpeed (const juce::AudioBuffer<float>& in, double speed)
{
    if (speed == 1.0)
        return in;
    juce::AudioBuffer<float> padded (1, in.getNumSamples() + 8);
    padded.clear();
    padded.copyFrom (0, 0, in, 0, 0, in.getNumSamples());
    juce::AudioBuffer<float> out (1, (int)(in.getNumSamples() / speed));
    juce::LagrangeInterpolator interpolator;
    interpolator.process (speed, padded.getReadPointer (0), out.getWritePointer (0), out.getNumSamples());
    return out;
}

class AutosampleDrumKit : public ::testing::TestWithParam<KitCase>
{
protected:
    juce::TemporaryFile tempFolder;
    juce::File folder;

    void SetUp() override
    {
        if (!kitFolder.isDirectory())
            VANTREEL_MISSING_FIXTURE ("hydrogen-data is not installed");
        folder = tempFolder.getFile();
        ASSERT_TRUE (folder.createDirectory().wasOk());
    }

    void TearDown() override { folder.deleteRecursively(); }
};
} // namespace

TEST_P (AutosampleDrumKit, OneTakePerHitQuietestFirst)
{
    const auto& c = GetParam();

    // Played out of order, so that the grid really has to sort them.
    const char* velocities[] = {"Med", "Softest", "Hardest", "Soft", "Hard"};

    double rate = 0.0;
    std::vector<juce::AudioBuffer<float>> samples;
    for (auto* v : velocities)
    {
        double sampleRate = 0.0;
        samples.push_back (atSpeed (
            readAudio (kitFolder.getChildFile (juce::String (c.instrument) + "-" + v + ".wav"), sampleRate),
            c.speed));
        ASSERT_TRUE (rate == 0.0 || rate == sampleRate);
        rate = sampleRate;
    }

    const int gap = (int)(c.gapSeconds * rate);
    int total = gap / 2;
    for (const auto& s : samples)
        total += s.getNumSamples() + gap;

    juce::AudioBuffer<float> fixture (1, total);
    fixture.clear();
    std::vector<PlacedHit> placed;
    int position = gap / 2;
    for (size_t i = 0; i < samples.size(); ++i)
    {
        const auto& s = samples[i];
        fixture.addFrom (0, position, s, 0, 0, s.getNumSamples());
        placed.push_back ({velocities[i], position, 0.0, s.getMagnitude (0, 0, s.getNumSamples())});
        position += s.getNumSamples() + gap;
    }
    if (c.noiseFloorDb < 0.0)
    {
        // White noise at this RMS level, the hiss of an ordinary preamp.
        juce::Random random (1234);
        const float amplitude = juce::Decibels::decibelsToGain ((float)c.noiseFloorDb) * std::sqrt (3.0f);
        for (int i = 0; i < total; ++i)
            fixture.addSample (0, i, amplitude * (2.0f * random.nextFloat() - 1.0f));
    }
    // Where each stroke is in what the tool reads, noise and all.
    for (auto& p : placed)
    {
        int stroke = p.startFrame;
        while (stroke < total && std::abs (fixture.getSample (0, stroke)) < 0.02f)
            ++stroke;
        p.strokeSeconds = stroke / rate;
    }
    writeAudio (folder.getChildFile ("kit.wav"), fixture, rate, 24);

    const auto r = runTool ({"kit.wav", "--json"}, folder);
    ASSERT_EQ (r.exitCode, 0) << r.err;
    juce::var doc;
    ASSERT_TRUE (juce::JSON::parse (r.out, doc).wasOk()) << r.out;
    auto* takes = doc["takes"].getArray();
    ASSERT_NE (takes, nullptr);
    ASSERT_EQ (takes->size(), (int)placed.size()) << r.out;

    // Each take starts at a different hit, keeps that hit's attack, and the order runs soft to hard. The
    // onset may come a little before the stroke (the rise below the start threshold, or the noise added
    // to it, belongs to the hit), never after it: a late onset cuts off the attack.
    std::vector<bool> used (placed.size(), false);
    juce::StringArray order;
    for (const auto& t : *takes)
    {
        const double onset = t["onsetSeconds"];
        int match = -1;
        for (size_t i = 0; i < placed.size(); ++i)
            if (onset >= placed[i].strokeSeconds - 0.012 && onset <= placed[i].strokeSeconds + 0.5 / rate)
                match = (int)i;
        ASSERT_GE (match, 0) << "take at " << onset << " s matches no hit\n" << r.out;
        EXPECT_FALSE (used[(size_t)match])
            << "two takes for the hit at " << placed[(size_t)match].strokeSeconds;
        used[(size_t)match] = true;
        order.add (placed[(size_t)match].velocity);

        const auto view = inspectWithExternalTools (folder.getChildFile (t["file"].toString()));
        EXPECT_NEAR (toDb (view.soxPeak), toDb (placed[(size_t)match].peak), 0.5) << t["file"].toString();
        EXPECT_EQ (view.sndfileBits, 24);
        EXPECT_EQ (view.soxiRate, (int)rate);
        EXPECT_EQ (view.soxiChannels, 1);
    }
    EXPECT_EQ (order.joinIntoString (" "), "Softest Soft Med Hard Hardest") << r.out;
}

// Instruments whose velocity layers rise in both peak and RMS, so "quietest" means the same for any
// sensible loudness measure. The crash played at 0.4 times its speed rings for 5 s and more, as a big
// cymbal does, and the wash of its long tail swells by itself without any new stroke.
INSTANTIATE_TEST_SUITE_P (Kit, AutosampleDrumKit,
                          ::testing::Values (KitCase{"Snare", 1.0, 0.0}, KitCase{"Kick", 1.0, 0.0},
                                             KitCase{"Snare", 1.5, -55.0}, KitCase{"Kick", 1.5, -55.0},
                                             KitCase{"Crash", 1.0, 0.0, 0.4},
                                             KitCase{"Crash", 1.0, -55.0, 0.4}),
                          [] (const ::testing::TestParamInfo<KitCase>& p)
                          {
                              return std::string (p.param.instrument) +
                                     (p.param.speed != 1.0 ? "Slowed" : "") +
                                     (p.param.noiseFloorDb < 0.0 ? "WithNoiseFloor" : "Clean");
                          });
