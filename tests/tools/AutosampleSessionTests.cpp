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
    int drum; // index into the layout's drums, -1 for the first two at once
    int strength;
    int at;
};

// A kit recorded in one take: each drum on its close mic (channel 1 on, in order) and 10 dB lower, 3 ms
// later, on every other close mic, and on the ambience mics (overheads, room) that follow the close ones.
struct Layout
{
    const char* what;
    std::vector<std::pair<const char*, const char*>> drums; // command-line name, GMRockKit sample name
    std::vector<MicPlacement> ambience;
    juce::StringArray micArgs; // for the session and for --kit alike
    double spacing = 1.5;      // seconds between hits: the toms ring longer
    const char* kitChannels;   // the DrumGizmo kit's channels, one per mic channel
    const char* mainChannels;  // those marked main: the detection mics'

    int channels() const
    {
        int n = (int)drums.size();
        for (const auto& p : ambience)
            n = std::max (n, p.channel + 1);
        return n;
    }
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

    static void play (juce::AudioBuffer<float>& out, const Layout& layout, int drum, int strength, int at)
    {
        double r = 0.0;
        const auto hit =
            readAudio (hydrogenKit.getChildFile (juce::String (layout.drums[(size_t)drum].second) + "-" +
                                                 strengths[strength] + ".wav"),
                       r);
        const int bleed = (int)(0.003 * rate);
        for (int close = 0; close < (int)layout.drums.size(); ++close)
            if (close == drum)
                out.addFrom (close, at, hit, 0, 0, hit.getNumSamples(), 0.5f);
            else
                out.addFrom (close, at + bleed, hit, 0, 0, hit.getNumSamples(), 0.5f * 0.316f);
        placeOnMics (out, hit, at / rate, 0.5f, layout.ambience, rate);
    }

    void splitsIntoTheKitOfOneFilePerDrum (const Layout& layout);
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

void AutosampleSession::splitsIntoTheKitOfOneFilePerDrum (const Layout& layout)
{
    SCOPED_TRACE (layout.what);
    const int drums = (int)layout.drums.size(), channels = layout.channels();
    // Five strengths per drum in turns, then the same again in a shuffled order, 1.5 s apart; between the
    // two, the first two drums at once, which neither close mic holds clearly.
    std::vector<Played> played;
    int at = (int)(0.5 * rate);
    for (int s = 0; s < 5; ++s)
        for (int d = 0; d < drums; ++d, at += (int)(layout.spacing * rate))
            played.push_back ({d, s, at});
    played.push_back ({-1, 4, at});
    at += (int)(layout.spacing * rate);
    std::vector<std::pair<int, int>> mixed;
    for (int s = 0; s < 5; ++s)
        for (int d = 0; d < drums; ++d)
            mixed.emplace_back (d, s);
    std::shuffle (mixed.begin(), mixed.end(), std::mt19937 (7));
    for (const auto& [d, s] : mixed)
    {
        played.push_back ({d, s, at});
        at += (int)(layout.spacing * rate);
    }

    const int length = at + (int)(2 * rate);
    juce::AudioBuffer<float> session (channels, length);
    std::vector<juce::AudioBuffer<float>> perDrum ((size_t)drums,
                                                   juce::AudioBuffer<float> (channels, length));
    session.clear();
    for (auto& recording : perDrum)
        recording.clear();
    for (const auto& p : played)
    {
        if (p.drum < 0)
        {
            play (session, layout, 0, p.strength, p.at);
            play (session, layout, 1, p.strength, p.at);
            continue;
        }
        play (session, layout, p.drum, p.strength, p.at);
        play (perDrum[(size_t)p.drum], layout, p.drum, p.strength, p.at);
    }
    writeAudio (folder.getChildFile ("session.wav"), session, rate, 24);
    auto sessionArgs = juce::StringArray{"--session", "session.wav", "-o", "from-session", "--json"};
    auto kitArgs = juce::StringArray{"--kit", "-o", "from-kit"};
    for (int d = 0; d < drums; ++d)
    {
        const juce::String name = layout.drums[(size_t)d].first;
        writeAudio (folder.getChildFile (name + ".wav"), perDrum[(size_t)d], rate, 24);
        sessionArgs.add (name + "=" + juce::String (d + 1));
        kitArgs.add (name + "=" + name + ".wav");
    }

    auto grid = juce::StringArray{"--layers", "3", "--variants", "3", "--base", "drums", "--formats", "all"};
    grid.addArray (layout.micArgs);
    sessionArgs.addArray (grid);
    const auto r = runTool (sessionArgs, folder);
    ASSERT_EQ (r.exitCode, 0) << r.err;
    kitArgs.addArray (grid);
    const auto k = runTool (kitArgs, folder);
    ASSERT_EQ (k.exitCode, 0) << k.err;

    juce::var doc;
    ASSERT_TRUE (juce::JSON::parse (r.out, doc).wasOk()) << r.out;
    // The first nine hits of each drum fill its 3 x 3 grid, each at the time it was played.
    ASSERT_EQ (doc["instruments"].size(), drums) << r.out;
    for (int d = 0; d < drums; ++d)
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
    const auto both =
        std::find_if (played.begin(), played.end(), [] (const Played& p) { return p.drum < 0; });
    EXPECT_NEAR (
        doc["unclaimed"][0].toString().fromFirstOccurrenceOf ("hit at ", false, false).getDoubleValue(),
        both->at / rate, 0.02)
        << r.out;

    // The same files, byte for byte, as the drums recorded one per file give.
    const auto fromSession = treeBytes (folder.getChildFile ("from-session"));
    EXPECT_GT (fromSession.size(), drums * 9);
    EXPECT_EQ (fromSession, treeBytes (folder.getChildFile ("from-kit")));
    auto drumkit =
        juce::XmlDocument::parse (folder.getChildFile ("from-session/drumgizmo/drums/drumkit.xml"));
    ASSERT_NE (drumkit, nullptr);
    juce::StringArray kitChannels, mainChannels;
    for (auto* c : drumkit->getChildByName ("channels")->getChildIterator())
        kitChannels.add (c->getStringAttribute ("name"));
    EXPECT_EQ (kitChannels.joinIntoString (","), layout.kitChannels);
    for (auto* m : drumkit->getChildByName ("instruments")
                       ->getFirstChildElement()
                       ->getChildWithTagNameIterator ("channelmap"))
        if (m->getBoolAttribute ("main"))
            mainChannels.add (m->getStringAttribute ("in"));
    EXPECT_EQ (mainChannels.joinIntoString (","), layout.mainChannels);
}

// --detect chooses the mics whose sound finds the hits, starts and ends the takes and measures their
// loudness, as for --kit; the close mics still say whose hit it is.
TEST_F (AutosampleSession, EveryHitGoesToItsDrumAndTheKitIsTheOneKitMakesFromOneFilePerDrum)
{
    const std::vector<std::pair<const char*, const char*>> fiveDrums{{"kick", "Kick"},
                                                                     {"snare", "Snare"},
                                                                     {"high-tom", "Tom1"},
                                                                     {"low-tom", "Tom2"},
                                                                     {"hihat", "HatClosed"}};
    const std::vector<MicPlacement> overheadsAndRoom{
        {5, 0.2f, 4.2}, {6, 0.18f, 4.6}, {7, 0.1f, 11.5}, {8, 0.09f, 12.7}};
    const juce::StringArray mics{"--mics", "kick,snare,high-tom,low-tom,hihat,oh=2,room=2"};
    auto withMics = [&mics] (const juce::StringArray& more)
    {
        auto args = mics;
        args.addArray (more);
        return args;
    };
    const char* const fiveDrumChannels = "kick,snare,high-tom,low-tom,hihat,oh-L,oh-R,room-L,room-R";

    const Layout layouts[] = {
        {"kick and snare on two close mics",
         {{"kick", "Kick"}, {"snare", "Snare"}},
         {},
         {},
         1.5,
         "main-L,main-R",
         "main-L,main-R"},
        {"five drums, their close mics, overheads and room", fiveDrums, overheadsAndRoom, mics, 2.5,
         fiveDrumChannels, fiveDrumChannels},
        {"five drums found on their close mics, the room's long ring left out", fiveDrums, overheadsAndRoom,
         withMics ({"--detect", "1-5"}), 2.5, fiveDrumChannels, "kick,snare,high-tom,low-tom,hihat"},
        {"five drums found on the overheads alone", fiveDrums, overheadsAndRoom,
         withMics ({"--detect", "oh"}), 2.5, fiveDrumChannels, "oh-L,oh-R"},
        {"five drums on their close mics, a file per mic", fiveDrums, overheadsAndRoom,
         withMics ({"--detect", "1-5", "--per-mic", "--formats", "sfz,dspreset,drumgizmo"}), 2.5,
         fiveDrumChannels, "kick,snare,high-tom,low-tom,hihat"},
    };
    for (const auto& layout : layouts)
    {
        splitsIntoTheKitOfOneFilePerDrum (layout);
        for (const auto* out : {"from-session", "from-kit"})
            folder.getChildFile (out).deleteRecursively();
    }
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
