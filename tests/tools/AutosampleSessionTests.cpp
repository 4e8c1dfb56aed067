// autosample --session: one recording of a kit, each drum on its close mic and heard on the other, split
// into the kit that --kit makes from the same drums recorded one per file.
#include "ToolTestSupport.h"
#include "MissingFixture.h"

#include <gtest/gtest.h>

#include <random>
#include <string_view>

using namespace ToolTest;

namespace
{
const juce::File hydrogenKit ("/usr/share/hydrogen/data/drumkits/GMRockKit");
constexpr double rate = 44100.0;
const char* const strengths[] = {"Softest", "Soft", "Med", "Hard", "Hardest"};

struct Played
{
    int drum; // 0 kick (close mic: channel 1), 1 snare (channel 2), -1 both at once
    int strength;
    int at;
};

class AutosampleSession : public FolderTest
{
protected:
    void SetUp() override
    {
        if (!hydrogenKit.isDirectory())
            VANTREEL_MISSING_FIXTURE ("hydrogen-data is not installed");
        FolderTest::SetUp();
    }

    // Each drum's hit on its close mic and 10 dB lower, 3 ms later, on the other drum's.
    static void play (juce::AudioBuffer<float>& out, int drum, int strength, int at)
    {
        double r = 0.0;
        const auto hit = readAudio (hydrogenKit.getChildFile (juce::String (drum == 0 ? "Kick" : "Snare") +
                                                              "-" + strengths[strength] + ".wav"),
                                    r);
        const int bleed = (int)(0.003 * rate);
        out.addFrom (drum, at, hit, 0, 0, hit.getNumSamples(), 0.5f);
        out.addFrom (1 - drum, at + bleed, hit, 0, 0, hit.getNumSamples(), 0.5f * 0.316f);
    }
};

// Every file under `folder` with a digest of its bytes.
juce::StringArray treeBytes (const juce::File& folder)
{
    juce::StringArray files;
    for (const auto& path : listTree (folder))
    {
        juce::MemoryBlock data;
        if (!folder.getChildFile (path).loadFileAsData (data))
            continue;
        const auto digest =
            std::hash<std::string_view>{}(std::string_view ((const char*)data.getData(), data.getSize()));
        files.add (path + " " + juce::String ((juce::int64)data.getSize()) + " " +
                   juce::String::toHexString ((juce::int64)digest));
    }
    return files;
}
} // namespace

TEST_F (AutosampleSession, EveryHitGoesToItsDrumAndTheKitIsTheOneKitMakesFromOneFilePerDrum)
{
    // Five strengths per drum in turns, then the same again in a shuffled order, 1.5 s apart; between the
    // two, kick and snare at once, which neither close mic holds clearly.
    std::vector<Played> played;
    int at = (int)(0.5 * rate);
    for (int s = 0; s < 5; ++s)
        for (int d = 0; d < 2; ++d, at += (int)(1.5 * rate))
            played.push_back ({d, s, at});
    played.push_back ({-1, 4, at});
    at += (int)(1.5 * rate);
    std::vector<std::pair<int, int>> mixed;
    for (int s = 0; s < 5; ++s)
        for (int d = 0; d < 2; ++d)
            mixed.emplace_back (d, s);
    std::shuffle (mixed.begin(), mixed.end(), std::mt19937 (7));
    for (const auto& [d, s] : mixed)
    {
        played.push_back ({d, s, at});
        at += (int)(1.5 * rate);
    }

    const int length = at + (int)(2 * rate);
    juce::AudioBuffer<float> session (2, length), perDrum[2] = {{2, length}, {2, length}};
    session.clear();
    perDrum[0].clear();
    perDrum[1].clear();
    for (const auto& p : played)
    {
        if (p.drum < 0)
        {
            play (session, 0, p.strength, p.at);
            play (session, 1, p.strength, p.at);
            continue;
        }
        play (session, p.drum, p.strength, p.at);
        play (perDrum[p.drum], p.drum, p.strength, p.at);
    }
    writeAudio (folder.getChildFile ("session.wav"), session, rate, 24);
    writeAudio (folder.getChildFile ("kick.wav"), perDrum[0], rate, 24);
    writeAudio (folder.getChildFile ("snare.wav"), perDrum[1], rate, 24);

    const juce::StringArray grid{"--layers", "3", "--variants", "3", "--base", "drums", "--formats", "all"};
    auto sessionArgs =
        juce::StringArray{"--session", "kick=1", "snare=2", "session.wav", "-o", "from-session", "--json"};
    sessionArgs.addArray (grid);
    const auto r = runTool (sessionArgs, folder);
    ASSERT_EQ (r.exitCode, 0) << r.err;
    auto kitArgs = juce::StringArray{"--kit", "kick=kick.wav", "snare=snare.wav", "-o", "from-kit"};
    kitArgs.addArray (grid);
    const auto k = runTool (kitArgs, folder);
    ASSERT_EQ (k.exitCode, 0) << k.err;

    juce::var doc;
    ASSERT_TRUE (juce::JSON::parse (r.out, doc).wasOk()) << r.out;
    // The first nine hits of each drum fill its 3 x 3 grid, each at the time it was played.
    for (int d = 0; d < 2; ++d)
    {
        std::set<juce::int64> expected, found;
        for (const auto& p : played)
            if (p.drum == d && expected.size() < 9)
                expected.insert (p.at);
        for (const auto& take : *doc["instruments"][d]["takes"].getArray())
            found.insert ((juce::int64)take["onsetFrame"]);
        ASSERT_EQ (found.size(), 9u) << d;
        // A take starts a few milliseconds before its hit (its lead-in).
        auto e = expected.begin();
        for (auto f = found.begin(); f != found.end(); ++f, ++e)
            EXPECT_NEAR ((double)*f, (double)*e, 0.02 * rate) << "drum " << d;
    }
    ASSERT_EQ (doc["unclaimed"].size(), 1) << r.out;
    EXPECT_TRUE (doc["unclaimed"][0].toString().startsWith ("hit at 15.")) << r.out; // played at 15.5 s

    // The same files, byte for byte, as the drums recorded one per file give.
    const auto fromSession = treeBytes (folder.getChildFile ("from-session"));
    EXPECT_GT (fromSession.size(), 2 * 9);
    EXPECT_EQ (fromSession, treeBytes (folder.getChildFile ("from-kit")));
}

TEST_F (AutosampleSession, CloseMicsMustBeChannelsOfTheRecording)
{
    juce::AudioBuffer<float> silence (2, (int)rate);
    silence.clear();
    writeAudio (folder.getChildFile ("s.wav"), silence, rate, 24);
    const struct
    {
        juce::StringArray args;
        const char* error;
    } cases[] = {
        {{"--session", "kick=3", "snare=2", "s.wav"}, "kick=3: the close mic must be a channel from 1 to 2"},
        {{"--session", "kick=0", "s.wav"}, "kick=0: the close mic"},
        {{"--session", "kick=1", "snare=x", "s.wav"}, "snare=x: the close mic"},
        {{"--session", "kick=1", "a.wav", "b.wav"}, "--session takes one recording"},
        {{"--session", "--kit", "kick=1", "s.wav"}, "cannot be given together"},
    };
    for (const auto& c : cases)
    {
        const auto r = runTool (c.args, folder);
        EXPECT_EQ (r.exitCode, 2) << c.args.joinIntoString (" ");
        EXPECT_TRUE (r.err.contains (c.error)) << r.err;
    }
    EXPECT_EQ (listTree (folder), juce::StringArray ({"s.wav"}));
}
