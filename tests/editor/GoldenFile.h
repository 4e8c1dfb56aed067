#pragma once

// Painted images compared with reviewed golden PNGs in tests/data/golden. After an intended change of
// the look, run the test program with VANTREEL_REGENERATE_GOLDEN=1 to write them again.
#include "../GoldenDifference.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <cstdlib>

inline juce::File goldenFile (const juce::String& name)
{
    return juce::File (VANTREEL_TEST_DATA_DIR).getChildFile ("golden").getChildFile (name + ".png");
}

inline bool regeneratingGoldens()
{
    const auto* flag = std::getenv ("VANTREEL_REGENERATE_GOLDEN");
    return flag != nullptr && juce::String (flag) == "1";
}

// Small differences in anti-aliasing are tolerated; a moved edge, a changed colour or text is not.
inline void expectMatchesGolden (const juce::Image& actual, const juce::String& name)
{
    const auto file = goldenFile (name);
    if (regeneratingGoldens())
    {
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk()) << file.getFullPathName();
        juce::PNGImageFormat().writeImageToStream (actual, out);
        return;
    }

    const auto expected = juce::ImageFileFormat::loadFrom (file);
    ASSERT_TRUE (expected.isValid()) << "missing " << file.getFullPathName()
                                     << " (run with VANTREEL_REGENERATE_GOLDEN=1 to create it)";
    ASSERT_EQ (expected.getBounds(), actual.getBounds());

    const auto difference = GoldenDifference::between (actual, expected);
    if (!difference.acceptable())
    {
        const auto dump =
            juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (name + "-actual.png");
        dump.deleteFile();
        juce::FileOutputStream out (dump);
        juce::PNGImageFormat().writeImageToStream (actual, out);
        ADD_FAILURE() << name << ": mean difference " << difference.mean << ", " << difference.farOff
                      << " pixels far off, " << difference.farOffInTile
                      << " in one square; actual image written to " << dump.getFullPathName();
    }
}
