// End-to-end runs of the built tool on generated recordings, checked with sndfile-info, soxi and sox.
#include "ToolTestSupport.h"

#include <gtest/gtest.h>

#include <numeric>
#include <random>

using namespace ToolTest;

namespace
{
// Loud, quiet, medium: the grid must turn this into quiet, medium, loud.
const std::vector<Hit> threeHits{{0.30, 0.80f}, {1.30, 0.25f}, {2.30, 0.50f}};
constexpr double threeHitsSeconds = 3.4;

struct FormatCase
{
    const char* fileName;
    double sampleRate;
    int channels;
    int bits;
    double levelToleranceDb; // lossy Ogg moves peaks a little
};

// Shared helpers for the tests below, which each write a recording into the fixture's folder, run
// the tool there and compare its JSON or text output with the files on disk.
class AutosampleRun : public ToolTest::FolderTest
{
protected:
    // The extension in the name picks the audio format, because writeAudio looks the format up by
    // it. Tests that leave out the last two arguments get the three hits above.
    juce::File writeHits (const juce::String& name, double rate, int channels, int bits,
                          const std::vector<Hit>& hits = threeHits, double seconds = threeHitsSeconds)
    {
        const auto file = folder.getChildFile (name);
        writeAudio (file, makeHits (hits, rate, channels, seconds), rate, bits);
        return file;
    }

    // A parse failure is recorded with EXPECT, since ASSERT cannot be used in a function that
    // returns a value. The test then carries on, and its own checks on the returned document fail
    // as well.
    static juce::var parseJson (const ToolResult& r)
    {
        juce::var doc;
        const auto parsed = juce::JSON::parse (r.out, doc);
        EXPECT_TRUE (parsed.wasOk()) << parsed.getErrorMessage() << "\n" << r.out;
        return doc;
    }
};

// The takes in grid order, as (onset seconds, peak dB) from the JSON document.
std::vector<std::pair<double, double>> onsetsAndPeaks (const juce::var& doc)
{
    // If "takes" is absent or not an array, getArray gives null and the result stays empty, so
    // callers check the size before they index.
    std::vector<std::pair<double, double>> v;
    if (auto* takes = doc["takes"].getArray())
        for (const auto& t : *takes)
            v.emplace_back ((double)t["onsetSeconds"], (double)t["peakDb"]);
    return v;
}
} // namespace

TEST_F (AutosampleRun, EveryFormatGivesOneTakePerHitQuietestFirstAs24BitWav)
{
    const FormatCase cases[] = {
        {"mono16.wav", 44100.0, 1, 16, 0.3},  {"stereo24.wav", 48000.0, 2, 24, 0.3},
        {"stereo.aiff", 44100.0, 2, 16, 0.3}, {"mono.flac", 96000.0, 1, 24, 0.3},
        {"stereo.ogg", 44100.0, 2, 16, 1.5},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fileName);
        const auto caseFolder = folder.getChildFile (juce::String (c.fileName).replaceCharacter ('.', '_'));
        ASSERT_TRUE (caseFolder.createDirectory().wasOk());
        const auto input = caseFolder.getChildFile (c.fileName);
        writeAudio (input, makeHits (threeHits, c.sampleRate, c.channels, threeHitsSeconds), c.sampleRate,
                    c.bits);

        const auto r = runTool ({c.fileName, "--json"}, caseFolder);
        ASSERT_EQ (r.exitCode, 0) << r.err;
        const auto doc = parseJson (r);

        EXPECT_EQ ((double)doc["sampleRate"], c.sampleRate);
        EXPECT_EQ ((int)doc["channels"], c.channels);
        EXPECT_EQ ((int)doc["grid"]["layers"], 6);
        EXPECT_EQ ((int)doc["grid"]["variants"], 2);
        EXPECT_EQ ((int)doc["dropped"], 0);
        EXPECT_EQ ((int)doc["notShown"], 0);
        EXPECT_TRUE (doc["gridFullAtSeconds"].isVoid());
        EXPECT_EQ (doc["message"].toString(), "Saved 3 / 3 WAV files");

        const auto base = input.getFileNameWithoutExtension();
        const juce::StringArray mappings{base + ".sfz", base + ".dspreset"};
        EXPECT_EQ (doc["mappings"].size(), 2);
        for (int i = 0; i < mappings.size(); ++i)
        {
            EXPECT_EQ (doc["mappings"][i].toString(), mappings[i]);
            EXPECT_TRUE (
                caseFolder.getChildFile (mappings[i]).loadFileAsString().contains (base + "_v02_rr01.wav"))
                << mappings[i];
        }
        const juce::StringArray expectedNames{base + "_v01_rr01.wav", base + "_v01_rr02.wav",
                                              base + "_v02_rr01.wav"};
        const int expectedLayers[] = {1, 1, 2}, expectedVariants[] = {1, 2, 1};
        const Hit expectedOrder[] = {threeHits[1], threeHits[2], threeHits[0]};

        auto* takes = doc["takes"].getArray();
        ASSERT_NE (takes, nullptr);
        ASSERT_EQ (takes->size(), 3);

        double previousPeak = 0.0;
        for (int i = 0; i < 3; ++i)
        {
            SCOPED_TRACE (expectedNames[i]);
            const auto& t = takes->getReference (i);
            EXPECT_EQ (t["file"].toString(), expectedNames[i]);
            EXPECT_EQ ((int)t["row"], expectedLayers[i]);
            EXPECT_EQ ((int)t["column"], expectedVariants[i]);
            EXPECT_TRUE ((bool)t["written"]);

            // The take starts at its hit (a few ms of lead-in are kept) and keeps the attack's level.
            EXPECT_NEAR ((double)t["onsetSeconds"], expectedOrder[i].startSeconds, 0.010);
            EXPECT_NEAR ((double)t["peakDb"], toDb (expectedOrder[i].level), c.levelToleranceDb);

            const auto file = caseFolder.getChildFile (expectedNames[i]);
            EXPECT_EQ (t["path"].toString(), file.getFullPathName());
            const auto view = inspectWithExternalTools (file);
            EXPECT_EQ (view.sndfileBits, 24);
            EXPECT_EQ (view.soxiPrecision, 24);
            EXPECT_EQ (view.sndfileRate, (int)c.sampleRate);
            EXPECT_EQ (view.soxiRate, (int)c.sampleRate);
            EXPECT_EQ (view.sndfileChannels, c.channels);
            EXPECT_EQ (view.soxiChannels, c.channels);
            EXPECT_EQ (view.sndfileFrames, (int)t["frames"]);
            EXPECT_EQ (view.soxiFrames, (int)t["frames"]);
            EXPECT_NEAR ((double)t["lengthMs"], 1000.0 * (int)t["frames"] / c.sampleRate, 0.001);
            // The take's own levels against sox's reading of the file it saved, which for stereo takes
            // the RMS over the samples of both channels.
            EXPECT_NEAR (toDb (view.soxPeak), (double)t["peakDb"], 0.01);
            EXPECT_NEAR (toDb (view.soxRms), (double)t["rmsDb"], 0.01);
            EXPECT_GT (view.soxPeak, previousPeak);
            previousPeak = view.soxPeak;
        }

        // Nothing else is left in the folder: no temporary files, no stray output.
        auto expectedTree = expectedNames;
        expectedTree.add (c.fileName);
        expectedTree.addArray (mappings);
        expectedTree.sort (false);
        EXPECT_EQ (listTree (caseFolder), expectedTree);
    }
}

TEST_F (AutosampleRun, ListingQuietModeAndOutputOptions)
{
    writeHits ("hits.wav", 44100.0, 2, 16);

    // The output folder is nested and does not exist yet, and the base name differs from the
    // input's, so the names below can come from --base but not from hits.wav.
    const auto listed = runTool ({"hits.wav", "-o", "out/kit", "--base", "snare"}, folder);
    ASSERT_EQ (listed.exitCode, 0) << listed.err;
    EXPECT_TRUE (listed.err.isEmpty()) << listed.err;
    const auto lines = juce::StringArray::fromLines (listed.out.trimEnd());
    // Gives the index of the first line that starts with the name once its indentation is trimmed,
    // or -1 if there is none.
    auto lineOf = [&lines] (const juce::String& name)
    {
        for (int i = 0; i < lines.size(); ++i)
            if (lines[i].trim().startsWith (name))
                return i;
        return -1;
    };

    const juce::StringArray names{"snare_v01_rr01.wav", "snare_v01_rr02.wav", "snare_v02_rr01.wav"};
    const double expectedOnsets[] = {1.3, 2.3, 0.3};
    int previousLine = -1;
    for (int i = 0; i < names.size(); ++i)
    {
        // A missing name gives -1, which is not greater than the starting value of -1, so the
        // first name is covered too. The lookups that follow then yield an empty string and 0.0,
        // and the test reports failures without reading out of bounds.
        const int line = lineOf (names[i]);
        EXPECT_GT (line, previousLine) << names[i] << " missing or out of order in\n" << listed.out;
        previousLine = line;
        EXPECT_TRUE (folder.getChildFile ("out/kit").getChildFile (names[i]).existsAsFile()) << names[i];

        // The last column is the hit's place in the input.
        const auto fields = juce::StringArray::fromTokens (lines[line], true);
        EXPECT_NEAR (fields[fields.size() - 1].getDoubleValue(), expectedOnsets[i], 0.010) << lines[line];
    }
    EXPECT_TRUE (listed.out.contains ("Dropped takes: 0")) << listed.out;
    EXPECT_TRUE (listed.out.contains ("Saved 3 / 3 WAV files")) << listed.out;
    // The newlines on both sides make sure the text is a whole line with nothing after the second
    // file name.
    EXPECT_TRUE (listed.out.contains ("\nMapping files: snare.sfz, snare.dspreset\n")) << listed.out;

    // -q prints nothing and still writes; a second run replaces the files in place.
    const auto quiet = runTool ({"hits.wav", "-q", "-o", "out/kit", "--base", "snare"}, folder);
    EXPECT_EQ (quiet.exitCode, 0) << quiet.err;
    EXPECT_TRUE (quiet.out.isEmpty()) << quiet.out;
    EXPECT_TRUE (quiet.err.isEmpty()) << quiet.err;
    // The input lies outside out/kit, so it is not in this list. An exact match also shows that
    // the second run added no files under other names.
    auto expectedTree = names;
    expectedTree.addArray ({"snare.dspreset", "snare.sfz"});
    expectedTree.sort (false);
    EXPECT_EQ (listTree (folder.getChildFile ("out/kit")), expectedTree);
}

TEST_F (AutosampleRun, SmallGridKeepsTheFirstHitsAndSaysWhereItFilled)
{
    writeHits ("hits.wav", 48000.0, 1, 24);

    // One layer of two variants gives two cells, one fewer than the hits in the recording.
    const auto r = runTool ({"hits.wav", "--layers", "1", "--variants", "2", "--json"}, folder);
    ASSERT_EQ (r.exitCode, 0) << r.err;
    const auto doc = parseJson (r);
    EXPECT_EQ ((int)doc["grid"]["layers"], 1);
    EXPECT_EQ ((int)doc["grid"]["variants"], 2);

    // The first two hits fill the grid; the third (at 2.3 s) comes after listening stopped.
    const auto takes = onsetsAndPeaks (doc);
    ASSERT_EQ (takes.size(), 2u);
    // The kept takes are still ordered by level, not by time: the hit at 1.3 s (0.25) comes before
    // the one at 0.3 s (0.80).
    EXPECT_NEAR (takes[0].first, 1.3, 0.010);
    EXPECT_NEAR (takes[1].first, 0.3, 0.010);
    const double fullAt = doc["gridFullAtSeconds"];
    // The grid cannot be full before the second hit begins, and had it filled after 2.3 s the
    // third hit would have been heard.
    EXPECT_GT (fullAt, 1.3);
    EXPECT_LT (fullAt, 2.3);
    EXPECT_EQ (listTree (folder), juce::StringArray ({"hits.dspreset", "hits.sfz", "hits.wav",
                                                      "hits_v01_rr01.wav", "hits_v01_rr02.wav"}));

    // The same run without --json, because the notice is looked for in the plain text listing.
    const auto text = runTool ({"hits.wav", "--layers", "1", "--variants", "2"}, folder);
    EXPECT_EQ (text.exitCode, 0);
    EXPECT_TRUE (text.out.contains ("The grid was full at")) << text.out;
}

TEST_F (AutosampleRun, BlockSizeDoesNotChangeTheTakes)
{
    writeHits ("hits.wav", 44100.0, 2, 24);

    juce::var reference;
    // The first size supplies the reference. The others include single frames, a size that does
    // not divide the usual powers of two, and 65536 frames, about 1.49 s at 44.1 kHz, which puts
    // the hits at 0.3 s and 1.3 s in one block.
    for (const char* block : {"512", "1", "37", "4096", "65536"})
    {
        SCOPED_TRACE (block);
        // A folder per size, such as b512, keeps the runs from overwriting each other's takes.
        const auto out = folder.getChildFile (juce::String ("b") + block);
        const auto r =
            runTool ({"hits.wav", "--block", block, "--json", "-o", out.getFullPathName()}, folder);
        ASSERT_EQ (r.exitCode, 0) << r.err;
        const auto doc = parseJson (r);
        EXPECT_EQ ((int)doc["blockFrames"], juce::String (block).getIntValue());
        auto* takes = doc["takes"].getArray();
        ASSERT_NE (takes, nullptr);
        ASSERT_EQ (takes->size(), 3);
        if (reference.isVoid())
        {
            reference = doc;
            continue;
        }
        for (int i = 0; i < 3; ++i)
        {
            const auto& a = takes->getReference (i);
            const auto& b = reference["takes"][i];
            EXPECT_EQ (a["file"].toString(), b["file"].toString());
            // Exact equality is intended here and for the peak: the input samples are identical,
            // so any difference comes from how they were split into blocks.
            EXPECT_EQ ((juce::int64)a["onsetFrame"], (juce::int64)b["onsetFrame"]);
            EXPECT_EQ ((int)a["frames"], (int)b["frames"]);
            EXPECT_EQ ((double)a["peakDb"], (double)b["peakDb"]);
        }
    }
}

TEST_F (AutosampleRun, RetriggerTimeReachesTheProcessor)
{
    // Two hits 150 ms apart with no quiet gap between them (the first still rings): a 100 ms retrigger
    // time lets the second start its own take, a 300 ms one keeps both in one take.
    writeHits ("double.wav", 44100.0, 1, 24, {{0.3, 0.3f}, {0.45, 0.9f}}, 1.5);

    // The gap of 150 ms lies between the two settings tried, 100 and 300 ms, so the option alone
    // decides the count.
    const auto split = runTool ({"double.wav", "--retrigger", "100", "--json", "-o", "short"}, folder);
    ASSERT_EQ (split.exitCode, 0) << split.err;
    EXPECT_EQ (onsetsAndPeaks (parseJson (split)).size(), 2u) << split.out;

    const auto joined = runTool ({"double.wav", "--retrigger", "300", "--json", "-o", "long"}, folder);
    ASSERT_EQ (joined.exitCode, 0) << joined.err;
    const auto takes = onsetsAndPeaks (parseJson (joined));
    ASSERT_EQ (takes.size(), 1u) << joined.out;
    // The joined take must keep the onset of the first hit, although the second is three times as
    // loud.
    EXPECT_NEAR (takes[0].first, 0.3, 0.010);
}

TEST_F (AutosampleRun, HitsAtTheVeryStartAndEndOfTheInputAreSaved)
{
    // The first hit starts on the first frame; the file stops 150 ms into the second hit's decay, so only
    // the silence fed after the input can end that take.
    writeHits ("edge.wav", 44100.0, 2, 16, {{0.0, 0.4f}, {1.3, 0.6f}}, 1.45);

    const auto r = runTool ({"edge.wav", "--json"}, folder);
    ASSERT_EQ (r.exitCode, 0) << r.err;
    const auto takes = onsetsAndPeaks (parseJson (r));
    ASSERT_EQ (takes.size(), 2u) << r.out;
    EXPECT_NEAR (takes[0].first, 0.0, 0.010);
    EXPECT_NEAR (takes[1].first, 1.3, 0.010);
    // Two takes fit in the first layer of the default grid, so both are v01 and no v02 file may
    // appear.
    EXPECT_EQ (listTree (folder), juce::StringArray ({"edge.dspreset", "edge.sfz", "edge.wav",
                                                      "edge_v01_rr01.wav", "edge_v01_rr02.wav"}));
}

TEST_F (AutosampleRun, ACymbalRingingPastFiveSecondsIsOneTakeEvenWhenTheFileEndsInItsTail)
{
    // A ride struck at 0.1 s whose swelling wash is still around the start threshold when its take is
    // cut at 5 s, and still ringing when the file ends at 7 s: what follows the cut is the ride's tail,
    // which the silence fed after the input ends without a take of its own.
    constexpr double rate = 44100.0;
    juce::AudioBuffer<float> ride (1, (int)(7.0 * rate));
    ride.clear();
    // A fixed seed gives the same noise on every run, so the result cannot vary with it.
    juce::Random random (99);
    for (int i = (int)(0.1 * rate); i < ride.getNumSamples(); ++i)
    {
        const double t = i / rate - 0.1;
        // A decay with a 1.4 s time constant, swelling between 0.6 and 1.4 times its value 1.7
        // times a second. Five seconds after the strike the decay alone leaves 0.95 * exp(-5 /
        // 1.4), about 0.027.
        const double envelope = 0.95 * std::exp (-t / 1.4) *
                                (1.0 + 0.4 * std::sin (juce::MathConstants<double>::twoPi * 1.7 * t));
        ride.setSample (0, i, (float)(envelope * (2.0 * random.nextDouble() - 1.0)));
    }
    // Checks the premise of the test: the half second after the expected cut at 5.1 s must still
    // be loud. With a quieter tail, a single take would prove nothing.
    ASSERT_GT (ride.getMagnitude (0, (int)(5.1 * rate), (int)(0.5 * rate)), 0.02f);
    writeAudio (folder.getChildFile ("ride.wav"), ride, rate, 24);

    const auto r = runTool ({"ride.wav", "--json"}, folder);
    ASSERT_EQ (r.exitCode, 0) << r.err;
    const auto doc = parseJson (r);
    auto* takes = doc["takes"].getArray();
    ASSERT_NE (takes, nullptr);
    ASSERT_EQ (takes->size(), 1) << r.out;
    EXPECT_NEAR ((double)(*takes)[0]["onsetSeconds"], 0.1, 0.005);
    // The length shows that the take was ended by the five second limit and not by the sound dying
    // away.
    EXPECT_NEAR ((double)(*takes)[0]["lengthMs"], 5000.0, 5.0);
}

TEST_F (AutosampleRun, LibraryGridsDealLayerByLayerQuietestFirstAndStopWhenFull)
{
    // Hits of rising levels played in a shuffled order, 0.7 s apart. A grid with more places than hits
    // fills whole layers from the quietest up (40 hits on 16 x 8: layers 1 to 5); with fewer places, the
    // first hits fill it and the rest of the input is not sampled, as on the window's 6 x 2.
    struct Case
    {
        int hits, layers, variants;
    };
    const Case cases[] = {{40, 16, 8}, {130, 16, 8}, {20, 3, 5}};
    for (const auto& c : cases)
    {
        const auto name =
            juce::String (c.hits) + "_on_" + juce::String (c.layers) + "x" + juce::String (c.variants);
        SCOPED_TRACE (name);
        std::vector<int> order ((size_t)c.hits);
        std::iota (order.begin(), order.end(), 0);
        std::shuffle (order.begin(), order.end(), std::mt19937 (5));
        std::vector<Hit> hits;
        for (int i = 0; i < c.hits; ++i)
            hits.push_back ({0.3 + 0.7 * i, 0.05f + 0.9f * (float)order[(size_t)i] / (float)(c.hits - 1)});
        writeHits (name + ".wav", 44100.0, 1, 24, hits, 0.3 + 0.7 * c.hits + 0.5);

        const auto r = runTool ({name + ".wav", "--layers", juce::String (c.layers), "--variants",
                                 juce::String (c.variants), "--json", "-o", name},
                                folder);
        ASSERT_EQ (r.exitCode, 0) << r.err;
        const auto doc = parseJson (r);
        const int places = c.layers * c.variants, expectedTakes = std::min (places, c.hits);
        auto* takes = doc["takes"].getArray();
        ASSERT_NE (takes, nullptr);
        ASSERT_EQ (takes->size(), expectedTakes);
        EXPECT_EQ ((int)doc["dropped"], 0);
        EXPECT_EQ (doc["gridFullAtSeconds"].isVoid(), c.hits < places);

        // The hits that were sampled (the first ones when the grid filled), quietest first.
        std::vector<float> levels;
        for (int i = 0; i < expectedTakes; ++i)
            levels.push_back (hits[(size_t)i].level);
        std::sort (levels.begin(), levels.end());
        for (int i = 0; i < expectedTakes; ++i)
        {
            const auto& t = takes->getReference (i);
            const int layer = i / c.variants + 1, variant = i % c.variants + 1;
            EXPECT_EQ ((int)t["row"], layer) << i;
            EXPECT_EQ ((int)t["column"], variant) << i;
            EXPECT_EQ (t["file"].toString(), name + "_v" + juce::String (layer).paddedLeft ('0', 2) + "_rr" +
                                                 juce::String (variant).paddedLeft ('0', 2) + ".wav");
            EXPECT_NEAR ((double)t["peakDb"], toDb (levels[(size_t)i]), 0.3) << i;
        }

        // One group per layer that holds takes, tiling 1 to 127, each with its variants in turn.
        const auto sfz = folder.getChildFile (name).getChildFile (name + ".sfz").loadFileAsString();
        const int layersUsed = (expectedTakes + c.variants - 1) / c.variants;
        juce::StringArray groups;
        for (const auto& line : juce::StringArray::fromLines (sfz))
            if (line.startsWith ("<group>"))
                groups.add (line);
        ASSERT_EQ (groups.size(), layersUsed) << sfz;
        for (int layer = 0; layer < layersUsed; ++layer)
        {
            const int inLayer = std::min (c.variants, expectedTakes - layer * c.variants);
            EXPECT_TRUE (
                groups[layer].startsWith ("<group> lovel=" + juce::String (layer * 127 / layersUsed + 1) +
                                          " hivel=" + juce::String ((layer + 1) * 127 / layersUsed) +
                                          " seq_length=" + juce::String (inLayer) + " "))
                << groups[layer];
        }
    }
}
