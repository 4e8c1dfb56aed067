// Kit archives read back by the system's own tar: every file under the kit's folder with its bytes, the
// same files giving the same archive, and names longer than a ustar header holds (a long kit name).
#include "TarGzWriter.h"

#include <gtest/gtest.h>

namespace
{
juce::String run (const juce::StringArray& command)
{
    juce::ChildProcess process;
    if (!process.start (command))
        return "(could not start " + command[0] + ")";
    const auto output = process.readAllProcessOutput();
    return process.getExitCode() == 0 ? output
                                      : "(exit " + juce::String (process.getExitCode()) + ") " + output;
}
} // namespace

TEST (TarGzWriter, TarReadsBackEveryFileUnderTheKitsFolderWhateverTheLengthOfItsName)
{
    juce::TemporaryFile scratch;
    const auto dir = scratch.getFile();
    ASSERT_TRUE (dir.createDirectory());

    // 100 bytes fit a ustar name, a folder and a name of 100 fit its prefix and name, longer ones need
    // the pax header; the kit names a save allows run to about 240 bytes.
    for (const int length : {10, 100, 150, 200})
    {
        SCOPED_TRACE (length);
        const auto kit = juce::String::repeatedString ("k", length - 1) + juce::String::charToString (0xe9);
        const auto sources = dir.getChildFile ("src-" + juce::String (length));
        ASSERT_TRUE (sources.createDirectory());
        juce::Array<juce::File> files;
        for (const auto& suffix : {"_v01_rr01.wav", ".xml"})
        {
            const auto f = sources.getChildFile (kit + suffix);
            ASSERT_TRUE (f.replaceWithText ("contents of " + f.getFileName()));
            files.add (f);
        }

        const auto archive = dir.getChildFile ("kit-" + juce::String (length) + ".h2drumkit");
        ASSERT_TRUE (TarGzWriter::write (archive, kit, files));
        juce::MemoryBlock first;
        ASSERT_TRUE (archive.loadFileAsData (first));
        ASSERT_TRUE (TarGzWriter::write (archive, kit, files));
        juce::MemoryBlock second;
        ASSERT_TRUE (archive.loadFileAsData (second));
        EXPECT_EQ (first, second) << "the same files make the same archive";

        const auto listed =
            juce::StringArray::fromLines (run ({"tar", "-tzf", archive.getFullPathName()}).trim());
        EXPECT_EQ (listed.joinIntoString ("|"),
                   (juce::StringArray{kit + "/", kit + "/" + files[0].getFileName(),
                                      kit + "/" + files[1].getFileName()})
                       .joinIntoString ("|"));

        const auto out = dir.getChildFile ("out-" + juce::String (length));
        ASSERT_TRUE (out.createDirectory());
        EXPECT_EQ (run ({"tar", "-xzf", archive.getFullPathName(), "-C", out.getFullPathName()}), "");
        for (const auto& f : files)
            EXPECT_EQ (out.getChildFile (kit).getChildFile (f.getFileName()).loadFileAsString(),
                       f.loadFileAsString());
    }
}
