// The Hydrogen kit: its drumkit.xml read back, and the kit folder and archive as written.
#include "HydrogenKit.h"
#include "WavBytes.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace SamplerMapping;

namespace
{
// Builds an instrument by name alone, with no audio behind it; tests that need files write them at
// the paths it gives. Indices count from 0 but names from 1: drum ("snare", 9, 2) ends with layer
// 8, variant 1 as "snare/snare_v09_rr02.wav". The files share one value, 0.1f, so layers differ by
// their index and not by that value.
Instrument drum (const juce::String& name, int layers, int variants)
{
    juce::Array<SampleFile> files;
    for (int r = 0; r < layers; ++r)
        for (int c = 0; c < variants; ++c)
            files.add ({r, c,
                        name + "/" + name + "_v" + juce::String (r + 1).paddedLeft ('0', 2) + "_rr" +
                            juce::String (c + 1).paddedLeft ('0', 2) + ".wav",
                        0.1f});
    Instrument instrument;
    instrument.name = name;
    instrument.layers = buildLayers (files);
    return instrument;
}

// Looks among the direct children of `e` and gives an empty string when the tag is absent, so a
// missing tag shows up as a failed comparison and not as a null dereference.
juce::String text (const juce::XmlElement& e, const char* tag)
{
    return e.getChildElementAllSubText (tag, {});
}
} // namespace

TEST (HydrogenKit, EveryMidiVelocityFallsIntoItsSfzLayerFirst)
{
    // The player takes the first layer whose [min, max] holds velocity / 127 (as a float).
    for (const int layers : {1, 2, 3, 6, 16})
    {
        const auto instrument = drum ("tom", layers, 1);
        for (int v = 1; v <= 127; ++v)
        {
            // Divided in float because the edges between ranges are compared exactly: rounding in
            // another precision could put a velocity on the other side of an edge.
            const float velocity = (float)v / 127.0f;
            int first = -1, expected = -1;
            for (int i = 0; i < layers; ++i)
            {
                const auto [lo, hi] = HydrogenKit::layerRange (instrument.layers[i]);
                // The first match is kept, so where two ranges both hold a velocity the lower
                // index wins, as in the player.
                if (first < 0 && lo <= velocity && velocity <= hi)
                    first = i;
                if (instrument.layers[i].loVel <= v && v <= instrument.layers[i].hiVel)
                    expected = i;
            }
            EXPECT_EQ (first, expected) << layers << " layers, velocity " << v;
        }
    }
}

TEST (HydrogenKit, OneComponentPerMicVariantsShareARangeHiHatsShareAMuteGroup)
{
    // Two mics over three channels: "close" takes channel 0 and "room" the pair from channel 1.
    // Their order in the list gives the component ids, "0" and "1".
    KitInfo info;
    info.name = "studio";
    info.sampleRate = 48000.0;
    info.mics.add ({"close", 0, 1, true});
    info.mics.add ({"room", 1, 2, false});
    auto closed = drum ("hh-closed", 2, 2);
    // The two hi-hats name the same group from opposite sides, one as its choke group and the
    // other as what cuts it off. Hydrogen has a single mute group for both roles, so both must
    // come out as "1", while the snare, with neither, gets "-1".
    closed.chokeGroup = 1;
    closed.drumName = "Closed Hi-Hat";
    auto open = drum ("hh-open", 1, 1);
    open.cutOffBy = 1;
    auto root =
        juce::XmlDocument::parse (HydrogenKit::renderDrumkit ({closed, open, drum ("snare", 1, 1)}, info));
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (text (*root, "name"), "studio");
    // The two texts are joined because the test does not care which of them carries a fact, just
    // that the kit states it somewhere.
    for (auto* fact : {"48000 Hz", "hh-closed: Closed Hi-Hat", VANTREEL_VERSION_STRING})
        EXPECT_TRUE ((text (*root, "info") + text (*root, "author")).contains (fact)) << fact;
    EXPECT_EQ (root->getChildByName ("componentList")->getNumChildElements(), 2);

    // Keyed by drum name and compared as whole maps at the end, so an instrument too many or too
    // few fails as well as a wrong value.
    std::map<juce::String, juce::String> selection, muteGroup;
    std::set<juce::String> closedMins; // of the round-robin drum's ranges, over both mics
    for (auto* i : root->getChildByName ("instrumentList")->getChildIterator())
    {
        const auto name = text (*i, "name");
        selection[name] = text (*i, "sampleSelectionAlgo");
        muteGroup[name] = text (*i, "muteGroup");
        EXPECT_EQ (text (*i, "applyVelocity"), "false");
        juce::StringArray components;
        for (auto* c : i->getChildWithTagNameIterator ("instrumentComponent"))
        {
            // Collected before the `continue` below, so the component ids are checked for each
            // drum, the velocity ranges just for the round-robin one.
            components.add (text (*c, "component_id"));
            if (name != "hh-closed")
                continue;
            // Under round robin the player takes turns over every layer whose range holds the velocity:
            // for each MIDI velocity exactly the variants of the .sfz layer, on each mic its own file.
            const juce::String mic = text (*c, "component_id") == "0" ? "close" : "room";
            for (int v = 1; v <= 127; ++v)
            {
                // Compared in order: the variants must be listed rr01 before rr02. With two layers
                // the split is after 63, so velocity 64 on the room mic expects
                // hh-closed_v02_rr01_room.wav, then hh-closed_v02_rr02_room.wav.
                juce::StringArray played, expected;
                for (auto* l : c->getChildWithTagNameIterator ("layer"))
                    if (text (*l, "min").getFloatValue() <= (float)v / 127.0f &&
                        (float)v / 127.0f <= text (*l, "max").getFloatValue())
                        played.add (text (*l, "filename"));
                for (const auto* take : {"rr01", "rr02"})
                    expected.add ("hh-closed_v0" + juce::String (v <= 63 ? 1 : 2) + "_" + take + "_" + mic +
                                  ".wav");
                EXPECT_EQ (played, expected) << mic << " at velocity " << v;
            }
            // Two layers of two variants on two mics make 8 elements. Variants of one layer share
            // a min on their mic and collapse in the set, which leaves the 4 distinct texts
            // checked below.
            for (auto* l : c->getChildWithTagNameIterator ("layer"))
                closedMins.insert (text (*l, "min"));
        }
        EXPECT_EQ (components, juce::StringArray ({"0", "1"})) << name;
    }
    // Each mic's ranges start apart, so that each keeps its own round-robin turn: 2 ranges on 2 mics.
    EXPECT_EQ (closedMins.size(), 4u);
    // Round robin is for the drum with more than one variant per layer; the others, with one each,
    // select by velocity.
    EXPECT_EQ (selection, (std::map<juce::String, juce::String>{
                              {"hh-closed", "ROUND_ROBIN"}, {"hh-open", "VELOCITY"}, {"snare", "VELOCITY"}}));
    EXPECT_EQ (muteGroup,
               (std::map<juce::String, juce::String>{{"hh-closed", "1"}, {"hh-open", "1"}, {"snare", "-1"}}));
}

TEST (HydrogenKit, EachMicsRoundRobinTurnHasAKeyOfItsOwnUnlessTheMicsAreTooMany)
{
    // The player's key of a turn is id * 10 + the range's min, as a float: for every instrument id a kit of
    // up to 101 drums has, and every range's edge, the mics' keys must differ, and their mins stay within
    // half a MIDI velocity step of the edge.
    for (const int mics : {2, 6, 32})
    {
        // 101 drums means ids 0 to 100, the same range the loop below walks. The largest id is the
        // hardest case, because floats lie further apart as they grow.
        const float step = HydrogenKit::componentRangeStep (101, mics);
        ASSERT_GT (step, 0.0f) << mics;
        // Mic m is shifted by step * (m + 1), so the last one moves by step * mics. For 32 mics
        // the step must stay under about 0.000123, while neighbouring floats just above 1000, the
        // keys of id 100, are already about 0.000061 apart.
        EXPECT_LT (step * (float)mics, 0.5f / 127.0f) << mics;
        for (int id = 0; id <= 100; ++id)
            for (int edge = 0; edge < 127; ++edge)
            {
                std::set<float> keys;
                for (int m = 0; m < mics; ++m)
                {
                    // Goes through text with nine decimals and back, so that the rounding of a
                    // written min counts as well as that of the float sum.
                    const float min =
                        juce::String ((float)edge / 127.0f + step * (float)(m + 1), 9).getFloatValue();
                    // Keys that round to the same float collapse into one entry, and the set ends
                    // up smaller than the number of mics.
                    keys.insert ((float)id * 10.0f + min);
                }
                ASSERT_EQ ((int)keys.size(), mics) << mics << " mics, id " << id << ", edge " << edge;
            }
    }

    // Too many mics for half a velocity step: they share one turn, and the listing says so.
    EXPECT_EQ (HydrogenKit::componentRangeStep (4, 40), 0.0f);
    KitInfo info;
    for (const int mics : {6, 40})
    {
        // `info` outlives the round, so without this the second one would test 46 mics and not 40.
        info.mics.clear();
        for (int m = 0; m < mics; ++m)
            info.mics.add ({"m" + juce::String (m), m, 1, m == 0});
        EXPECT_EQ (HydrogenKit::roundRobinAdvice ({drum ("snare", 2, 2)}, info).contains ("--variants 1"),
                   mics == 40)
            << mics;
        // With a single variant per layer there are no turns to share, so no advice is due even
        // with 40 mics.
        EXPECT_TRUE (HydrogenKit::roundRobinAdvice ({drum ("snare", 2, 1)}, info).isEmpty()) << mics;
    }
}

TEST (HydrogenKit, WritesTheKitFolderAndAnArchiveTarReadsAndSaysWhenLayersExceedTheDefault)
{
    // Just the unused path is wanted: creating the subfolder creates a folder there, and it is
    // removed with its contents at the end of the test.
    juce::TemporaryFile temp;
    const auto folder = temp.getFile();
    ASSERT_TRUE (folder.getChildFile ("snare").createDirectory().wasOk());
    auto snare = drum ("snare", 9, 2); // 18 layers per component
    juce::AudioBuffer<float> audio (1, 100);
    audio.clear();
    for (const auto& layer : snare.layers)
        for (const auto& v : layer.variants)
        {
            const auto bytes = makeWavBytes (audio, 44100.0, 24);
            // A variant is a path relative to the kit's source folder, subfolder included, which
            // is why "snare" had to be created first.
            ASSERT_TRUE (folder.getChildFile (v).replaceWithData (bytes.getData(), bytes.getSize()));
        }

    KitInfo info;
    info.name = "my kit";
    const auto written = HydrogenKit::write (folder, folder.getChildFile ("hydrogen"), {snare}, info);
    EXPECT_TRUE (written.ok) << written.error;
    // Each variant of each velocity layer is a layer of its own in Hydrogen: 9 * 2 = 18. That is
    // enough to call for the advice below, where 16 is not.
    EXPECT_EQ (written.layersPerComponent, 18);
    EXPECT_TRUE (HydrogenKit::maxLayersAdvice (18).contains ("<maxLayers>"));
    EXPECT_TRUE (HydrogenKit::maxLayersAdvice (16).isEmpty());

    juce::ChildProcess tar;
    // Lists the archive with the system's tar, so the test needs one on the path and checks the
    // format independently of the code that wrote it.
    ASSERT_TRUE (tar.start (juce::StringArray{"tar", "tzf", written.archive.getFullPathName()}));
    auto listing = juce::StringArray::fromLines (tar.readAllProcessOutput().trim());
    EXPECT_EQ (tar.getExitCode(), 0u);
    // The folder itself, drumkit.xml and the 18 samples. The samples lie straight in the kit
    // folder, without their "snare/" subfolder, and carry no mic suffix because `info` names no
    // mics.
    EXPECT_EQ (listing.size(), 1 + 1 + 18);
    EXPECT_EQ (listing[0], "my kit/");
    EXPECT_TRUE (listing.contains ("my kit/drumkit.xml"));
    EXPECT_TRUE (listing.contains ("my kit/snare_v09_rr02.wav"));
    EXPECT_TRUE (folder.getChildFile ("hydrogen/my kit/snare_v09_rr02.wav").existsAsFile());

    // The same kit saved again later makes the same archive, byte for byte.
    juce::MemoryBlock first, second;
    ASSERT_TRUE (written.archive.loadFileAsData (first));
    // Tar and gzip headers store times in whole seconds, so the wait must exceed one second for a
    // clock time in the archive to show up as a difference.
    juce::Thread::sleep (1100);
    ASSERT_TRUE (HydrogenKit::write (folder, folder.getChildFile ("hydrogen"), {snare}, info).ok);
    ASSERT_TRUE (written.archive.loadFileAsData (second));
    EXPECT_TRUE (first == second);
    folder.deleteRecursively();
}

TEST (HydrogenKit, ASaveWithFewerTakesLeavesOnlyItsOwnTakesInTheKitFolderAndArchive)
{
    for (const int mics : {1, 2})
    {
        SCOPED_TRACE (juce::String (mics) + " mics");
        juce::TemporaryFile temp;
        const auto folder = temp.getFile();
        ASSERT_TRUE (folder.getChildFile ("snare").createDirectory().wasOk());
        KitInfo info;
        info.name = "kit";
        if (mics == 2)
        {
            info.mics.add ({"close", 0, 1, true});
            info.mics.add ({"room", 1, 1, false});
        }
        // One channel per mic, so each mic has something to cut. A failed ASSERT returns from this
        // lambda alone, hence the ASSERT_NO_FATAL_FAILURE around its calls.
        auto writeTakes = [&] (const Instrument& instrument)
        {
            juce::AudioBuffer<float> audio (mics, 100);
            audio.clear();
            for (const auto& layer : instrument.layers)
                for (const auto& v : layer.variants)
                {
                    const auto bytes = makeWavBytes (audio, 44100.0, 24);
                    ASSERT_TRUE (folder.getChildFile (v).replaceWithData (bytes.getData(), bytes.getSize()));
                }
        };
        // From 9 takes to 2: the second save has to remove the kit files of 7 takes, which is 14
        // files with two mics.
        const auto many = drum ("snare", 3, 3), few = drum ("snare", 2, 1);
        ASSERT_NO_FATAL_FAILURE (writeTakes (many));
        const auto first = HydrogenKit::write (folder, folder.getChildFile ("hydrogen"), {many}, info);
        ASSERT_TRUE (first.ok) << first.error;

        // What the user keeps in the kit folder, names close to the takes' among them: never removed.
        const auto kitFolder = first.folder;
        // Each name misses the pattern of a written take in some way: another extension, no
        // variant part, a drum not in the kit, a suffix that is no mic's, or numbers without their
        // leading zero.
        const juce::StringArray users{"notes.txt",       "snare_v01_rr01.txt", "snare_v01.wav",
                                      "snare_cover.png", "kick_v01_rr01.wav",  "snare_v01_rr01_old.wav",
                                      "snare_v1_rr1.wav"};
        for (const auto& name : users)
            ASSERT_TRUE (kitFolder.getChildFile (name).replaceWithText ("the user's"));

        // Rewrites just two takes; the other seven still lie in the source folder. The second save
        // must therefore go by the instrument's layers and not by what it finds there.
        ASSERT_NO_FATAL_FAILURE (writeTakes (few));
        const auto again = HydrogenKit::write (folder, folder.getChildFile ("hydrogen"), {few}, info);
        ASSERT_TRUE (again.ok) << again.error;
        juce::StringArray kitFiles{"drumkit.xml"};
        for (const auto* take : {"snare_v01_rr01", "snare_v02_rr01"})
            for (const auto* mic : mics == 1 ? std::vector<const char*>{""} : std::vector{"_close", "_room"})
                kitFiles.add (juce::String (take) + mic + ".wav");

        juce::StringArray inFolder;
        for (const auto& f : kitFolder.findChildFiles (juce::File::findFiles, false))
            inFolder.add (f.getFileName());
        auto expected = kitFiles;
        expected.addArray (users);
        // Directory listings come in no fixed order, so both sides are sorted. Joined into one
        // string, a mismatch prints the full lists.
        inFolder.sort (false);
        expected.sort (false);
        EXPECT_EQ (inFolder.joinIntoString (", "), expected.joinIntoString (", "));

        juce::ChildProcess tar;
        ASSERT_TRUE (tar.start (juce::StringArray{"tar", "tzf", again.archive.getFullPathName()}));
        auto listing = juce::StringArray::fromLines (tar.readAllProcessOutput().trim());
        EXPECT_EQ (tar.getExitCode(), 0u);
        // Starts over without the user's files: they stay in the folder but must not get into the
        // archive.
        expected.clear();
        expected.add ("kit/");
        for (const auto& name : kitFiles)
            expected.add ("kit/" + name);
        listing.sort (false);
        expected.sort (false);
        EXPECT_EQ (listing.joinIntoString (", "), expected.joinIntoString (", "));
        folder.deleteRecursively();
    }
}

TEST (HydrogenKit, AKitOfSeveralMicsGetsEachMicsChannelsCutFromTheTakeThatHoldsThemAll)
{
    juce::TemporaryFile temp;
    const auto folder = temp.getFile();
    ASSERT_TRUE (folder.createDirectory().wasOk());
    // One take of three channels, a close mic and then a room pair, each channel its own ramp, as a
    // save writes it; the mics' files must hold exactly what it holds.
    juce::AudioBuffer<float> take (3, 64);
    // Multiples of 1/256 up to 189/256 are exact in 24 bits and do not clip. The slopes differ by
    // channel, so a cut from the wrong channel shows from frame 1 on; at frame 0 each channel is
    // 0.
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 64; ++i)
            take.setSample (c, i, (float)((c + 1) * i) / 256.0f);
    const auto bytes = makeWavBytes (take, 48000.0, 24);
    ASSERT_TRUE (
        folder.getChildFile ("kick_v01_rr01.wav").replaceWithData (bytes.getData(), bytes.getSize()));

    double rate = 0.0;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> source (
        wav.createReaderFor (folder.getChildFile ("kick_v01_rr01.wav").createInputStream().release(), true));
    ASSERT_NE (source, nullptr);
    // The take is replaced by what its file reads back as, so the comparison below is between two
    // decoded files and needs no tolerance.
    take.setSize (3, (int)source->lengthInSamples);
    source->read (&take, 0, take.getNumSamples(), 0, true, true);
    rate = source->sampleRate;

    KitInfo info;
    info.name = "mics";
    info.mics.add ({"close", 0, 1, true});
    info.mics.add ({"room", 1, 2, false});
    // A take that is not there is reported, not cut.
    const auto missing = HydrogenKit::write (folder, folder, {drum ("kick", 1, 1)}, info);
    // drum() points at "kick/kick_v01_rr01.wav", while the take lies straight in the folder. The
    // error names the mic's file that could not be made.
    EXPECT_FALSE (missing.ok);
    EXPECT_TRUE (missing.error.contains ("kick_v01_rr01_close.wav")) << missing.error;

    auto instrument = drum ("kick", 1, 1);
    // Points the variant at the file that exists, so the same save now succeeds.
    instrument.layers.getReference (0).variants.set (0, "kick_v01_rr01.wav");
    const auto again = HydrogenKit::write (folder, folder, {instrument}, info);
    ASSERT_TRUE (again.ok) << again.error;
    for (const auto& [mic, first, count] : {std::tuple<const char*, int, int>{"close", 0, 1}, {"room", 1, 2}})
    {
        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (again.folder.getChildFile ("kick_v01_rr01_" + juce::String (mic) + ".wav")
                                     .createInputStream()
                                     .release(),
                                 true));
        ASSERT_NE (reader, nullptr) << mic;
        // Fatal, because the buffer below is sized by `count` and the channels are compared one by
        // one.
        ASSERT_EQ ((int)reader->numChannels, count) << mic;
        EXPECT_EQ (reader->sampleRate, rate);
        EXPECT_EQ ((int)reader->bitsPerSample, 24);
        juce::AudioBuffer<float> audio (count, (int)reader->lengthInSamples);
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
        // Channel c of a mic's file is channel first + c of the take: the room's second channel at
        // frame 10 must equal the take's channel 2, 30/256.
        for (int c = 0; c < count; ++c)
            for (int i = 0; i < 64; ++i)
                EXPECT_EQ (audio.getSample (c, i), take.getSample (first + c, i))
                    << mic << " " << c << " " << i;
    }
    folder.deleteRecursively();
}
