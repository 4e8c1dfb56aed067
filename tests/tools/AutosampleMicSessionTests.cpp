// A drum session recorded with several mics, made from Debian's hydrogen-data kick and snare: each drum on
// its close mic with the other's bleed, both on a stereo overhead pair and a stereo room pair at their own
// delays and levels. Sampled on the kick's close mic, every take must be one kick hit with every channel
// cut at the same frames, exactly as recorded.
#include "ToolTestSupport.h"
#include "MissingFixture.h"
#include "engine/SamplerRender.h"

#include <gtest/gtest.h>

#include <set>

using namespace ToolTest;

namespace
{
const juce::File hydrogenKit ("/usr/share/hydrogen/data/drumkits/GMRockKit");
constexpr double rate = 44100.0;
constexpr int channels = 6;     // kick, snare, overhead L/R, room L/R
constexpr double spacing = 1.0; // a kick, then a snare, every 2 s
const char* const strengths[] = {"Softest", "Soft", "Med", "Hard", "Hardest"};
const float gains[] = {0.35f, 0.6f, 1.0f};

// Where each drum is heard: its close mic, the other's close mic as bleed (-40 dB, under the start level),
// the overheads and the room.
const std::vector<MicPlacement> kickPlaces = {{0, 1.0f, 0.0},  {1, 0.01f, 1.1},  {2, 0.25f, 4.2},
                                              {3, 0.22f, 4.6}, {4, 0.12f, 11.5}, {5, 0.1f, 12.7}};
const std::vector<MicPlacement> snarePlaces = {{1, 1.0f, 0.0},  {0, 0.01f, 1.3}, {2, 0.5f, 3.1},
                                               {3, 0.45f, 3.4}, {4, 0.2f, 10.8}, {5, 0.18f, 12.1}};

juce::AudioBuffer<float> loadSample (const juce::String& name)
{
    double sampleRate = 0.0;
    return readAudio (hydrogenKit.getChildFile (name + ".wav"), sampleRate);
}

void place (juce::AudioBuffer<float>& session, const juce::AudioBuffer<float>& sample, double at, float gain,
            const std::vector<MicPlacement>& places)
{
    placeOnMics (session, sample, at, gain, places, rate);
}

struct Session
{
    juce::AudioBuffer<float> audio;
    std::vector<int> kickFrames; // where each kick hit starts on its close mic
};

// 15 kicks and 15 snares at 5 x 3 strengths, alternating a second apart.
Session makeSession()
{
    Session s;
    const int hits = (int)std::size (strengths) * (int)std::size (gains);
    s.audio.setSize (channels, (int)((0.5 + 2 * spacing * hits + 1.0) * rate));
    s.audio.clear();
    double at = 0.5;
    for (const char* strength : strengths)
    {
        const auto kick = loadSample (juce::String ("Kick-") + strength);
        const auto snare = loadSample (juce::String ("Snare-") + strength);
        for (const float gain : gains)
        {
            place (s.audio, kick, at, gain, kickPlaces);
            s.kickFrames.push_back (juce::roundToInt (at * rate));
            place (s.audio, snare, at + spacing, gain, snarePlaces);
            at += 2 * spacing;
        }
    }
    return s;
}

// The session as 24-bit files, so that what the tool reads is exactly what the test compares with.
juce::AudioBuffer<float> channelsOf (const juce::AudioBuffer<float>& audio, int first, int count)
{
    juce::AudioBuffer<float> part (count, audio.getNumSamples());
    for (int c = 0; c < count; ++c)
        part.copyFrom (c, 0, audio, first + c, 0, audio.getNumSamples());
    return part;
}

juce::var runJson (const juce::StringArray& args, const juce::File& folder)
{
    const auto r = runTool (args, folder);
    EXPECT_EQ (r.exitCode, 0) << args.joinIntoString (" ") << "\n" << r.err;
    juce::var doc;
    EXPECT_TRUE (juce::JSON::parse (r.out, doc).wasOk()) << r.out;
    return doc;
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data;
}

class AutosampleMicSession : public ToolTest::FolderTest
{
protected:
    Session session;
    juce::AudioBuffer<float> recorded; // the 6-channel file read back

    void SetUp() override
    {
        if (!hydrogenKit.isDirectory())
            VANTREEL_MISSING_FIXTURE ("hydrogen-data is not installed");
        ToolTest::FolderTest::SetUp();
        session = makeSession();
        writeAudio (folder.getChildFile ("session.wav"), session.audio, rate, 24);
        writeAudio (folder.getChildFile ("kick.wav"), channelsOf (session.audio, 0, 1), rate, 24);
        writeAudio (folder.getChildFile ("snare.wav"), channelsOf (session.audio, 1, 1), rate, 24);
        writeAudio (folder.getChildFile ("oh.wav"), channelsOf (session.audio, 2, 2), rate, 24);
        // Exported a little shorter, as a DAW may cut a track at its last region: within a block of the
        // others, it is one session with them, read as silence after its end.
        auto room = channelsOf (session.audio, 4, 2);
        room.setSize (2, room.getNumSamples() - 300, true);
        writeAudio (folder.getChildFile ("room.wav"), room, rate, 24);
        double r = 0.0;
        recorded = readAudio (folder.getChildFile ("session.wav"), r);
    }
};

const juce::StringArray grid{"--layers", "8", "--variants", "4"};
} // namespace

TEST_F (AutosampleMicSession, CloseMicDetectionCutsEveryKickOnEveryMicAtTheSameFramesAndNothingElse)
{
    auto oneFile = juce::StringArray{
        "session.wav", "-o", "one", "--base", "kick", "--detect", "1", "--mics", "kick,snare,oh=2,room=2",
        "--json"};
    oneFile.addArray (grid);
    const auto doc = runJson (oneFile, folder);
    const auto* takes = doc["takes"].getArray();
    ASSERT_NE (takes, nullptr);

    // One take per kick hit, each starting within its lead-in before one: none from the snare, which the
    // overheads and room carry louder than the softer kicks, nor from its bleed on the kick's mic.
    ASSERT_EQ (takes->size(), (int)session.kickFrames.size()) << juce::JSON::toString (doc);
    std::vector<int> hitTaken (session.kickFrames.size(), 0);
    for (const auto& take : *takes)
    {
        const auto onset = (juce::int64)take["onsetFrame"];
        for (size_t h = 0; h < session.kickFrames.size(); ++h)
            if (onset <= session.kickFrames[h] && onset > session.kickFrames[h] - (int)(0.02 * rate))
                ++hitTaken[h];
    }
    for (size_t h = 0; h < hitTaken.size(); ++h)
        EXPECT_EQ (hitTaken[h], 1) << "kick hit " << h;

    EXPECT_EQ (doc["detectChannels"].size(), 1);
    EXPECT_EQ (doc["mics"].size(), 4);

    // Every channel of every take is the recording over the take's frames, and its last 2 ms faded out
    // alike on every channel.
    const int fade = juce::roundToInt (0.002 * rate);
    juce::int64 framesCompared = 0, framesOff = 0;
    for (const auto& take : *takes)
    {
        const auto file = folder.getChildFile ("one").getChildFile (take["file"].toString());
        double takeRate = 0.0;
        const auto audio = readAudio (file, takeRate);
        ASSERT_EQ (audio.getNumChannels(), channels);
        const auto onset = (int)(juce::int64)take["onsetFrame"];
        const int count = audio.getNumSamples();
        int off = 0;
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < count; ++i)
            {
                const float gain = i < count - fade ? 1.0f : (float)(count - 1 - i) / (float)(fade - 1);
                const float in = recorded.getSample (c, onset + i) * gain;
                off += audio.getSample (c, i) != std::round (in * 8388608.0f) / 8388608.0f ? 1 : 0;
            }
        EXPECT_EQ (off, 0) << file.getFileName();
        framesCompared += audio.getNumSamples();
        framesOff += off;
        EXPECT_EQ (take["micPeakDb"].getDynamicObject()->getProperties().size(), 4);
    }
    std::cout << "[ session  ] " << takes->size() << " takes, " << channels << " channels, " << framesCompared
              << " frames each compared, " << framesOff << " samples off\n";

    // Readers that share no code with the writer see a 24-bit WAVE_FORMAT_EXTENSIBLE file of 6 channels.
    const auto first = folder.getChildFile ("one").getChildFile (takes->getFirst()["file"].toString());
    const auto view = inspectWithExternalTools (first);
    EXPECT_EQ (view.sndfileChannels, channels);
    EXPECT_EQ (view.soxiChannels, channels);
    EXPECT_EQ (view.sndfileBits, 24);
    EXPECT_TRUE (
        runCommand ("sndfile-info " + quoted (first.getFullPathName())).contains ("WAVE_FORMAT_EXTENSIBLE"));

    // The same session as four files (each named after its file, the kick's mic picked by that name)
    // gives the same takes, byte for byte.
    auto fourFiles = juce::StringArray{"kick.wav", "snare.wav", "oh.wav",   "room.wav", "-o",    "four",
                                       "--base",   "kick",      "--detect", "kick",     "--json"};
    fourFiles.addArray (grid);
    const auto fourDoc = runJson (fourFiles, folder);
    ASSERT_EQ (fourDoc["takes"].size(), takes->size());
    for (const auto& take : *takes)
    {
        const auto name = take["file"].toString();
        EXPECT_TRUE (bytesOf (folder.getChildFile ("one").getChildFile (name)) ==
                     bytesOf (folder.getChildFile ("four").getChildFile (name)))
            << name;
    }

    // Detecting on every channel, the snares the overheads carry become takes too.
    auto allChannels = juce::StringArray{"session.wav", "-o", "all", "--json"};
    allChannels.addArray (grid);
    EXPECT_EQ (runJson (allChannels, folder)["takes"].size(), 2 * (int)session.kickFrames.size());
}

TEST_F (AutosampleMicSession, PerMicFilesHoldEachMicsChannelsOfTheTakeAndTheMappingRoutesEachMic)
{
    auto args = juce::StringArray{
        "session.wav", "-o",    "out", "--base", "kick", "--detect", "1", "--mics", "kick,snare,oh=2,room=2",
        "--per-mic",   "--json"};
    args.addArray (grid);
    auto whole = juce::StringArray{"session.wav", "-o", "whole", "--base", "kick", "--detect", "1", "--json"};
    whole.addArray (grid);
    const auto doc = runJson (args, folder);
    const auto wholeDoc = runJson (whole, folder);
    ASSERT_EQ (doc["takes"].size(), (int)session.kickFrames.size());

    const struct
    {
        const char* mic;
        int first, count;
    } mics[] = {{"kick", 0, 1}, {"snare", 1, 1}, {"oh", 2, 2}, {"room", 4, 2}};
    for (int t = 0; t < doc["takes"].size(); ++t)
    {
        const auto wholeName = wholeDoc["takes"][t]["file"].toString();
        double r = 0.0;
        const auto all = readAudio (folder.getChildFile ("whole").getChildFile (wholeName), r);
        for (const auto& m : mics)
        {
            const auto name = wholeName.dropLastCharacters (4) + "_" + m.mic + ".wav";
            const auto audio = readAudio (folder.getChildFile ("out").getChildFile (name), r);
            ASSERT_EQ (audio.getNumChannels(), m.count) << name;
            ASSERT_EQ (audio.getNumSamples(), all.getNumSamples()) << name;
            for (int c = 0; c < m.count; ++c)
                EXPECT_EQ (0, std::memcmp (audio.getReadPointer (c), all.getReadPointer (m.first + c),
                                           sizeof (float) * (size_t)audio.getNumSamples()))
                    << name << " channel " << c;
        }
    }

    // One group per mic and layer, each mic on its own output, every layer's variants in the same order.
    const auto sfz = folder.getChildFile ("out/kick.sfz").loadFileAsString();
    const auto lines = juce::StringArray::fromLines (sfz.trim());
    std::set<int> layers;
    for (const auto& take : *doc["takes"].getArray())
        layers.insert ((int)take["row"]);
    for (int output = 0; output < 4; ++output)
    {
        int groups = 0;
        for (const auto& line : lines)
            groups +=
                line.startsWith ("<group>") && line.endsWith (" output=" + juce::String (output)) ? 1 : 0;
        EXPECT_EQ (groups, (int)layers.size()) << "output " << output << "\n" << sfz;
    }
    EXPECT_TRUE (sfz.contains ("sample=kick_v01_rr01_room.wav"));
    const auto preset = folder.getChildFile ("out/kick.dspreset").loadFileAsString();
    EXPECT_TRUE (preset.contains ("output1Target=\"AUX_STEREO_OUTPUT_3\"")) << preset;
}

TEST_F (AutosampleMicSession, AKitTakesASessionPerDrumWithTheSameOptions)
{
    // Each drum's files, its close mic first: --detect 1 is the kick's close mic for the kick and the
    // snare's for the snare.
    auto kit = juce::StringArray{"--kit",
                                 "kick=kick.wav",
                                 "kick=snare.wav",
                                 "kick=oh.wav",
                                 "kick=room.wav",
                                 "snare=snare.wav",
                                 "snare=kick.wav",
                                 "snare=oh.wav",
                                 "snare=room.wav",
                                 "-o",
                                 "kit",
                                 "--detect",
                                 "1",
                                 "--json"};
    kit.addArray (grid);
    const auto doc = runJson (kit, folder);
    ASSERT_EQ (doc["instruments"].size(), 2) << juce::JSON::toString (doc);
    for (const auto& instrument : *doc["instruments"].getArray())
        EXPECT_EQ (instrument["takes"].size(), (int)session.kickFrames.size())
            << instrument["input"].toString();

    // The kick's takes are those of the session sampled on its own.
    auto alone = juce::StringArray{"kick.wav", "snare.wav", "oh.wav", "room.wav", "-o",
                                   "alone",    "--base",    "kick",   "--detect", "1"};
    alone.addArray (grid);
    ASSERT_EQ (runTool (alone, folder).exitCode, 0);
    for (const auto& take : *doc["instruments"][0]["takes"].getArray())
    {
        const auto name = take["file"].toString();
        EXPECT_TRUE (bytesOf (folder.getChildFile ("kit/kick").getChildFile (name)) ==
                     bytesOf (folder.getChildFile ("alone").getChildFile (name)))
            << name;
    }

    // Split by mic, drums of different mics fit no one set of DrumGizmo kit channels: that kit is not
    // written, and the run says why; the .sfz routes each drum's mics all the same.
    auto differing = juce::StringArray{"--kit",  "kick=kick.wav", "kick=oh.wav", "snare=snare.wav", "-o",
                                       "differ", "--per-mic",     "--formats",   "sfz,drumgizmo"};
    differing.addArray (grid);
    const auto r = runTool (differing, folder);
    EXPECT_EQ (r.exitCode, 3) << r.out;
    EXPECT_TRUE (
        r.err.contains ("drumgizmo/differ/ (its takes are split by mic, but the drums' mics differ)"))
        << r.err;
    EXPECT_TRUE (folder.getChildFile ("differ/differ.sfz").existsAsFile());
    EXPECT_FALSE (folder.getChildFile ("differ/drumgizmo").exists());
}

namespace
{
// Residual energy of the least-squares fit of `target` by the `sources`, all over [from, from + length),
// each source read `lag` frames later than the target: how far the target is from being those sources
// mixed at any levels, in sync.
double fitResidual (const float* target, const std::vector<const float*>& sources, int sourceLength, int from,
                    int length, int lag)
{
    const size_t n = sources.size();
    std::vector<double> normal (n * n, 0.0), right (n, 0.0);
    double targetEnergy = 0.0;
    auto sourceAt = [&] (size_t s, int i)
    { return i >= 0 && i < sourceLength ? (double)sources[s][i] : 0.0; };
    for (int i = 0; i < length; ++i)
    {
        const double t = target[from + i];
        targetEnergy += t * t;
        for (size_t a = 0; a < n; ++a)
        {
            const double x = sourceAt (a, i + lag);
            right[a] += x * t;
            for (size_t b = 0; b < n; ++b)
                normal[a * n + b] += x * sourceAt (b, i + lag);
        }
    }
    // Gaussian elimination with partial pivoting; what the fit leaves is the target's energy less what it
    // explains.
    std::vector<double> m = normal, y = right;
    for (size_t c = 0; c < n; ++c)
    {
        size_t pivot = c;
        for (size_t r = c + 1; r < n; ++r)
            if (std::abs (m[r * n + c]) > std::abs (m[pivot * n + c]))
                pivot = r;
        for (size_t k = 0; k < n; ++k)
            std::swap (m[c * n + k], m[pivot * n + k]);
        std::swap (y[c], y[pivot]);
        if (std::abs (m[c * n + c]) < 1.0e-12)
            continue;
        for (size_t r = c + 1; r < n; ++r)
        {
            const double f = m[r * n + c] / m[c * n + c];
            for (size_t k = c; k < n; ++k)
                m[r * n + k] -= f * m[c * n + k];
            y[r] -= f * y[c];
        }
    }
    std::vector<double> coefficients (n, 0.0);
    for (size_t c = n; c-- > 0;)
    {
        if (std::abs (m[c * n + c]) < 1.0e-12)
            continue;
        double v = y[c];
        for (size_t k = c + 1; k < n; ++k)
            v -= m[c * n + k] * coefficients[k];
        coefficients[c] = v / m[c * n + c];
    }
    double explained = 0.0;
    for (size_t a = 0; a < n; ++a)
        explained += coefficients[a] * right[a];
    return (targetEnergy - explained) / targetEnergy;
}
} // namespace

// The per-mic mapping played by a real sampler: polyphone makes a SoundFont of the .sfz and fluidsynth plays
// a loud note. What comes out is every mic of one take, mixed in sync: nothing else can fit it.
TEST_F (AutosampleMicSession, APlayerSoundsEveryMicOfTheTakeInSync)
{
    ASSERT_NO_FATAL_FAILURE (SamplerRender::requireRenderPrograms());
    const auto r = runTool ({"session.wav", "-o", "out", "--base", "kick", "--detect", "1", "--mics",
                             "kick,snare,oh=2,room=2", "--per-mic", "--layers", "2", "--variants", "1"},
                            folder);
    ASSERT_EQ (r.exitCode, 0) << r.err;
    const auto soundFont =
        SamplerRender::convertToSoundFont (folder.getChildFile ("out/kick.sfz"), folder.getChildFile ("sf2"));
    ASSERT_FALSE (HasFailure());
    const auto midi = folder.getChildFile ("note.mid");
    SamplerRender::writeMidi (midi, {{0.5, 60, 127, 1.0}});
    double renderRate = 0.0;
    const auto render =
        SamplerRender::renderMidi (soundFont, midi, folder.getChildFile ("render.wav"), renderRate);
    ASSERT_GT (render.getNumSamples(), (int)(1.0 * rate));

    // The left output: both mono mics, and the left channel of each pair.
    std::vector<juce::AudioBuffer<float>> mics;
    for (const char* mic : {"kick", "snare", "oh", "room"})
    {
        double r2 = 0.0;
        mics.push_back (readAudio (
            folder.getChildFile ("out").getChildFile (juce::String ("kick_v02_rr01_") + mic + ".wav"), r2));
    }
    std::vector<const float*> sources;
    for (const auto& m : mics)
        sources.push_back (m.getReadPointer (0));
    const int length = mics[0].getNumSamples();

    // Where the note starts in the render, to the frame: the lag at which the mix fits best.
    const int noteFrame = (int)(0.5 * renderRate), span = (int)(0.25 * rate);
    int bestLag = 0;
    double best = 2.0;
    for (int lag = -(int)(0.01 * rate); lag <= (int)(0.01 * rate); ++lag)
        if (const double residual =
                fitResidual (render.getReadPointer (0), sources, length, noteFrame, span, lag);
            residual < best)
        {
            best = residual;
            bestLag = lag;
        }
    EXPECT_LT (best, 1.0e-4) << "lag " << bestLag;

    // Without any one mic, the rest cannot make up the render: each of them sounds, the snare's mic too,
    // which in a kick's take holds the kick's bleed alone (-40 dB).
    for (size_t left = 0; left < sources.size(); ++left)
    {
        auto others = sources;
        others.erase (others.begin() + (long)left);
        const auto without =
            fitResidual (render.getReadPointer (0), others, length, noteFrame, span, bestLag);
        std::cout << "[ render   ] without mic " << left << ": residual " << without << " against " << best
                  << "\n";
        EXPECT_GT (without, 4.0 * best) << "without mic " << left;
    }
}
