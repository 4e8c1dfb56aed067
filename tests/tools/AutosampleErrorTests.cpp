// What the tool does with inputs and folders it cannot use: exit status, one clear line, no stray files.
#include "AutosampleErrorCases.h"
#include "ToolTestSupport.h"

#include <gtest/gtest.h>

using namespace ToolTest;

namespace
{
// The louder hit comes first in the recording, yet the quieter one is expected in rr01, so the
// numbering of the takes differs from the order of recording.
const std::vector<Hit> twoHits{{0.2, 0.7f}, {1.2, 0.3f}};

void writeTwoHits (const juce::File& file, int channels = 1)
{
    writeAudio (file, makeHits (twoHits, 44100.0, channels, 2.2), 44100.0, 16);
}

class AutosampleErrors : public ToolTest::FolderTest
{
};
} // namespace

TEST_F (AutosampleErrors, RefusesWhatItCannotUseAndLeavesNothingBehind)
{
    for (const auto& c : autosampleErrorCases())
    {
        SCOPED_TRACE (c.name);
        // Each case works in a folder named after it, with spaces turned into underscores.
        // createDirectory also succeeds on a folder that exists, so two cases with the same name
        // would share their files: names have to be unique.
        const auto caseFolder = folder.getChildFile (juce::String (c.name).replaceCharacter (' ', '_'));
        ASSERT_TRUE (caseFolder.createDirectory().wasOk());
        c.prepare (caseFolder);
        // Taken after prepare, so the files a case sets up for itself do not count as left behind.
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
            // fromLines adds an empty line after a closing newline, which is why trimEnd comes
            // first. A run that fails silently gives no line at all and is caught here too.
            EXPECT_EQ (errLines.size(), 1) << r.err;
            EXPECT_TRUE (r.err.contains (c.stderrContains)) << r.err;

            // A document comes only from a run that read its input; it then carries the reason too.
            if (json && r.out.isNotEmpty())
            {
                juce::var doc;
                EXPECT_TRUE (juce::JSON::parse (r.out, doc).wasOk()) << r.out;
                EXPECT_EQ ((int)doc["exitStatus"], c.exitCode);
                // size() is 0 for an empty array and for a missing "takes" alike, so this only
                // rules out a document that lists takes.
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
    // Help needs no input and must write nothing, so the folder is still empty.
    EXPECT_TRUE (listTree (folder).isEmpty());
}

TEST_F (AutosampleErrors, AFileThatCannotBeWrittenFailsTheRunButKeepsTheOthers)
{
    writeTwoHits (folder.getChildFile ("in.wav"));

    // A non-empty folder where the quieter take's file should go cannot be replaced by a file.
    const auto blocker = folder.getChildFile ("in_v01_rr01.wav");
    // create() also makes missing parent folders, which is what turns in_v01_rr01.wav into a
    // folder.
    ASSERT_TRUE (blocker.getChildFile ("keep.txt").create().wasOk());

    const auto r = runTool ({"in.wav", "--json"}, folder);
    EXPECT_EQ (r.exitCode, 3) << r.err;
    EXPECT_TRUE (r.err.contains ("in_v01_rr01.wav")) << r.err;

    juce::var doc;
    ASSERT_TRUE (juce::JSON::parse (r.out, doc).wasOk()) << r.out;
    // Fatal, because the lines below index both entries. Entry 0 is the blocked rr01 and entry 1
    // is rr02, although the louder hit was recorded first.
    ASSERT_EQ (doc["takes"].size(), 2);
    EXPECT_FALSE ((bool)doc["takes"][0]["written"]);
    EXPECT_TRUE ((bool)doc["takes"][1]["written"]);
    EXPECT_EQ ((int)doc["exitStatus"], 3);

    EXPECT_TRUE (blocker.getChildFile ("keep.txt").existsAsFile());
    const auto view = inspectWithExternalTools (folder.getChildFile ("in_v01_rr02.wav"));
    // The take has 24 bits even though the input was written with 16.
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
    // in_v01_rr01.wav is listed as the blocking folder, with its own file after it. A temporary
    // file left by the failed write would make the list longer.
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
    // The takes and the other mapping file succeed, so the single line is about in.sfz alone.
    EXPECT_EQ (juce::StringArray::fromLines (r.err.trimEnd()).size(), 1) << r.err;
    EXPECT_TRUE (r.err.contains ("cannot write in.sfz")) << r.err;

    juce::var doc;
    ASSERT_TRUE (juce::JSON::parse (r.out, doc).wasOk()) << r.out;
    EXPECT_EQ ((int)doc["exitStatus"], 3);
    ASSERT_EQ (doc["takes"].size(), 2);
    EXPECT_TRUE ((bool)doc["takes"][0]["written"]);
    EXPECT_TRUE ((bool)doc["takes"][1]["written"]);
    // Only mapping files that were written are listed, so the .dspreset is now entry 0.
    EXPECT_EQ (doc["mappings"].size(), 1);
    EXPECT_EQ (doc["mappings"][0].toString(), "in.dspreset");
    EXPECT_EQ (listTree (folder), juce::StringArray ({"in.dspreset", "in.sfz", "in.sfz/keep.txt", "in.wav",
                                                      "in_v01_rr01.wav", "in_v01_rr02.wav"}));
}
