// autosample --kit end to end: one recording per drum becomes a folder of takes per drum and one kit
// mapping over all of them, read back here as a sampler would read it.
#include "ToolTestSupport.h"
#include "engine/SfzReader.h"
#include "KitMics.h"

#include <gtest/gtest.h>

#include <functional>

using namespace ToolTest;
using namespace SfzReader;

namespace
{
// Three hits, loud first, so that every drum fills three cells of the grid.
const std::vector<Hit> threeHits{{0.3, 0.8f}, {1.3, 0.25f}, {2.3, 0.5f}};

// Each test writes its recordings into the fixture's folder and runs the tool there, so the
// relative paths in the arguments, such as kick.wav or mykit, refer to that folder.
class AutosampleKit : public ToolTest::FolderTest
{
protected:
    // An empty hit list is a valid input: it makes a recording with no drum in it, which the tests
    // use for a drum that yields no take.
    void writeHits (const juce::String& name, const std::vector<Hit>& hits = threeHits)
    {
        writeAudio (folder.getChildFile (name), makeHits (hits, 44100.0, 1, 3.4), 44100.0, 24);
    }

    static juce::var parseJson (const ToolResult& r)
    {
        juce::var doc;
        const auto parsed = juce::JSON::parse (r.out, doc);
        // An ASSERT cannot be used in a function that returns a value, so a parse error is
        // recorded here and the caller goes on with whatever document there is.
        EXPECT_TRUE (parsed.wasOk()) << parsed.getErrorMessage() << "\n" << r.out;
        return doc;
    }
};

// What a kit mapping file says, group by group: the key, the choke settings and the samples.
struct MappedGroup
{
    // In a preset the key comes from the samples, so a preset group without samples keeps -1.
    int key = -1;
    // The two formats express choking differently, so both readers put their values here as plain
    // strings, empty when the setting is absent. That lets one loop check either file.
    juce::String chokeGroup, cutOffBy;
    juce::StringArray samples;
};

std::vector<MappedGroup> readKitSfz (const juce::File& sfz)
{
    std::vector<MappedGroup> groups;
    for (const auto& section : parseSfz (sfz.loadFileAsString()))
    {
        // Sections come in file order, and a region belongs to the last group opened before it.
        // Regions ahead of the first group are ignored.
        if (section.header == "<group>")
        {
            EXPECT_EQ (opcode (section, "lokey"), opcode (section, "hikey"));
            // With the first check, this pins the group to a single key that plays its samples at
            // their recorded pitch. For a kick, lokey, hikey and pitch_keycenter are all 36.
            EXPECT_EQ (opcode (section, "pitch_keycenter"), opcode (section, "lokey"));
            MappedGroup g;
            g.key = opcode (section, "lokey").getIntValue();
            // The lookup is guarded by count because at() throws when the opcode is missing, and
            // most drums have no choke settings.
            g.chokeGroup = section.opcodes.count ("group") ? section.opcodes.at ("group") : "";
            g.cutOffBy = section.opcodes.count ("off_by") ? section.opcodes.at ("off_by") : "";
            groups.push_back (g);
        }
        else if (section.header == "<region>" && !groups.empty())
            groups.back().samples.add (opcode (section, "sample"));
    }
    return groups;
}

// Gives the same structure as readKitSfz, but a preset carries the key on each sample rather than
// on the group. The last sample's rootNote stands for the whole group, so this relies on a group
// holding one key only.
std::vector<MappedGroup> readKitPreset (const juce::File& preset)
{
    std::vector<MappedGroup> groups;
    auto root = juce::XmlDocument::parse (preset);
    if (root == nullptr || root->getChildByName ("groups") == nullptr)
    {
        // The failure is recorded without ending the test. The empty result then also fails the
        // key count in expectEveryTakeMappedOnItsKey.
        ADD_FAILURE() << "not a preset: " << preset.getFullPathName();
        return groups;
    }
    for (auto* group : root->getChildByName ("groups")->getChildWithTagNameIterator ("group"))
    {
        MappedGroup g;
        g.chokeGroup = group->getStringAttribute ("tags");
        g.cutOffBy = group->getStringAttribute ("silencedByTags");
        for (auto* sample : group->getChildWithTagNameIterator ("sample"))
        {
            EXPECT_EQ (sample->getIntAttribute ("loNote"), sample->getIntAttribute ("rootNote"));
            EXPECT_EQ (sample->getIntAttribute ("hiNote"), sample->getIntAttribute ("rootNote"));
            g.key = sample->getIntAttribute ("rootNote");
            g.samples.add (sample->getStringAttribute ("path"));
        }
        groups.push_back (g);
    }
    return groups;
}

// The take files in `folder`, as paths relative to its parent (the kit folder).
juce::StringArray takeFilesIn (const juce::File& folder)
{
    // The search does not descend and matches wav files only, so a drum's own mapping files are
    // not counted as takes. Sorting is needed because the order of a directory listing is not
    // guaranteed.
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*.wav"))
        names.add (folder.getFileName() + "/" + f.getFileName());
    names.sort (false);
    return names;
}

// Per key: every sample path exists beside the mapping file, lies in that key's folder, and together
// they are exactly the takes in the folder.
void expectEveryTakeMappedOnItsKey (const juce::File& mappingFile, const std::vector<MappedGroup>& groups,
                                    const std::map<int, juce::String>& folderOfKey)
{
    SCOPED_TRACE (mappingFile.getFileName());
    // Groups are merged by key first, so the check does not depend on how many groups a drum is
    // split into.
    std::map<int, juce::StringArray> samplesOfKey;
    for (const auto& g : groups)
        for (const auto& path : g.samples)
        {
            // Sample paths are resolved against the mapping file's own folder, so a kit can be
            // moved as a whole.
            EXPECT_TRUE (mappingFile.getSiblingFile (path).existsAsFile()) << path;
            samplesOfKey[g.key].add (path);
        }

    // Equal counts rule out a key nobody expected, since each expected key is then looked up
    // below. On failure this leaves only the helper, and the calling test carries on.
    ASSERT_EQ (samplesOfKey.size(), folderOfKey.size());
    for (const auto& [key, folderName] : folderOfKey)
    {
        // A key absent from the mapping yields an empty list here, which then differs from the
        // takes in its folder.
        auto mapped = samplesOfKey[key];
        mapped.sort (false);
        // Sorted lists keep duplicates, so a take mapped twice fails just as one left out or one
        // from another drum's folder does.
        EXPECT_EQ (mapped, takeFilesIn (mappingFile.getSiblingFile (folderName))) << "key " << key;
    }
}
} // namespace

TEST_F (AutosampleKit, TheReadmeExampleMakesOnePlayableKit)
{
    writeHits ("kick.wav");
    // The snare differs on purpose in file format, channel count and bit depth: one kit may mix
    // recordings, and its takes are still expected as wav files.
    writeAudio (folder.getChildFile ("snare.flac"), makeHits (threeHits, 44100.0, 2, 3.4), 44100.0, 16);
    writeHits ("hc.wav");
    writeHits ("ho.wav");

    // No drum states a key, so each must get one from its name, and without --base the kit's
    // mapping files are named after the output folder.
    const auto r = runTool ({"--kit", "kick=kick.wav", "snare=snare.flac", "hihat-closed=hc.wav",
                             "hihat-open=ho.wav", "-o", "mykit"},
                            folder);
    ASSERT_EQ (r.exitCode, 0) << r.err << r.out;
    EXPECT_EQ (r.err, "");

    const auto kit = folder.getChildFile ("mykit");
    for (auto* name : {"kick", "snare", "hihat-closed", "hihat-open"})
    {
        // Each drum's folder holds what a single run would write: its takes, named as today, and its own
        // mapping files.
        const juce::String n (name);
        juce::StringArray expected;
        for (auto* cell : {"_v01_rr01.wav", "_v01_rr02.wav", "_v02_rr01.wav"})
            expected.add (n + "/" + n + cell);
        EXPECT_EQ (takeFilesIn (kit.getChildFile (n)), expected);
        EXPECT_TRUE (kit.getChildFile (n + "/" + n + ".sfz").existsAsFile()) << n;
    }

    // These are the General MIDI percussion keys for the four names.
    const std::map<int, juce::String> folderOfKey{
        {36, "kick"}, {38, "snare"}, {42, "hihat-closed"}, {46, "hihat-open"}};
    const auto sfz = kit.getChildFile ("mykit.sfz");
    const auto preset = kit.getChildFile ("mykit.dspreset");
    const auto sfzGroups = readKitSfz (sfz);
    const auto presetGroups = readKitPreset (preset);
    expectEveryTakeMappedOnItsKey (sfz, sfzGroups, folderOfKey);
    expectEveryTakeMappedOnItsKey (preset, presetGroups, folderOfKey);

    // The open hi-hat is cut off by the closed one, in both files; nothing else chokes or is choked.
    for (const auto* groups : {&sfzGroups, &presetGroups})
        for (const auto& g : *groups)
        {
            SCOPED_TRACE (g.key);
            // Comparing two booleans checks both directions: key 46 must have the setting and
            // every other key must not.
            EXPECT_EQ (g.cutOffBy.isNotEmpty(), g.key == 46);
            EXPECT_EQ (g.chokeGroup.isNotEmpty(), g.key == 42);
            if (g.key == 46)
            {
                // The choke value itself is not prescribed. It only has to be the one the closed
                // hi-hat carries in the same file, so the two formats may use different values.
                for (const auto& other : *groups)
                {
                    if (other.key == 42)
                    {
                        EXPECT_EQ (g.cutOffBy, other.chokeGroup);
                    }
                }
            }
        }

    // The listing ends with a line per drum.
    for (auto* line :
         {"kick: key 36 (Bass Drum 1), 3 takes in kick/", "snare: key 38 (Acoustic Snare), 3 takes in snare/",
          "hihat-closed: key 42 (Closed Hi-Hat), 3 takes in hihat-closed/",
          "hihat-open: key 46 (Open Hi-Hat), 3 takes in hihat-open/",
          "Kit mapping files: mykit.sfz, mykit.dspreset"})
        EXPECT_TRUE (r.out.contains (line)) << line << "\n" << r.out;
}

TEST_F (AutosampleKit, JsonReportsEveryDrumAndOneWithoutTakesIsLeftOut)
{
    writeHits ("kick.wav");
    writeHits ("perc.wav", {{0.3, 0.6f}, {1.3, 0.3f}});
    writeHits ("room.wav", {});

    // Two layers of one variant leave room for two takes, so the kick's three hits give 2 takes.
    // The part after @ sets the key, and --base names the mapping files independently of the
    // folder out.
    const auto r = runTool ({"--kit", "kick=kick.wav", "Perc Loop@70=perc.wav", "ghost@80=room.wav", "-o",
                             "out", "--base", "drums", "--layers", "2", "--variants", "1", "--json"},
                            folder);
    ASSERT_EQ (r.exitCode, 0) << r.err;
    // A drum without takes is reported on stderr, yet the run still exits with 0 because the other
    // drums made a kit.
    EXPECT_TRUE (r.err.contains ("ghost: key 80, no take found; left out of the kit")) << r.err;
    const auto doc = parseJson (r);

    EXPECT_EQ (doc["kit"].toString(), "drums");
    EXPECT_EQ ((int)doc["grid"]["layers"], 2);
    EXPECT_EQ ((int)doc["exitStatus"], 0);
    EXPECT_EQ (doc["mappings"][0].toString(), "drums.sfz");
    EXPECT_EQ (doc["mappings"][1].toString(), "drums.dspreset");

    struct Expected
    {
        const char* name;
        int key;
        bool mapped;
        int takes;
        const char* summary;
    };
    const Expected expected[] = {
        {"kick", 36, true, 2, "kick: key 36 (Bass Drum 1), 2 takes in kick/"},
        {"Perc Loop", 70, true, 2, "Perc Loop: key 70, 2 takes in Perc Loop/"},
        {"ghost", 80, false, 0, "ghost: key 80, no take found; left out of the kit"},
    };
    // getArray returns null when the property is missing or not an array, so it is checked before
    // use. The loop then expects the drums in command line order.
    auto* instruments = doc["instruments"].getArray();
    ASSERT_NE (instruments, nullptr);
    ASSERT_EQ (instruments->size(), 3);
    for (int i = 0; i < 3; ++i)
    {
        const auto& inst = instruments->getReference (i);
        SCOPED_TRACE (expected[i].name);
        EXPECT_EQ (inst["name"].toString(), expected[i].name);
        EXPECT_EQ ((int)inst["key"], expected[i].key);
        EXPECT_EQ ((bool)inst["mapped"], expected[i].mapped);
        EXPECT_EQ (inst["summary"].toString(), expected[i].summary);
        // The drum's own run, as the single-recording document gives it.
        ASSERT_NE (inst["takes"].getArray(), nullptr);
        EXPECT_EQ (inst["takes"].getArray()->size(), expected[i].takes);
        // The status here belongs to the single drum: ghost reports 1 while the document's top
        // level reports 0.
        EXPECT_EQ ((int)inst["exitStatus"], expected[i].takes > 0 ? 0 : 1);
    }

    // A drum without takes gets no folder and no place in the kit.
    const auto out = folder.getChildFile ("out");
    EXPECT_FALSE (out.getChildFile ("ghost").exists());
    const auto groups = readKitSfz (out.getChildFile ("drums.sfz"));
    expectEveryTakeMappedOnItsKey (out.getChildFile ("drums.sfz"), groups, {{36, "kick"}, {70, "Perc Loop"}});
    expectEveryTakeMappedOnItsKey (out.getChildFile ("drums.dspreset"),
                                   readKitPreset (out.getChildFile ("drums.dspreset")),
                                   {{36, "kick"}, {70, "Perc Loop"}});
}

// The table fixes the meaning of each status: 1 when no drum gave a take, 2 when the request is
// refused before anything is written, and 3 when some output failed but the rest was still made.
TEST_F (AutosampleKit, ExitStatusSaysWhetherAnyDrumGaveATakeAndNamesWhatFailed)
{
    struct Case
    {
        const char* what;
        // Receives the test folder, not k, and runs after k has been deleted, so it can set up
        // obstacles inside a fresh k.
        std::function<void (const juce::File&)> prepare;
        juce::StringArray args;
        int exitCode;
        const char* stderrContains;
        // Direct children only, listed in case-sensitive order, where "k.sfz" comes before "kick"
        // because a dot sorts before a letter.
        juce::StringArray filesAfter;                         // under k/
        std::function<void (const juce::File& k)> check = {}; // none: the exit and files say enough
    };
    const Case cases[] = {
        {"no drum gives a take", {}, {"a@60=room.wav", "b@61=room.wav"}, 1, "a: key 60, no take found", {}},
        {"one recording is missing: nothing is sampled",
         {},
         {"kick=kick.wav", "snare=missing.wav"},
         2,
         "snare: missing.wav: no such file",
         {}},
        {"two drums on one key",
         {},
         {"kick=kick.wav", "bd=kick.wav"},
         2,
         "'kick' and 'bd' are both on key 36",
         {}},
        {"a drum's folder cannot be made: the others make the kit",
         [] (const juce::File& f) { ASSERT_TRUE (f.getChildFile ("k/snare").create().wasOk()); },
         {"kick=kick.wav", "snare=kick.wav"},
         3,
         "snare: key 38 (Acoustic Snare), cannot create output folder",
         {"k.dspreset", "k.sfz", "kick", "snare"},
         [] (const juce::File& k)
         {
             // A plain file named snare occupies the place of that drum's folder. It stays in the
             // listing, but the mapping must hold the kick alone.
             const auto groups = readKitSfz (k.getChildFile ("k.sfz"));
             ASSERT_EQ (groups.size(), 1u);
             EXPECT_EQ (groups[0].key, 36);
         }},
        {"the kit mapping cannot be written",
         [] (const juce::File& f)
         {
             // Creating a file below k.sfz turns that name into a non-empty directory, so the
             // mapping cannot be written there. The check afterwards confirms that its content
             // survived.
             ASSERT_TRUE (f.getChildFile ("k/k.sfz/keep").create().wasOk());
             ASSERT_TRUE (f.getChildFile ("k/k.sfz/keep").replaceWithText ("mine"));
         },
         {"kick=kick.wav"},
         3,
         "cannot write k.sfz in ",
         {"k.dspreset", "k.sfz", "kick"},
         [] (const juce::File& k)
         {
             EXPECT_EQ (k.getChildFile ("k.sfz/keep").loadFileAsString(), "mine");
             expectEveryTakeMappedOnItsKey (k.getChildFile ("k.dspreset"),
                                            readKitPreset (k.getChildFile ("k.dspreset")), {{36, "kick"}});
         }},
    };

    // One hit means one take, which is why the kit in the blocked snare case has exactly one
    // group.
    writeHits ("kick.wav", {{0.3, 0.6f}});
    writeHits ("room.wav", {});
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto k = folder.getChildFile ("k");
        // All cases share k, so leftovers must go before prepare runs. Otherwise the file blocking
        // snare would show up in the next case's listing.
        k.deleteRecursively();
        if (c.prepare)
            c.prepare (folder);

        juce::StringArray args{"--kit", "-o", "k"};
        args.addArray (c.args);
        const auto r = runTool (args, folder);
        EXPECT_EQ (r.exitCode, c.exitCode) << r.err;
        EXPECT_TRUE (r.err.contains (c.stderrContains)) << r.err;

        juce::StringArray after;
        for (const auto& f : k.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            after.add (f.getFileName());
        after.sort (false);
        EXPECT_EQ (after, c.filesAfter);
        if (c.check)
            c.check (k);
    }
}

// Works on mic lists alone, without running the tool.
TEST (KitMics, TheDrumsMicsNameTheKitsChannelsByPosition)
{
    using Mics = juce::Array<SamplerMapping::Mic>;
    auto mic = [] (const char* name, int first, int count, bool detection) {
        return SamplerMapping::Mic{name, first, count, detection};
    };
    const Mics kickFirst{mic ("kick", 0, 1, true), mic ("snare", 1, 1, false), mic ("oh", 2, 2, false)};
    const Mics snareFirst{mic ("snare", 0, 1, true), mic ("kick", 1, 1, false), mic ("oh", 2, 2, false)};
    const Mics twoClose{mic ("kick", 0, 1, true), mic ("kick-sub", 1, 1, true), mic ("oh", 2, 2, false)};
    const Mics twoCloseSnare{mic ("snare", 0, 1, true), mic ("snare-b", 1, 1, true), mic ("oh", 2, 2, false)};
    // The same names as kickFirst, but oh covers one channel instead of two, so the channels no
    // longer line up and no common list is possible.
    const Mics ohAsOne{mic ("kick", 0, 1, true), mic ("snare", 1, 1, false), mic ("oh", 2, 1, false)};
    struct Case
    {
        const char* what;
        juce::Array<Mics> drums;
        juce::StringArray names; // with "*" after a detection mic; empty: no list
    };
    // A name shared at a position is kept; otherwise detection mics become close, close2 and
    // others mic plus their position. With kickFirst and snareFirst, position 1 is kick against
    // snare, giving close*, position 2 gives mic2, and oh stays.
    const Case cases[] = {
        {"no drum", {}, {}},
        {"mono or stereo drums", {Mics{}, Mics{}}, {}},
        {"one drum", {kickFirst}, {"kick*", "snare", "oh"}},
        {"the same mics", {kickFirst, kickFirst}, {"kick*", "snare", "oh"}},
        {"each drum's close mic first", {kickFirst, snareFirst}, {"close*", "mic2", "oh"}},
        {"two close mics each", {twoClose, twoCloseSnare}, {"close*", "close2*", "oh"}},
        {"a pair as one mic and as two", {kickFirst, ohAsOne}, {}},
        {"a drum without mics", {kickFirst, Mics{}}, {}},
    };
    for (const auto& c : cases)
    {
        juce::StringArray names;
        // The star folds the detection flag into the name, so one string comparison covers names,
        // flags, order and count.
        for (const auto& kitMic : kitMicsOf (c.drums))
            names.add (kitMic.name + (kitMic.detection ? "*" : ""));
        EXPECT_EQ (names.joinIntoString (" "), c.names.joinIntoString (" ")) << c.what;
    }
}
