// Whole-editor images compared with reviewed golden PNGs in tests/data/golden.
// Regenerate after an intended change of the look with:  VANTREEL_REGENERATE_GOLDEN=1 VantreelEditorTests
#include "EditorTestSupport.h"
#include "GoldenFile.h"

using Access = EditorTestAccess;
using Mods = juce::ModifierKeys;

TEST (EditorGolden, FreshStandalone)
{
    EditorFixture f (true);
    expectMatchesGolden (f.paint(), "fresh-standalone");
}

namespace
{
const std::initializer_list<float> busyPeaks = {0.03f, 0.06f, 0.1f, 0.16f, 0.25f, 0.4f, 0.63f, 1.0f, 1.6f};

juce::Image paintBusyWhileListening (std::initializer_list<float> peaks)
{
    EditorFixture f (true);
    f.record (peaks);
    EXPECT_TRUE (f.processor->isListening());
    for (int i = 0; i < 5; ++i)
        press (*f.editor, {100.0f, 170.0f}, Mods::leftButtonModifier); // RETRIGGER to 120 ms
    const auto cell = Access::cellBounds (*f.editor, 2, 1).getCentre();
    press (*f.editor, cell, Mods::leftButtonModifier);
    release (*f.editor, cell);
    f.driver->blockWithPeak (0.7f);
    f.tick (3);
    return f.paint();
}
} // namespace

TEST (EditorGolden, BusyWhileListening)
{
    expectMatchesGolden (paintBusyWhileListening (busyPeaks), "busy-listening");
}

TEST (EditorGolden, AboutCardOpen)
{
    EditorFixture f (true);
    f.record ({0.2f, 0.5f, 0.8f});
    f.processor->setListening (false);
    press (*f.editor, {80.0f, 40.0f}, Mods::leftButtonModifier);
    f.tick (40);
    expectMatchesGolden (f.paint(), "about-open");
}

TEST (EditorGolden, SingleCellHostedWithHoveredStepper)
{
    EditorFixture f;
    for (int i = 0; i < 5; ++i)
        press (*f.editor, {20.0f, 210.0f}, Mods::leftButtonModifier);
    press (*f.editor, {20.0f, 250.0f}, Mods::leftButtonModifier);
    f.record ({0.9f});
    f.editor->mouseMove (mouseEvent (*f.editor, {60.0f, 210.0f}, {}));
    f.tick();
    expectMatchesGolden (f.paint(), "single-cell-hover");
}

// The comparison itself. A wrong figure on the face is a few dozen pixels in one place, which the
// tolerance for anti-aliasing over the whole image would let through; as many pixels scattered, as
// anti-aliasing differences are, must still pass.
TEST (EditorGolden, ComparisonSeesOneChangedGlyphButNotScatteredNoise)
{
    const auto golden = [] (const char* name) { return juce::ImageFileFormat::loadFrom (goldenFile (name)); };
    const auto fresh = golden ("fresh-standalone"), busy = golden ("busy-listening");
    ASSERT_TRUE (fresh.isValid() && busy.isValid());

    juce::Rectangle<int> digit;
    {
        // RETRIGGER 70 -> 60 ms: one digit.
        EditorFixture f (true);
        Access::retrigger (*f.editor).setValue (60.0);
        f.tick();
        const auto painted = f.paint();
        const auto d = GoldenDifference::between (painted, fresh);
        EXPECT_FALSE (d.acceptable())
            << "RETRIGGER 60: " << d.farOff << " far off, " << d.farOffInTile << " in one square";
        // Where the digit is: the pixels that changed in RETRIGGER (x 7..117, y 154..189).
        for (int y = 154; y < 190; ++y)
            for (int x = 7; x < 118; ++x)
                if (GoldenDifference::between (painted.getClippedImage ({x, y, 1, 1}),
                                               fresh.getClippedImage ({x, y, 1, 1}))
                        .farOff > 0)
                    digit =
                        digit.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : digit.getUnion ({x, y, 1, 1});
    }
    {
        // The golden image with that digit (the 7 of 70 ms) mirrored in its place.
        ASSERT_FALSE (digit.isEmpty());
        ASSERT_LT (digit.getWidth(), 16);
        auto mirrored = fresh.createCopy();
        for (int y = digit.getY(); y < digit.getBottom(); ++y)
            for (int x = digit.getX(); x < digit.getRight(); ++x)
                mirrored.setPixelAt (x, y, fresh.getPixelAt (digit.getRight() - 1 - (x - digit.getX()), y));
        const auto d = GoldenDifference::between (mirrored, fresh);
        EXPECT_FALSE (d.acceptable())
            << "a mirrored 7: " << d.farOff << " far off, " << d.farOffInTile << " in one square";
    }
    {
        // The golden image with a pixel inverted every 50 pixels in each direction, and every other
        // pixel's red one step brighter.
        auto noisy = fresh.createCopy();
        for (int y = 0; y < noisy.getHeight(); ++y)
            for (int x = 0; x < noisy.getWidth(); ++x)
            {
                const auto c = noisy.getPixelAt (x, y);
                const auto step = [&] (juce::uint8 v)
                { return (juce::uint8)std::min (255, v + (x + y) % 2); };
                if (x % 50 == 6 && y % 50 == 6)
                    noisy.setPixelAt (x, y,
                                      juce::Colour (255 - c.getRed(), 255 - c.getGreen(), 255 - c.getBlue()));
                else
                    noisy.setPixelAt (x, y, juce::Colour (step (c.getRed()), c.getGreen(), c.getBlue()));
            }
        const auto d = GoldenDifference::between (noisy, fresh);
        EXPECT_GT (d.farOff, 50);
        EXPECT_TRUE (d.acceptable()) << "scattered noise: mean " << d.mean << ", " << d.farOff << " far off, "
                                     << d.farOffInTile << " in one square";
    }
}
