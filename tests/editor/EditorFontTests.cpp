// The editor's fonts on a machine without Inter installed. Each case runs the set-up in a process of
// its own (FontProbe.cpp) whose font scan sees only the DejaVu fonts (JUCE_FONT_PATH) and whose
// temporary and home folders belong to the test; labels must come out in Inter from the embedded
// faces, or else in the platform's sans-serif face, but never blank, and nothing may be written or read
// in a folder other users share.
#include <BinaryData.h>

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <map>

namespace
{
const juce::File dejaVuFolder ("/usr/share/fonts/truetype/dejavu"); // Debian's fonts-dejavu-core

struct Label
{
    juce::String face;
    int ink = 0;
};

std::map<juce::String, Label> runProbe (const juce::File& root, const juce::StringArray& arguments)
{
    juce::StringArray command{"env",
                              "-u",
                              "XDG_CONFIG_HOME",
                              "-u",
                              "XDG_DATA_HOME",
                              "JUCE_FONT_PATH=" + dejaVuFolder.getFullPathName(),
                              "TMPDIR=" + root.getChildFile ("tmp").getFullPathName(),
                              "HOME=" + root.getChildFile ("home").getFullPathName(),
                              VANTREEL_FONT_PROBE};
    command.addArray (arguments);

    juce::ChildProcess probe;
    std::map<juce::String, Label> labels;
    if (!probe.start (command))
        return labels;
    const auto output = probe.readAllProcessOutput();
    probe.waitForProcessToFinish (60000);
    EXPECT_EQ (probe.getExitCode(), 0u); // a sanitized build also reports leaks through it

    for (const auto& line : juce::StringArray::fromLines (output))
    {
        const auto kind = line.upToFirstOccurrenceOf (" ", false, false);
        const auto rest = line.fromFirstOccurrenceOf (" ", false, false);
        labels[kind] = {rest.upToLastOccurrenceOf (" ", false, false),
                        rest.fromLastOccurrenceOf (" ", false, false).getIntValue()};
    }
    return labels;
}

// Every file under `folder` with its content, to tell whether a run changed anything there.
std::map<juce::String, juce::MemoryBlock> snapshot (const juce::File& folder)
{
    std::map<juce::String, juce::MemoryBlock> files;
    for (const auto& entry :
         juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
    {
        juce::MemoryBlock data;
        entry.getFile().loadFileAsData (data);
        files.emplace (entry.getFile().getRelativePathFrom (folder), std::move (data));
    }
    return files;
}

struct FontCase
{
    const char* name;
    std::function<void (const juce::File& tmp)> prepareTmp;
    std::function<juce::StringArray (const juce::File& root)> faceFiles; // none: the embedded faces
    const char* plainFace;
    const char* boldFace;
};
} // namespace

TEST (EditorFonts, LabelsAreDrawnInInterOrThePlatformFaceWithoutInterInstalled)
{
    ASSERT_TRUE (dejaVuFolder.getChildFile ("DejaVuSans.ttf").existsAsFile())
        << "needs fonts-dejavu-core (scripts/install-deps.sh test)";

    const auto junk = [] (const juce::File& file, size_t size)
    {
        file.getParentDirectory().createDirectory();
        juce::MemoryBlock bytes (size);
        for (size_t i = 0; i < size; ++i)
            bytes[i] = (char)(i * 7 + 3);
        file.replaceWithData (bytes.getData(), bytes.getSize());
    };

    const FontCase cases[] = {
        {"another user's files already in the shared temporary folder",
         [&] (const juce::File& tmp)
         {
             junk (tmp.getChildFile ("vantreel-fonts/Inter-Regular.otf"),
                   (size_t)BinaryData::InterRegular_otfSize);
             junk (tmp.getChildFile ("vantreel-fonts/Inter-Bold.otf"), (size_t)BinaryData::InterBold_otfSize);
         },
         nullptr, "Inter/Regular", "Inter/Bold"},
        {"a temporary folder where no font folder can be made",
         [&] (const juce::File& tmp) { junk (tmp.getChildFile ("vantreel-fonts"), 10); }, nullptr,
         "Inter/Regular", "Inter/Bold"},
        {"faces of another family", [] (const juce::File&) {},
         [] (const juce::File&)
         {
             return juce::StringArray{dejaVuFolder.getChildFile ("DejaVuSerif.ttf").getFullPathName(),
                                      dejaVuFolder.getChildFile ("DejaVuSerif-Bold.ttf").getFullPathName()};
         },
         "DejaVu Sans/Book", "DejaVu Sans/Bold"},
        {"faces that do not load", [] (const juce::File&) {},
         [] (const juce::File& root)
         {
             const auto missing = root.getChildFile ("missing.otf").getFullPathName();
             return juce::StringArray{missing, missing};
         },
         "DejaVu Sans/Book", "DejaVu Sans/Bold"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                              .getNonexistentChildFile ("vantreel-font-test", {}, false);
        ASSERT_TRUE (root.getChildFile ("home").createDirectory());
        ASSERT_TRUE (root.getChildFile ("tmp").createDirectory());
        c.prepareTmp (root.getChildFile ("tmp"));
        const auto arguments = c.faceFiles ? c.faceFiles (root) : juce::StringArray();
        const auto before = snapshot (root.getChildFile ("tmp"));

        auto labels = runProbe (root, arguments);

        EXPECT_EQ (labels["plain"].face.toStdString(), c.plainFace);
        EXPECT_EQ (labels["bold"].face.toStdString(), c.boldFace);
        EXPECT_GT (labels["plain"].ink, 100);
        EXPECT_GT (labels["bold"].ink, labels["plain"].ink); // the bold face really is bolder
        EXPECT_TRUE (snapshot (root.getChildFile ("tmp")) == before) << "the temporary folder was changed";
        EXPECT_EQ (
            root.getChildFile ("home").findChildFiles (juce::File::findFiles, true, "*.otf;*.ttf").size(), 0)
            << "font files were written to the home folder";

        root.deleteRecursively();
    }
}
