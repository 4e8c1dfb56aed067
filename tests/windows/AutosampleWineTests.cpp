// autosample.exe, the Windows build, run by Wine beside the Linux build on the same recordings: the
// same exit statuses, and takes and mapping files that are byte for byte the same.
#include "../tools/AutosampleErrorCases.h"
#include "../tools/ToolTestSupport.h"

#include <gtest/gtest.h>

#include <iostream>

using namespace ToolTest;

namespace
{
const juce::StringArray linuxTool{AUTOSAMPLE_TOOL_PATH};
const juce::StringArray windowsTool{"wine", AUTOSAMPLE_EXE_PATH};

class AutosampleOnWindows : public ToolTest::FolderTest
{
protected:
    // A folder per build, each with its own copy of the input.
    std::pair<juce::File, juce::File> twinFolders (const juce::String& name)
    {
        const auto linuxRun = folder.getChildFile (name + "-linux"),
                   windowsRun = folder.getChildFile (name + "-windows");
        EXPECT_TRUE (linuxRun.createDirectory().wasOk() && windowsRun.createDirectory().wasOk());
        return {linuxRun, windowsRun};
    }
};

// The two builds' JSON documents agree in everything but the absolute paths (one names a Linux folder,
// the other a Windows one) and in the last digits of values in dB: the C libraries' logarithms differ in
// their last bit.
void expectSameDocument (const juce::var& fromWindows, const juce::var& fromLinux, const juce::String& where)
{
    static const juce::StringArray paths{"input", "outputFolder", "path"};
    if (auto* object = fromLinux.getDynamicObject())
    {
        ASSERT_NE (fromWindows.getDynamicObject(), nullptr) << where;
        EXPECT_EQ (fromWindows.getDynamicObject()->getProperties().size(), object->getProperties().size())
            << where;
        for (const auto& property : object->getProperties())
            if (!paths.contains (property.name.toString()))
                expectSameDocument (fromWindows[property.name], property.value, where + "." + property.name);
    }
    else if (auto* array = fromLinux.getArray())
    {
        ASSERT_NE (fromWindows.getArray(), nullptr) << where;
        ASSERT_EQ (fromWindows.size(), array->size()) << where;
        for (int i = 0; i < array->size(); ++i)
            expectSameDocument (fromWindows[i], fromLinux[i], where + "[" + juce::String (i) + "]");
    }
    else if (fromLinux.isDouble())
    {
        EXPECT_NEAR ((double)fromWindows, (double)fromLinux,
                     1.0e-6 * std::max (1.0, std::abs ((double)fromLinux)))
            << where;
    }
    else
    {
        EXPECT_EQ (fromWindows.toString(), fromLinux.toString()) << where;
        EXPECT_EQ (fromWindows.isVoid(), fromLinux.isVoid()) << where;
    }
}

juce::var parsed (const juce::String& json)
{
    juce::var doc;
    EXPECT_TRUE (juce::JSON::parse (json, doc).wasOk()) << json;
    return doc;
}

void expectSameFiles (const juce::File& linuxRun, const juce::File& windowsRun)
{
    const auto names = listTree (linuxRun);
    EXPECT_EQ (listTree (windowsRun), names);
    for (const auto& name : names)
    {
        const auto a = linuxRun.getChildFile (name), b = windowsRun.getChildFile (name);
        if (a.isDirectory())
            continue;
        juce::MemoryBlock bytesA, bytesB;
        a.loadFileAsData (bytesA);
        b.loadFileAsData (bytesB);
        EXPECT_TRUE (bytesA == bytesB) << name << " differs: " << bytesA.getSize() << " bytes on Linux, "
                                       << bytesB.getSize() << " on Windows";
    }
}

// Ogg Vorbis is decoded with floating-point transforms whose tables come from the C library's cosine, so
// the decoded samples, and with them the takes, differ in their lowest bits between the two builds.
void expectSameAudio (const juce::File& linuxRun, const juce::File& windowsRun)
{
    const auto names = listTree (linuxRun);
    EXPECT_EQ (listTree (windowsRun), names);
    double largest = 0.0;
    for (const auto& name : names)
    {
        if (!name.endsWith (".wav"))
            continue;
        double rateA = 0.0, rateB = 0.0;
        const auto a = readAudio (linuxRun.getChildFile (name), rateA);
        const auto b = readAudio (windowsRun.getChildFile (name), rateB);
        ASSERT_EQ (rateA, rateB) << name;
        ASSERT_EQ (a.getNumChannels(), b.getNumChannels()) << name;
        ASSERT_EQ (a.getNumSamples(), b.getNumSamples()) << name;
        for (int ch = 0; ch < a.getNumChannels(); ++ch)
            for (int i = 0; i < a.getNumSamples(); ++i)
                largest = std::max (largest, (double)std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
    }
    const auto lsb24 = 1.0 / 8388608.0;
    std::cout << "Ogg input: largest sample difference " << largest / lsb24 << " LSB of 24 bits\n";
    EXPECT_LE (largest, 4 * lsb24);
}

struct RunCase
{
    const char* input; // UTF-8, as the options
    double sampleRate;
    int channels;
    int bits;
    std::vector<Hit> hits;
    std::vector<const char*> options;
    bool lossy = false;
};

const std::vector<Hit> threeHits{{0.30, 0.80f}, {1.30, 0.25f}, {2.30, 0.50f}};

std::vector<Hit> manyHits (int count)
{
    std::vector<Hit> hits;
    for (int i = 0; i < count; ++i)
        hits.push_back ({0.2 + 0.6 * i, 0.05f + 0.9f * (float)((i * 7) % count) / (float)count});
    return hits;
}

// Windows reserves these names, with any extension, and drops trailing dots and spaces.
bool usableOnWindows (const juce::String& fileName)
{
    static const juce::StringArray reserved{"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4",
                                            "COM5", "COM6", "COM7", "COM8", "COM9", "LPT1", "LPT2", "LPT3",
                                            "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};
    const auto stem = fileName.upToFirstOccurrenceOf (".", false, false).trimEnd().toUpperCase();
    return fileName.isNotEmpty() && !reserved.contains (stem) && !fileName.endsWithChar ('.') &&
           !fileName.endsWithChar (' ') && !fileName.containsAnyOf ("<>:\"/\\|?*");
}
} // namespace

TEST_F (AutosampleOnWindows, WritesTheSameBytesAsTheLinuxBuild)
{
    const RunCase cases[] = {
        {"mono16.wav", 44100.0, 1, 16, threeHits, {}},
        {"stereo24.wav", 48000.0, 2, 24, threeHits, {"--layers", "3", "--variants", "1", "--base", "snare"}},
        {"stereo.aiff", 44100.0, 2, 16, threeHits, {"-o", "kit/out"}},
        {"mono.flac", 96000.0, 1, 24, threeHits, {"--block", "64", "--retrigger", "120"}},
        {"stereo.ogg", 44100.0, 2, 16, threeHits, {}, true},
        // More hits than cells: the grid fills and the rest are not shown.
        {"fourteen.wav", 48000.0, 2, 24, manyHits (14), {"--layers", "6", "--variants", "2"}},
        // Names outside the ANSI code page, as in a user folder named after its owner.
        {"Caf\xc3\xa9 \xe5\xa4\xaa\xe9\xbc\x93.wav",
         44100.0,
         2,
         16,
         threeHits,
         {"--base", "t\xc3\xb4m \xd0\xb1\xd0\xb0\xd1\x81"}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.input);
        const auto input = juce::String::fromUTF8 (c.input);
        const auto [linuxRun, windowsRun] = twinFolders (input.replaceCharacter ('.', '_'));
        const auto seconds = c.hits.back().startSeconds + 1.0;
        writeAudio (linuxRun.getChildFile (input), makeHits (c.hits, c.sampleRate, c.channels, seconds),
                    c.sampleRate, c.bits);
        ASSERT_TRUE (linuxRun.getChildFile (input).copyFileTo (windowsRun.getChildFile (input)));

        juce::StringArray args{input};
        for (const auto* option : c.options)
            args.add (juce::String::fromUTF8 (option));
        args.add ("--json");
        const auto onLinux = runTool (linuxTool, args, linuxRun);
        const auto onWindows = runTool (windowsTool, args, windowsRun);
        ASSERT_EQ (onLinux.exitCode, 0) << onLinux.err;
        EXPECT_EQ (onWindows.exitCode, onLinux.exitCode) << onWindows.err;
        expectSameDocument (parsed (onWindows.out), parsed (onLinux.out), "document");
        if (c.lossy)
            expectSameAudio (linuxRun, windowsRun);
        else
            expectSameFiles (linuxRun, windowsRun);
    }
}

TEST_F (AutosampleOnWindows, TheListingReadsTheSameApartFromLineEnds)
{
    const auto [linuxRun, windowsRun] = twinFolders ("listing");
    writeAudio (linuxRun.getChildFile ("hits.wav"), makeHits (manyHits (5), 44100.0, 2, 4.0), 44100.0, 16);
    ASSERT_TRUE (linuxRun.getChildFile ("hits.wav").copyFileTo (windowsRun.getChildFile ("hits.wav")));

    const auto onLinux = runTool (linuxTool, {"hits.wav", "--base", "tom"}, linuxRun);
    const auto onWindows = runTool (windowsTool, {"hits.wav", "--base", "tom"}, windowsRun);
    const auto windowsFolder = "Z:" + windowsRun.getFullPathName().replaceCharacter ('/', '\\');
    ASSERT_EQ (onLinux.exitCode, 0) << onLinux.err;
    EXPECT_EQ (onWindows.exitCode, 0) << onWindows.err;
    // The summary names the output folder, a Linux path on one side and a Windows path on the other.
    EXPECT_EQ (onWindows.out.removeCharacters ("\r").replace (windowsFolder, "FOLDER"),
               onLinux.out.replace (linuxRun.getFullPathName(), "FOLDER"));
    expectSameFiles (linuxRun, windowsRun);
}

TEST_F (AutosampleOnWindows, RefusesTheSameInputsWithTheSameExitStatus)
{
    for (const auto& c : autosampleErrorCases())
    {
        SCOPED_TRACE (c.name);
        const auto [linuxRun, windowsRun] = twinFolders (juce::String (c.name).replaceCharacter (' ', '_'));
        c.prepare (linuxRun);
        c.prepare (windowsRun);
        const auto before = listTree (windowsRun);

        const auto onLinux = runTool (linuxTool, c.args, linuxRun);
        const auto onWindows = runTool (windowsTool, c.args, windowsRun);
        EXPECT_EQ (onLinux.exitCode, c.exitCode) << onLinux.err;
        EXPECT_EQ (onWindows.exitCode, c.exitCode) << onWindows.err;
        EXPECT_TRUE (onWindows.err.contains (c.stderrContains)) << onWindows.err;
        EXPECT_EQ (juce::StringArray::fromLines (onWindows.err.trimEnd()).size(), 1) << onWindows.err;
        EXPECT_EQ (listTree (windowsRun), before) << "files left behind";
    }
}

// Names Windows keeps for devices, or cuts short, must not lose or misdirect a file: every take and
// mapping file lands in the output folder under a name Windows can use.
TEST_F (AutosampleOnWindows, BaseNamesWindowsReservesStillGiveUsableFiles)
{
    const char* const bases[] = {"CON", "nul", "NUL.txt", "COM1", "lpt9.wav", "kit. ", "kit..", "AUX .sfz"};

    for (const auto* base : bases)
    {
        SCOPED_TRACE (base);
        const auto caseFolder = folder.getChildFile ("base" + juce::String (juce::String (base).hashCode()));
        ASSERT_TRUE (caseFolder.createDirectory().wasOk());
        writeAudio (caseFolder.getChildFile ("in.wav"), makeHits (threeHits, 44100.0, 1, 3.4), 44100.0, 16);

        const auto r = runTool (windowsTool, {"in.wav", "-o", "out", "--base", base, "--json"}, caseFolder);
        EXPECT_EQ (r.exitCode, 0) << r.err;

        // Nothing outside the output folder but the input; three takes and two mapping files inside it.
        juce::StringArray outside;
        for (const auto& name : listTree (caseFolder))
            if (!name.startsWith ("out/"))
                outside.add (name);
        EXPECT_EQ (outside, juce::StringArray ({"in.wav", "out"}));
        const auto written = listTree (caseFolder.getChildFile ("out"));
        EXPECT_EQ (written.size(), 5) << written.joinIntoString (", ");
        int wavs = 0;
        for (const auto& name : written)
        {
            EXPECT_TRUE (usableOnWindows (name)) << name;
            EXPECT_GT (caseFolder.getChildFile ("out").getChildFile (name).getSize(), 0) << name;
            wavs += name.endsWith (".wav") ? 1 : 0;
        }
        EXPECT_EQ (wavs, 3) << written.joinIntoString (", ");
    }
}
