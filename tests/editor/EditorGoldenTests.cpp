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

TEST (EditorGolden, BusyWhileListening)
{
    EditorFixture f (true);
    f.record ({0.03f, 0.06f, 0.1f, 0.16f, 0.25f, 0.4f, 0.63f, 1.0f, 1.6f});
    ASSERT_TRUE (f.processor->isListening());
    for (int i = 0; i < 5; ++i)
        press (*f.editor, {100.0f, 170.0f}, Mods::leftButtonModifier); // RETRIGGER to 120 ms
    // Takes fill both columns of a row before the next row, so this cell holds the sixth of the
    // nine takes.
    const auto cell = Access::cellBounds (*f.editor, 2, 1).getCentre();
    press (*f.editor, cell, Mods::leftButtonModifier);
    release (*f.editor, cell);
    f.driver->blockWithPeak (0.7f);
    f.tick (3);
    expectMatchesGolden (f.paint(), "busy-listening");
}

TEST (EditorGolden, AboutCardOpen)
{
    EditorFixture f (true);
    f.record ({0.2f, 0.5f, 0.8f});
    f.processor->setListening (false);
    press (*f.editor, {80.0f, 40.0f}, Mods::leftButtonModifier);
    // The card changes over several ticks after it opens; painting after many of them keeps the
    // image independent of that transition.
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
