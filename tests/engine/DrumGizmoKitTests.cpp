// The DrumGizmo kit's files, read back as XML: mics as kit channels, powers, chokes and the MIDI map.
#include "DrumGizmoKit.h"

#include <gtest/gtest.h>

using namespace SamplerMapping;

namespace
{
Instrument drum (const juce::String& name, int key, int channels, std::initializer_list<float> levels)
{
    juce::Array<SampleFile> files;
    int layer = 0;
    // The comma operator makes the increment part of the loop's one statement: the file is added
    // with the current layer first, and only then does the layer advance.
    for (const float level : levels)
        files.add ({layer, 0, name + "/" + name + "_v0" + juce::String (layer + 1) + "_rr01.wav", level}),
            ++layer;
    Instrument instrument;
    instrument.name = name;
    instrument.loKey = instrument.hiKey = instrument.rootKey = key;
    instrument.channels = channels;
    instrument.layers = buildLayers (files);
    return instrument;
}

// Indexes the rendered files by path, each parsed into its own XML tree. Text that is not
// well-formed leaves a null pointer under its path, and of two files with the same path the later
// one wins. The map owns the trees, so it must outlive every element pointer or reference taken
// from it.
std::map<juce::String, std::unique_ptr<juce::XmlElement>>
parsed (const juce::Array<DrumGizmoKit::File>& files)
{
    std::map<juce::String, std::unique_ptr<juce::XmlElement>> xml;
    for (const auto& f : files)
        xml[f.path] = juce::XmlDocument::parse (f.text);
    return xml;
}
} // namespace

TEST (DrumGizmoKit, EveryMicIsAKitChannelOfTheOneTakeFileAndTheDetectionMicsAreMain)
{
    // A close mic on channel 1 (detection) and an overhead pair on channels 2-3 of each take.
    KitInfo info;
    info.name = "studio";
    info.sampleRate = 96000.0;
    info.toolVersion = "9.8.7";
    // The two numbers are the mic's first channel, counted from 0, and how many channels it has.
    info.mics.add ({"close", 0, 1, true});
    info.mics.add ({"oh", 1, 2, false});
    auto kick = drum ("kick", 36, 3, {0.1f, 0.4f});
    kick.drumName = "Bass Drum 1";
    auto xml = parsed (DrumGizmoKit::render ({kick}, info, "../../"));

    // A file that was not rendered makes at() throw, which fails the test instead of adding an
    // empty entry.
    const auto& kit = *xml.at ("drumkit.xml");
    EXPECT_EQ (kit.getIntAttribute ("samplerate"), 96000);
    for (auto* text : {"9.8.7", "studio", "96000 Hz", "kick: Bass Drum 1"})
        EXPECT_TRUE (kit.getStringAttribute ("description").contains (text)) << text;
    juce::StringArray channels;
    for (auto* c : kit.getChildByName ("channels")->getChildIterator())
        channels.add (c->getStringAttribute ("name"));
    // The mono mic keeps its plain name, while the pair becomes two channels with -L and -R
    // appended.
    EXPECT_EQ (channels, juce::StringArray ({"close", "oh-L", "oh-R"}));

    std::map<juce::String, bool> main;
    for (auto* map : kit.getChildByName ("instruments")
                         ->getChildByName ("instrument")
                         ->getChildWithTagNameIterator ("channelmap"))
        main[map->getStringAttribute ("in")] = map->getBoolAttribute ("main");
    EXPECT_EQ (main, (std::map<juce::String, bool>{{"close", true}, {"oh-L", false}, {"oh-R", false}}));

    const auto& instrument = *xml.at ("kick.xml");
    EXPECT_EQ (instrument.getStringAttribute ("version"), "2.0");
    std::vector<float> powers;
    for (auto* sample : instrument.getChildByName ("samples")->getChildIterator())
    {
        powers.push_back ((float)sample->getDoubleAttribute ("power"));
        std::map<juce::String, int> fileChannel;
        for (auto* audio : sample->getChildIterator())
        {
            EXPECT_TRUE (audio->getStringAttribute ("file").startsWith ("../../kick/kick_v0"));
            fileChannel[audio->getStringAttribute ("channel")] = audio->getIntAttribute ("filechannel");
        }
        // File channels count from 1: "oh" starts at 1 and is 2 wide, so it is read from 2 and 3.
        // Comparing whole maps also catches a channel too many or too few.
        EXPECT_EQ (fileChannel, (std::map<juce::String, int>{{"close", 1}, {"oh-L", 2}, {"oh-R", 3}}));
    }
    // Compared exactly, so the power written as text must read back to the same float, in the
    // order of the layers.
    EXPECT_EQ (powers, (std::vector<float>{0.1f, 0.4f}));
}

TEST (DrumGizmoKit, HiHatsChokeAndKeysMapAsInTheKitWhileASaveSitsOnEveryKey)
{
    // The closed hat is in group 1 and the open hat is cut off by group 1, so the choke goes one
    // way: closed silences open.
    auto closed = drum ("hh-closed", 42, 1, {0.2f});
    closed.chokeGroup = 1;
    auto open = drum ("hh-open", 46, 1, {0.3f});
    open.cutOffBy = 1;
    auto xml = parsed (DrumGizmoKit::render ({closed, open, drum ("snare", 38, 1, {0.5f})}, {}, "../../"));

    std::map<juce::String, juce::StringArray> chokes;
    for (auto* i : xml.at ("drumkit.xml")->getChildByName ("instruments")->getChildIterator())
        if (auto* list = i->getChildByName ("chokes"))
            for (auto* c : list->getChildIterator())
                chokes[i->getStringAttribute ("name")].add (c->getStringAttribute ("instrument"));
    // Instruments without choke entries never enter the map, so equality also shows that the open
    // hat and the snare choke nothing.
    EXPECT_EQ (chokes, (std::map<juce::String, juce::StringArray>{{"hh-closed", {"hh-open"}}}));

    std::map<int, juce::String> keys;
    for (auto* m : xml.at ("midimap.xml")->getChildIterator())
        keys[m->getIntAttribute ("note")] = m->getStringAttribute ("instr");
    EXPECT_EQ (keys, (std::map<int, juce::String>{{38, "snare"}, {42, "hh-closed"}, {46, "hh-open"}}));

    // A save's one instrument, without a name: called after the save, on all 128 keys, mono by default.
    KitInfo info;
    info.name = "toms";
    // The root key stays at 60; only the range is widened, to 0 to 127, which is 128 notes.
    auto single = drum ("", 60, 1, {0.1f, 0.2f});
    single.loKey = 0;
    single.hiKey = 127;
    auto save = parsed (DrumGizmoKit::render ({single}, info, "../../"));
    EXPECT_EQ (save.at ("midimap.xml")->getNumChildElements(), 128);
    EXPECT_EQ (save.at ("midimap.xml")->getChildElement (0)->getStringAttribute ("instr"), "toms");
    // The instrument's file takes the save's name too, not just its entry in the MIDI map.
    ASSERT_EQ (save.count ("toms.xml"), 1u);
    EXPECT_EQ (save.at ("drumkit.xml")
                   ->getChildByName ("channels")
                   ->getChildElement (0)
                   ->getStringAttribute ("name"),
               "main");
}

TEST (DrumGizmoKit, TakesSplitByMicGiveEachKitChannelItsMicsOwnFileOrTheKitIsRefused)
{
    // Two takes, each as a close mic's file and an overhead pair's, on the outputs of the two mics.
    juce::Array<SampleFile> files;
    for (int row = 0; row < 2; ++row)
        for (const auto& [mic, output] : {std::pair{"close", 0}, std::pair{"oh", 1}})
        {
            SampleFile f{row, 0, "kick/kick_v0" + juce::String (row + 1) + "_rr01_" + mic + ".wav",
                         row == 0 ? 0.1f : 0.4f};
            // Both files of a take share layer and round robin, so the output alone tells them
            // apart; it is the mic's index in the kit info's list.
            f.output = output;
            files.add (f);
        }
    Instrument kick;
    kick.name = "kick";
    kick.loKey = kick.hiKey = kick.rootKey = 36;
    // The sum over both mics, 1 + 2, although no single file holds three channels.
    kick.channels = 3;
    kick.layers = buildLayers (files);
    KitInfo info;
    info.mics.add ({"close", 0, 1, true});
    info.mics.add ({"oh", 1, 2, false});
    // An empty string means the kit can be written.
    EXPECT_EQ (DrumGizmoKit::problem ({kick}, info), "");

    auto xml = parsed (DrumGizmoKit::render ({kick}, info, "../../"));
    // A vector rather than a map, so the order of the samples is checked as well.
    std::vector<std::pair<float, std::map<juce::String, juce::String>>> samples;
    for (auto* sample : xml.at ("kick.xml")->getChildByName ("samples")->getChildIterator())
    {
        std::map<juce::String, juce::String> read; // kit channel -> file:filechannel
        for (auto* audio : sample->getChildIterator())
            read[audio->getStringAttribute ("channel")] =
                audio->getStringAttribute ("file") + ":" + audio->getStringAttribute ("filechannel");
        samples.emplace_back ((float)sample->getDoubleAttribute ("power"), read);
    }
    using Read = std::map<juce::String, juce::String>;
    // File channels start again at 1 in each mic's file: oh-R is channel 2 of the overhead file,
    // where a file holding the whole take would have it on 3.
    EXPECT_EQ (samples, (std::vector<std::pair<float, Read>>{
                            {0.1f, Read{{"close", "../../kick/kick_v01_rr01_close.wav:1"},
                                        {"oh-L", "../../kick/kick_v01_rr01_oh.wav:1"},
                                        {"oh-R", "../../kick/kick_v01_rr01_oh.wav:2"}}},
                            {0.4f, Read{{"close", "../../kick/kick_v02_rr01_close.wav:1"},
                                        {"oh-L", "../../kick/kick_v02_rr01_oh.wav:1"},
                                        {"oh-R", "../../kick/kick_v02_rr01_oh.wav:2"}}}}));

    // Without a mic per output (drums whose mics differ) no file says which kit channels it holds.
    info.mics.removeLast();
    // One mic is left for outputs 0 and 1; the next check passes no mics at all, and both must be
    // refused for the same reason.
    EXPECT_TRUE (DrumGizmoKit::problem ({kick}, info).contains ("mics differ"));
    EXPECT_TRUE (DrumGizmoKit::problem ({kick}, {}).contains ("mics differ"));
}
