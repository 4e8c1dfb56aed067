// Whole-editor images compared with reviewed golden PNGs in tests/data/golden.
// Regenerate after an intended change of the look with:  VANTREEL_REGENERATE_GOLDEN=1 VantreelEditorTests
#include "EditorTestSupport.h"
#include "GoldenFile.h"

#include <functional>
#include <iostream>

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
    EXPECT_TRUE (f.engine().isListening());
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
    f.engine().setListening (false);
    press (*f.editor, {80.0f, 40.0f}, Mods::leftButtonModifier);
    f.tick (40);
    expectMatchesGolden (f.paint(), "about-open");
}

TEST (EditorGolden, SingleCellHostedWithHoveredStepper)
{
    EditorFixture f;
    // Five steps down take VELOCITY from 6 to 1, and the next press takes ROUND-ROBIN from 2 to 1,
    // which leaves one cell for the take.
    for (int i = 0; i < 5; ++i)
        press (*f.editor, {20.0f, 210.0f}, Mods::leftButtonModifier);
    press (*f.editor, {20.0f, 250.0f}, Mods::leftButtonModifier);
    f.record ({0.9f});
    // The pointer rests in the middle zone of VELOCITY with no button held, so the hover changes
    // but the value does not.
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

// The comparison with a golden image painted by the other platform's font rasteriser. A painting of the
// Windows build under Wine (the app's window in tests/windows/wine_e2e.py, saved there as editor.png;
// copy it here after an intended change of the look) must pass against the Linux golden; a wrong figure
// must not, whether both paintings come from Linux or the wrong one is compared with the Windows painting.
TEST (EditorGolden, ComparisonAcrossFontRasterisersSeesOneChangedGlyph)
{
    const auto load = [] (const juce::String& name)
    { return juce::ImageFileFormat::loadFrom (goldenFile (name)); };
    const auto fresh = load ("fresh-standalone"), busy = load ("busy-listening");
    const auto windows = load ("painted-under-wine/fresh-standalone");
    ASSERT_TRUE (fresh.isValid() && busy.isValid());
    ASSERT_TRUE (windows.isValid()) << "missing "
                                    << goldenFile ("painted-under-wine/fresh-standalone").getFullPathName();

    const auto describe = [] (const GoldenDifference& d)
    {
        return "mean " + juce::String (d.mean, 3) + ", " + juce::String (d.farOff) + " far off, " +
               juce::String (d.farOffInTile) + " in one square, " + juce::String (d.unexplained) +
               " unexplained, " + juce::String (d.unexplainedInTile) + " in one square";
    };

    {
        const auto d = GoldenDifference::between (windows, fresh);
        EXPECT_GT (d.farOff, 100) << "the Windows painting should differ at the edges of its glyphs";
        EXPECT_TRUE (d.acceptableAcrossFontRasterisers()) << "the Windows painting: " << describe (d);
        std::cout << "the Windows painting: " << describe (d) << std::endl;
    }

    struct Change
    {
        const char* what;
        std::function<void (EditorFixture&)> make;
    };
    const std::vector<Change> changes = {
        {"RETRIGGER 70 -> 60", [] (EditorFixture& f) { Access::retrigger (*f.editor).setValue (60.0); }},
        {"RETRIGGER 70 -> 120", [] (EditorFixture& f) { Access::retrigger (*f.editor).setValue (120.0); }},
        // The steppers' figures alone: the grid keeps its size.
        {"VELOCITY 6 -> 5", [] (EditorFixture& f)
         { Access::layersSlider (*f.editor).setValue (5.0, juce::dontSendNotification); }},
        {"VELOCITY 6 -> 3", [] (EditorFixture& f)
         { Access::layersSlider (*f.editor).setValue (3.0, juce::dontSendNotification); }},
        {"ROUND-ROBIN 2 -> 1", [] (EditorFixture& f)
         { Access::variantsSlider (*f.editor).setValue (1.0, juce::dontSendNotification); }},
        {"SAVE enabled", [] (EditorFixture& f) { Access::save (*f.editor).setEnabled (true); }},
    };
    for (const auto& change : changes)
    {
        EditorFixture f (true);
        f.tick();
        change.make (f);
        const auto painted = f.paint();
        const auto onLinux = GoldenDifference::between (painted, fresh);
        EXPECT_FALSE (onLinux.acceptableAcrossFontRasterisers()) << change.what << ": " << describe (onLinux);
        const auto windowsAgainst = GoldenDifference::between (windows, painted);
        EXPECT_FALSE (windowsAgainst.acceptableAcrossFontRasterisers())
            << "the Windows painting against " << change.what << ": " << describe (windowsAgainst);
        std::cout << change.what << ": " << describe (onLinux)
                  << "; against the Windows painting: " << describe (windowsAgainst) << std::endl;
    }

    // A cell's figure one digit off: 0.0 dB -> 0.1 and 0.2 dB.
    const auto withLoudest = [] (float peak) {
        return paintBusyWhileListening ({0.03f, 0.06f, 0.1f, 0.16f, 0.25f, 0.4f, 0.63f, peak, 1.6f});
    };
    for (const auto peak : {1.012f, 1.024f})
    {
        const auto d = GoldenDifference::between (withLoudest (peak), busy);
        EXPECT_FALSE (d.acceptableAcrossFontRasterisers()) << "a peak of " << peak << ": " << describe (d);
        std::cout << "a peak of " << peak << ": " << describe (d) << std::endl;
    }
}
