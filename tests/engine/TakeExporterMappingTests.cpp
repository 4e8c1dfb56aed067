// The sampler mapping files every save writes beside the takes.
#include "ReplaceFile.h"
#include "EngineRig.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using namespace signals;

namespace
{
// Plays hits of chosen loudness into an engine, saves the resulting takes to a temporary folder
// and checks the mapping files by reading them back from disk. The rig keeps each save's message,
// entries and mapping list, so a test plays in the constructor, calls save, then compares those
// fields with the folder. The preset and SFZ readers reduce both formats to plain file names,
// which are held against the names of the takes actually written. The last test leaves the engine
// out and drives the replacing write directly.
struct MappingRig : Rig
{
    // Must stay declared before `dir`, which is initialised from it; its destructor deletes the
    // folder when the rig goes.
    TempDir tempDir;
    juce::File dir = tempDir.dir;
    juce::Array<TakeExporter::Entry> entries;
    juce::Array<juce::File> mappings;
    juce::String message;

    MappingRig (int layers, int variants, std::initializer_list<float> levels)
    {
        // The grid is sized before any hit is played, so the takes are dealt into the layers and
        // variants the test names.
        engine.setGridSize (layers, variants);
        play (hitsAt (levels));
    }

    bool save (const juce::String& base)
    {
        auto result = engine.saveTakes (dir, base);
        message = result.message;
        entries = std::move (result.entries);
        mappings = std::move (result.mappingFiles);
        return result.ok;
    }

    // Every file in the folder, hidden ones (left-over temporary files) too.
    juce::StringArray filesInDir() const
    {
        juce::StringArray names;
        for (const auto& f : dir.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            names.add (f.getFileName());
        // Directory listings come in no promised order, so the names are sorted, case-sensitively,
        // and expected lists must be sorted the same way.
        names.sort (false);
        return names;
    }
};

struct PresetSample
{
    juce::String path;
    // Attributes absent from the XML read as 0.
    int loVel, hiVel, seqPosition;
};

// The groups of a .dspreset as (loVel, hiVel, seqLength) and their samples, read with JUCE's XML parser.
struct PresetView
{
    std::vector<std::tuple<int, int, int>> groups;
    std::vector<PresetSample> samples;
};

// ADD_FAILURE does not stop the test: an unreadable preset gives an empty view, which callers must
// be able to handle.
PresetView readPreset (const juce::File& file)
{
    PresetView view;
    auto root = juce::XmlDocument::parse (file);
    if (root == nullptr || !root->hasTagName ("DecentSampler") || root->getChildByName ("groups") == nullptr)
    {
        ADD_FAILURE() << "not a preset: " << file.getFullPathName();
        return view;
    }
    for (auto* group : root->getChildByName ("groups")->getChildWithTagNameIterator ("group"))
    {
        view.groups.emplace_back (group->getIntAttribute ("loVel"), group->getIntAttribute ("hiVel"),
                                  group->getIntAttribute ("seqLength"));
        for (auto* s : group->getChildWithTagNameIterator ("sample"))
            view.samples.push_back ({s->getStringAttribute ("path"), s->getIntAttribute ("loVel"),
                                     s->getIntAttribute ("hiVel"), s->getIntAttribute ("seqPosition")});
    }
    return view;
}

// Checks that the groups' ranges cover 1..127 once each, and returns the sample paths.
juce::StringArray checkPresetTilesAndExists (const juce::File& preset)
{
    const auto view = readPreset (preset);
    // One counter per velocity 0..127. Groups 1..63 and 64..127 leave 1 in each counter from 1 up;
    // an overlap would show as 2 and a gap as 0. Velocity 0 must belong to no group.
    std::vector<int> cover (128, 0);
    for (const auto& [lo, hi, length] : view.groups)
        for (int v = lo; v <= hi && v >= 0 && v < 128; ++v)
            ++cover[(size_t)v];
    for (int v = 1; v <= 127; ++v)
        EXPECT_EQ (cover[(size_t)v], 1) << "velocity " << v;
    EXPECT_EQ (cover[0], 0);

    juce::StringArray paths;
    for (const auto& s : view.samples)
    {
        paths.add (s.path);
        EXPECT_TRUE (preset.getSiblingFile (s.path).existsAsFile()) << s.path;
        // A sample belongs to a group only if both range ends match exactly; lying inside a wider
        // range is not enough.
        const auto group = std::find_if (
            view.groups.begin(), view.groups.end(),
            [&s] (const auto& g) { return std::get<0> (g) == s.loVel && std::get<1> (g) == s.hiVel; });
        EXPECT_NE (group, view.groups.end()) << s.path << " lies in no group's range";
        // EXPECT_NE carries on after a failure, so the end iterator must be kept from being
        // dereferenced.
        if (group != view.groups.end())
        {
            EXPECT_LE (s.seqPosition, std::get<2> (*group)) << s.path;
        }
    }
    return paths;
}

// Takes the rest of the line after `sample=`, so file names with spaces survive whole; anything
// else written on that line would become part of the name.
juce::StringArray sfzSamples (const juce::File& sfz)
{
    juce::StringArray names;
    for (const auto& line : juce::StringArray::fromLines (sfz.loadFileAsString()))
        if (line.contains ("sample="))
            names.add (line.fromFirstOccurrenceOf ("sample=", false, false));
    return names;
}

// Keeps the order of the entries, which the tests also expect of the samples in both mapping
// files.
juce::StringArray writtenNames (const juce::Array<TakeExporter::Entry>& entries)
{
    juce::StringArray names;
    for (const auto& e : entries)
        if (e.written)
            names.add (e.file.getFileName());
    return names;
}
} // namespace

// Paths keep their subfolder, which tells the two drumkit.xml files apart, and use forward slashes
// on every platform.
static juce::StringArray relativeNames (const juce::Array<juce::File>& files, const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : files)
        names.add (f.getRelativePathFrom (folder).replaceCharacter ('\\', '/'));
    return names;
}

TEST (MappingFiles, ASaveMapsEveryTakeBesideTheWavFiles)
{
    // Dealt quietest first, the layers hold 0.1 and 0.2, then 0.3 and 0.4, then 0.5. The ampersand
    // and spaces in the base name below must survive the XML round trip.
    MappingRig rig (3, 2, {0.1f, 0.5f, 0.2f, 0.4f, 0.3f});
    ASSERT_TRUE (rig.save ("drums & perc"));
    EXPECT_EQ (rig.message, "Saved 5 / 5 WAV files");

    // Every format: the two sampler files beside the takes, each drum sampler's kit in a folder of its own.
    const auto preset = rig.dir.getChildFile ("drums & perc.dspreset");
    const auto sfz = rig.dir.getChildFile ("drums & perc.sfz");
    EXPECT_EQ (
        relativeNames (rig.mappings, rig.dir),
        juce::StringArray ({"drums & perc.sfz", "drums & perc.dspreset", "drumgizmo/drums & perc/drumkit.xml",
                            "drumgizmo/drums & perc/midimap.xml", "drumgizmo/drums & perc/drums & perc.xml",
                            "hydrogen/drums & perc/drumkit.xml", "hydrogen/drums & perc.h2drumkit"}));

    const auto wavs = writtenNames (rig.entries);
    ASSERT_EQ (wavs.size(), 5);
    EXPECT_EQ (checkPresetTilesAndExists (preset), wavs);
    EXPECT_EQ (sfzSamples (sfz), wavs);

    // Three layers, the loudest holding the fifth take alone.
    const auto view = readPreset (preset);
    ASSERT_EQ (view.groups.size(), 3u);
    EXPECT_EQ (std::get<2> (view.groups[0]), 2);
    EXPECT_EQ (std::get<2> (view.groups[2]), 1);

    auto expectedFiles = wavs;
    // The listing is not recursive, so each drum sampler's tree counts as one folder name.
    expectedFiles.addArray ({"drums & perc.dspreset", "drums & perc.sfz", "drumgizmo", "hydrogen"});
    expectedFiles.sort (false);
    EXPECT_EQ (rig.filesInDir(), expectedFiles);
}

TEST (MappingFiles, OnlyTakesWrittenInThisSaveAreMapped)
{
    MappingRig rig (2, 2, {0.1f, 0.2f, 0.3f});
    // A folder with something in it where the quietest take's file goes cannot be replaced by a file.
    const auto blocker = rig.dir.getChildFile ("kit_v01_rr01.wav");
    // Creating keep.txt also creates its parents, which turns the WAV's own path into a non-empty
    // folder.
    ASSERT_TRUE (blocker.getChildFile ("keep.txt").create().wasOk());

    EXPECT_FALSE (rig.save ("kit"));
    EXPECT_EQ (rig.message, "Saved 2 / 3 WAV files");
    EXPECT_EQ (rig.mappings.size(), 7);

    const auto preset = rig.dir.getChildFile ("kit.dspreset");
    EXPECT_EQ (checkPresetTilesAndExists (preset),
               juce::StringArray ({"kit_v01_rr02.wav", "kit_v02_rr01.wav"}));
    EXPECT_EQ (sfzSamples (rig.dir.getChildFile ("kit.sfz")),
               juce::StringArray ({"kit_v01_rr02.wav", "kit_v02_rr01.wav"}));
    // The first layer keeps its range 1..63 although one of its two takes failed; its sequence
    // length drops from 2 to 1 to match the one file left.
    EXPECT_EQ (readPreset (preset).groups,
               (std::vector<std::tuple<int, int, int>>{{1, 63, 1}, {64, 127, 1}}));
}

TEST (MappingFiles, AMappingFileThatCannotBeWrittenFailsTheSave)
{
    MappingRig rig (2, 2, {0.1f, 0.2f, 0.3f});
    const auto blocker = rig.dir.getChildFile ("kit.sfz");
    ASSERT_TRUE (blocker.getChildFile ("keep.txt").create().wasOk());
    // Known content, so the check after the save can tell an untouched folder from one emptied or
    // recreated.
    ASSERT_TRUE (blocker.getChildFile ("keep.txt").replaceWithText ("mine"));

    EXPECT_FALSE (rig.save ("kit"));
    EXPECT_EQ (rig.message, "Saved 3 / 3 WAV files; cannot write kit.sfz");
    // The SFZ normally heads the list; having failed, it is left out and the preset moves up to
    // first.
    EXPECT_EQ (rig.mappings[0], rig.dir.getChildFile ("kit.dspreset"));
    EXPECT_EQ (rig.mappings.size(), 6); // and the drum samplers' files
    EXPECT_EQ (blocker.getChildFile ("keep.txt").loadFileAsString(), "mine");
    EXPECT_EQ (checkPresetTilesAndExists (rig.dir.getChildFile ("kit.dspreset")).size(), 3);
    // Here kit.sfz is the blocking folder itself, and no temporary file remains beside it.
    EXPECT_EQ (rig.filesInDir(),
               juce::StringArray ({"drumgizmo", "hydrogen", "kit.dspreset", "kit.sfz", "kit_v01_rr01.wav",
                                   "kit_v01_rr02.wav", "kit_v02_rr01.wav"}));
}

TEST (MappingFiles, ReplacingWriteSwapsInCompleteFilesOnly)
{
    TempDir temp;
    // TempDir only supplies a path, so the folder has to be made before the target is written.
    ASSERT_TRUE (temp.dir.createDirectory().wasOk());
    const auto target = temp.dir.getChildFile ("kit.sfz");
    ASSERT_TRUE (target.replaceWithText ("old mapping"));

    const std::string shortText = "new";
    ASSERT_TRUE (writeFileReplacing (target, shortText.data(), shortText.size()));
    EXPECT_EQ (target.loadFileAsString(), "new"); // replaced, not appended to or left with a longer tail

    // Cut short by the file size limit: the earlier file stays and no temporary file is left.
    const std::string longText (200000, 'x');
    rlimit old{};
    getrlimit (RLIMIT_FSIZE, &old);
    // Going over the limit raises SIGXFSZ, which ends the process by default; when ignored, the
    // write returns an error instead.
    auto oldHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit limited = old;
    // Only the soft limit is lowered, so it can be raised again without privileges. The 200000
    // bytes cannot fit in 100000.
    limited.rlim_cur = 100000;
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &limited), 0);
    const bool ok = writeFileReplacing (target, longText.data(), longText.size());
    // The limit applies to the whole process, so it is restored before any expectation runs.
    setrlimit (RLIMIT_FSIZE, &old);
    std::signal (SIGXFSZ, oldHandler);

    EXPECT_FALSE (ok);
    EXPECT_EQ (target.loadFileAsString(), "new");
    EXPECT_EQ (temp.dir.findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 1);
}
