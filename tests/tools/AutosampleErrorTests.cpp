// What the tool does with inputs and folders it cannot use: exit status, one clear line, no stray files.
#include "ToolTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace ToolTest;

namespace
{
const std::vector<Hit> twoHits{{0.2, 0.7f}, {1.2, 0.3f}};

void writeTwoHits (const juce::File& file, int channels = 1)
{
    writeAudio (file, makeHits (twoHits, 44100.0, channels, 2.2), 44100.0, 16);
}

struct ErrorCase
{
    const char* name;
    std::function<void (const juce::File& folder)> prepare;
    juce::StringArray args;
    int exitCode;
    const char* stderrContains;
};

class AutosampleErrors : public ToolTest::FolderTest
{
};
} // namespace

TEST_F (AutosampleErrors, RefusesWhatItCannotUseAndLeavesNothingBehind)
{
    const ErrorCase cases[] = {
        {"missing file", [] (const juce::File&) {}, {"nope.wav"}, 2, "nope.wav: no such file"},
        {"empty file",
         [] (const juce::File& f) { f.getChildFile ("empty.wav").create(); },
         {"empty.wav"},
         2,
         "empty.wav: the file is empty"},
        {"truncated WAV",
         [] (const juce::File& f)
         {
             const auto file = f.getChildFile ("cut.wav");
             writeTwoHits (file);
             juce::MemoryBlock data;
             file.loadFileAsData (data);
             data.setSize (data.getSize() / 2);
             file.replaceWithData (data.getData(), data.getSize());
         },
         {"cut.wav"},
         2,
         "cut.wav: is truncated"},
        {"WAV cut inside its header",
         [] (const juce::File& f)
         {
             const auto file = f.getChildFile ("stub.wav");
             writeTwoHits (file);
             juce::MemoryBlock data;
             file.loadFileAsData (data);
             file.replaceWithData (data.getData(), 30);
         },
         {"stub.wav"},
         2,
         "stub.wav: not a readable audio file"},
        {"text file named .wav",
         [] (const juce::File& f)
         { f.getChildFile ("notes.wav").replaceWithText ("these are not samples\n"); },
         {"notes.wav"},
         2,
         "notes.wav: not a readable audio file"},
        {"text file named .flac",
         [] (const juce::File& f)
         { f.getChildFile ("notes.flac").replaceWithText ("fLaC but not really\n"); },
         {"notes.flac"},
         2,
         "notes.flac: not a readable audio file"},
        {"three channels",
         [] (const juce::File& f) { writeTwoHits (f.getChildFile ("three.wav"), 3); },
         {"three.wav"},
         2,
         "three.wav: has 3 channels"},
        {"folder as input",
         [] (const juce::File& f) { f.getChildFile ("dir.wav").createDirectory(); },
         {"dir.wav"},
         2,
         "dir.wav: is a folder"},
        {"silence only",
         [] (const juce::File& f)
         { writeAudio (f.getChildFile ("quiet.wav"), makeHits ({}, 44100.0, 2, 2.0), 44100.0, 16); },
         {"quiet.wav"},
         1,
         "quiet.wav: no take found"},
        {"layers out of range",
         [] (const juce::File& f) { writeTwoHits (f.getChildFile ("in.wav")); },
         {"in.wav", "--layers", "7"},
         2,
         "--layers must be"},
        {"block 0",
         [] (const juce::File& f) { writeTwoHits (f.getChildFile ("in.wav")); },
         {"in.wav", "--block", "0"},
         2,
         "--block must be"},
        {"block too large",
         [] (const juce::File& f) { writeTwoHits (f.getChildFile ("in.wav")); },
         {"in.wav", "--block", "65537"},
         2,
         "--block must be"},
        {"retrigger not a number",
         [] (const juce::File& f) { writeTwoHits (f.getChildFile ("in.wav")); },
         {"in.wav", "--retrigger", "fast"},
         2,
         "--retrigger must be"},
        {"unknown option",
         [] (const juce::File& f) { writeTwoHits (f.getChildFile ("in.wav")); },
         {"in.wav", "--layer", "3"},
         2,
         "unknown option --layer"},
        // A path below a regular file cannot be made into a folder, not even by root.
        {"output below a file",
         [] (const juce::File& f)
         {
             writeTwoHits (f.getChildFile ("in.wav"));
             f.getChildFile ("somefile.txt").replaceWithText ("x");
         },
         {"in.wav", "-o", "somefile.txt/out"},
         3,
         "cannot create output folder"},
        {"output is a file",
         [] (const juce::File& f)
         {
             writeTwoHits (f.getChildFile ("in.wav"));
             f.getChildFile ("somefile.txt").replaceWithText ("x");
         },
         {"in.wav", "-o", "somefile.txt"},
         3,
         "cannot create output folder"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto caseFolder = folder.getChildFile (juce::String (c.name).replaceCharacter (' ', '_'));
        ASSERT_TRUE (caseFolder.createDirectory().wasOk());
        c.prepare (caseFolder);
        const auto before = listTree (caseFolder);

        for (const bool json : {false, true})
        {
            auto args = c.args;
            if (json)
                args.add ("--json");
            const auto r = runTool (args, caseFolder);
            EXPECT_EQ (r.exitCode, c.exitCode) << args.joinIntoString (" ") << "\n" << r.err;

            // Exactly one line on stderr, naming the file or option and the reason.
            const auto errLines = juce::StringArray::fromLines (r.err.trimEnd());
            EXPECT_EQ (errLines.size(), 1) << r.err;
            EXPECT_TRUE (r.err.contains (c.stderrContains)) << r.err;

            // A document comes only from a run that read its input; it then carries the reason too.
            if (json && r.out.isNotEmpty())
            {
                juce::var doc;
                EXPECT_TRUE (juce::JSON::parse (r.out, doc).wasOk()) << r.out;
                EXPECT_EQ ((int)doc["exitStatus"], c.exitCode);
                EXPECT_EQ (doc["takes"].size(), 0);
            }
            if (!json)
            {
                EXPECT_TRUE (r.out.isEmpty()) << r.out;
            }

            EXPECT_EQ (listTree (caseFolder), before) << "files left behind by " << args.joinIntoString (" ");
        }
    }
}

TEST_F (AutosampleErrors, HelpPrintsUsageAndSucceeds)
{
    const auto r = runTool ({"--help"}, folder);
    EXPECT_EQ (r.exitCode, 0);
    EXPECT_TRUE (r.out.startsWith ("Usage: autosample INPUT")) << r.out;
    EXPECT_TRUE (r.out.contains ("--variants")) << r.out;
    EXPECT_TRUE (r.err.isEmpty()) << r.err;
    EXPECT_TRUE (listTree (folder).isEmpty());
}

TEST_F (AutosampleErrors, AFileThatCannotBeWrittenFailsTheRunButKeepsTheOthers)
{
    writeTwoHits (folder.getChildFile ("in.wav"));

    // A non-empty folder where the quieter take's file should go cannot be replaced by a file.
    const auto blocker = folder.getChildFile ("in_v01_rr01.wav");
    ASSERT_TRUE (blocker.getChildFile ("keep.txt").create().wasOk());

    const auto r = runTool ({"in.wav", "--json"}, folder);
    EXPECT_EQ (r.exitCode, 3) << r.err;
    EXPECT_TRUE (r.err.contains ("in_v01_rr01.wav")) << r.err;

    juce::var doc;
    ASSERT_TRUE (juce::JSON::parse (r.out, doc).wasOk()) << r.out;
    ASSERT_EQ (doc["takes"].size(), 2);
    EXPECT_FALSE ((bool)doc["takes"][0]["written"]);
    EXPECT_TRUE ((bool)doc["takes"][1]["written"]);
    EXPECT_EQ ((int)doc["exitStatus"], 3);

    EXPECT_TRUE (blocker.getChildFile ("keep.txt").existsAsFile());
    const auto view = inspectWithExternalTools (folder.getChildFile ("in_v01_rr02.wav"));
    EXPECT_EQ (view.sndfileBits, 24);
    EXPECT_EQ (view.sndfileFrames, (int)doc["takes"][1]["frames"]);
    // The mapping files name only the take that was written.
    EXPECT_EQ (doc["mappings"].size(), 2);
    for (auto* name : {"in.sfz", "in.dspreset"})
    {
        const auto text = folder.getChildFile (name).loadFileAsString();
        EXPECT_TRUE (text.contains ("in_v01_rr02.wav")) << name;
        EXPECT_FALSE (text.contains ("in_v01_rr01.wav")) << name;
    }
    EXPECT_EQ (listTree (folder), juce::StringArray ({"in.dspreset", "in.sfz", "in.wav", "in_v01_rr01.wav",
                                                      "in_v01_rr01.wav/keep.txt", "in_v01_rr02.wav"}));
}

TEST_F (AutosampleErrors, AMappingFileThatCannotBeWrittenIsAWriteFailure)
{
    writeTwoHits (folder.getChildFile ("in.wav"));
    const auto blocker = folder.getChildFile ("in.sfz");
    ASSERT_TRUE (blocker.getChildFile ("keep.txt").create().wasOk());

    const auto r = runTool ({"in.wav", "--json"}, folder);
    EXPECT_EQ (r.exitCode, 3) << r.err;
    EXPECT_EQ (juce::StringArray::fromLines (r.err.trimEnd()).size(), 1) << r.err;
    EXPECT_TRUE (r.err.contains ("cannot write in.sfz")) << r.err;

    juce::var doc;
    ASSERT_TRUE (juce::JSON::parse (r.out, doc).wasOk()) << r.out;
    EXPECT_EQ ((int)doc["exitStatus"], 3);
    ASSERT_EQ (doc["takes"].size(), 2);
    EXPECT_TRUE ((bool)doc["takes"][0]["written"]);
    EXPECT_TRUE ((bool)doc["takes"][1]["written"]);
    EXPECT_EQ (doc["mappings"].size(), 1);
    EXPECT_EQ (doc["mappings"][0].toString(), "in.dspreset");
    EXPECT_EQ (listTree (folder), juce::StringArray ({"in.dspreset", "in.sfz", "in.sfz/keep.txt", "in.wav",
                                                      "in_v01_rr01.wav", "in_v01_rr02.wav"}));
}
