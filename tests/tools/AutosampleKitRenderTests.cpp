// A kit sampled from real drums and played by a sampler: Debian's hydrogen-data kick, snare and hi-hats,
// each recorded soft and loud, go through autosample --kit; polyphone turns the kit .sfz into a
// SoundFont and fluidsynth plays a General MIDI drum pattern through it at two velocities.
#include "ToolTestSupport.h"
#include "engine/KitRecordings.h"
#include "engine/SamplerRender.h"
#include "MissingFixture.h"

#include <gtest/gtest.h>

using namespace ToolTest;
using namespace SamplerRender;

namespace
{
const juce::File hydrogenKit ("/usr/share/hydrogen/data/drumkits/GMRockKit");

using drumKit::Drum;
using drumKit::drums;

// Largest normalised cross-correlation of `take`'s first `length` frames with the render from `start`,
// over lags of up to `maxLag` frames either way: 1 where the render plays exactly this take, at any level.
double similarity (const juce::AudioBuffer<float>& render, int start, const juce::AudioBuffer<float>& take,
                   int length, int maxLag)
{
    length = std::min (length, take.getNumSamples());
    const float* r = render.getReadPointer (0);
    const float* t = take.getReadPointer (0);
    double takeEnergy = 0.0;
    for (int i = 0; i < length; ++i)
        takeEnergy += (double)t[i] * t[i];

    double best = 0.0;
    for (int lag = -maxLag; lag <= maxLag; ++lag)
    {
        const int from = start + lag;
        if (from < 0 || from + length > render.getNumSamples())
            continue;
        double dot = 0.0, renderEnergy = 0.0;
        for (int i = 0; i < length; ++i)
        {
            dot += (double)r[from + i] * t[i];
            renderEnergy += (double)r[from + i] * r[from + i];
        }
        if (renderEnergy > 0.0 && takeEnergy > 0.0)
            best = std::max (best, dot / std::sqrt (renderEnergy * takeEnergy));
    }
    return best;
}

double peakBetween (const juce::AudioBuffer<float>& audio, double sampleRate, double from, double to)
{
    const int start = (int)(from * sampleRate);
    const int end = std::min (audio.getNumSamples(), (int)(to * sampleRate));
    float peak = 0.0f;
    for (int c = 0; c < audio.getNumChannels(); ++c)
        peak = std::max (peak, audio.getMagnitude (c, start, std::max (0, end - start)));
    return peak;
}

class AutosampleKitRender : public ToolTest::FolderTest
{
protected:
    void SetUp() override
    {
        if (!hydrogenKit.isDirectory())
            VANTREEL_MISSING_FIXTURE ("hydrogen-data is not installed");
        ToolTest::FolderTest::SetUp();
    }
};
} // namespace

TEST_F (AutosampleKitRender, EachNoteSoundsItsOwnDrumsTakeOfTheRightLayerAndOtherKeysStaySilent)
{
    ASSERT_NO_FATAL_FAILURE (requireRenderPrograms());

    // Each drum's recording: the hardest hit, then the softest, a second apart, so the grid has to sort.
    juce::StringArray args{"--kit"};
    for (const auto& d : drums)
    {
        double rate = 0.0;
        const auto hard =
            readAudio (hydrogenKit.getChildFile (juce::String (d.hydrogen) + "-Hardest.wav"), rate);
        const auto soft =
            readAudio (hydrogenKit.getChildFile (juce::String (d.hydrogen) + "-Softest.wav"), rate);
        const int second = (int)rate;
        juce::AudioBuffer<float> recording (1, 2 * second + hard.getNumSamples() + soft.getNumSamples() +
                                                   second);
        recording.clear();
        recording.copyFrom (0, second / 2, hard, 0, 0, hard.getNumSamples());
        recording.copyFrom (0, second / 2 + hard.getNumSamples() + second, soft, 0, 0, soft.getNumSamples());
        writeAudio (folder.getChildFile (juce::String (d.name) + ".wav"), recording, rate, 24);
        args.add (juce::String (d.name) + "=" + d.name + ".wav");
    }
    args.addArray ({"-o", "my kit", "--layers", "2", "--variants", "1", "--json"}); // a space in every path

    const auto r = runTool (args, folder);
    ASSERT_EQ (r.exitCode, 0) << r.err;
    juce::var doc;
    ASSERT_TRUE (juce::JSON::parse (r.out, doc).wasOk()) << r.out;

    // takes[drum][layer], as the tool wrote them.
    std::vector<std::vector<juce::AudioBuffer<float>>> takes;
    for (int i = 0; i < (int)std::size (drums); ++i)
    {
        const auto& inst = doc["instruments"][i];
        ASSERT_EQ (inst["takes"].getArray()->size(), 2) << r.out;
        takes.emplace_back();
        for (int layer = 0; layer < 2; ++layer)
        {
            const auto& take = inst["takes"][layer];
            ASSERT_EQ ((int)take["row"], layer + 1);
            double rate = 0.0;
            takes.back().push_back (readAudio (juce::File (take["path"].toString()), rate));
        }
    }

    const auto soundFont =
        convertToSoundFont (folder.getChildFile ("my kit/my kit.sfz"), folder.getChildFile ("sf2"));
    ASSERT_FALSE (HasFailure());

    // The pattern on General MIDI's drum channel: every drum soft (velocity 30, the quiet layer) and loud
    // (110), 1.5 s apart; then a short note on every key that has no drum.
    std::vector<Note> notes;
    for (int i = 0; i < (int)std::size (drums); ++i)
    {
        notes.push_back ({3.0 * i, drums[i].key, 30});
        notes.push_back ({3.0 * i + 1.5, drums[i].key, 110});
    }
    const double unmappedFrom = 3.0 * (double)std::size (drums);
    double t = unmappedFrom;
    for (int key = 0; key < 128; ++key)
        if (std::none_of (std::begin (drums), std::end (drums),
                          [key] (const Drum& d) { return d.key == key; }))
        {
            notes.push_back ({t, key, 127, 0.05});
            t += 0.06;
        }
    const auto midi = folder.getChildFile ("pattern.mid");
    writeMidi (midi, notes, 10);

    double sr = 0.0;
    const auto audio = renderMidi (soundFont, midi, folder.getChildFile ("render.wav"), sr);
    ASSERT_GT (audio.getNumSamples(), (int)(unmappedFrom * sr));

    const int window = (int)(0.25 * sr), maxLag = (int)(0.01 * sr);
    for (int n = 0; n < 2 * (int)std::size (drums); ++n)
    {
        const int drum = n / 2, layer = n % 2;
        SCOPED_TRACE (juce::String (drums[drum].name) + (layer == 0 ? " soft" : " loud"));
        const int start = (int)(notes[(size_t)n].startSeconds * sr);

        double expected = 0.0, bestOther = 0.0;
        juce::String scores;
        for (int d = 0; d < (int)std::size (drums); ++d)
            for (int l = 0; l < 2; ++l)
            {
                const double s = similarity (audio, start, takes[(size_t)d][(size_t)l], window, maxLag);
                scores << drums[d].name << " v" << (l + 1) << " " << juce::String (s, 3) << "; ";
                if (d == drum && l == layer)
                    expected = s;
                else
                    bestOther = std::max (bestOther, s);
            }
        // fluidsynth dulls soft notes a little (SoundFont's default velocity-to-filter modulator), which
        // the hi-hats show most; the soft and loud kick differ little in shape. So: close to the
        // expected take, and at least four times closer to it than to any other.
        EXPECT_GT (expected, 0.8) << scores;
        EXPECT_LT (1.0 - expected, 0.25 * (1.0 - bestOther)) << scores;
    }

    EXPECT_GT (peakBetween (audio, sr, 0.0, unmappedFrom), 0.01);
    EXPECT_EQ (peakBetween (audio, sr, unmappedFrom, (double)audio.getNumSamples() / sr), 0.0)
        << "a key without a drum sounds";
}
