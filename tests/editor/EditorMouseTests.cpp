// The editor's own mouse handling: steppers, logo, about overlay, and auditioning from the grid.
#include "EditorTestSupport.h"

#include <map>

using Access = EditorTestAccess;
using Mods = juce::ModifierKeys;

namespace
{
// Tells which cell's take started playing in the audio block after an event, by comparing the block
// with the first block each take produced when its cell was pressed on its own.
class PlaybackProbe
{
public:
    // Only a reference is kept, so the fixture must outlive the probe.
    explicit PlaybackProbe (EditorFixture& fixture)
        : f (fixture)
    {
    }

    void learn (int layer, int variant)
    {
        const auto centre = Access::cellBounds (*f.editor, layer, variant).getCentre();
        press (*f.editor, centre, Mods::leftButtonModifier);
        release (*f.editor, centre);
        firstBlocks[layer + variant * 6] = f.driver->silentBlock();
    }

    // The cell index whose playback started, or -1.
    int started()
    {
        // Each call consumes one block, so call it exactly once after each event; a later call
        // would see the second block of a take and miss its start.
        const auto block = f.driver->silentBlock();
        // The samples are compared exactly. Were two fingerprints equal, the lower index would be
        // returned, as the map is ordered by index.
        for (const auto& [index, first] : firstBlocks)
            if (block == first)
                return index;
        // This covers silence, a take that merely plays on, and a cell that was never learned.
        return -1;
    }

private:
    EditorFixture& f;
    std::map<int, std::vector<float>> firstBlocks;
};

juce::Point<float> centreOf (EditorFixture& f, int layer, int variant)
{
    return Access::cellBounds (*f.editor, layer, variant).getCentre();
}
} // namespace

TEST (EditorMouse, StepperZonesSplitAtTheOuterThirtyTwoPercent)
{
    // RETRIGGER sits at x 7..117, y 154..189 and starts at 70 ms.
    const struct
    {
        float x, y;
        int expected;
    } cases[] = {
        {7.0f, 170.0f, 60},   {42.19f, 170.0f, 60}, {42.21f, 170.0f, 70}, {62.0f, 170.0f, 70},
        {81.79f, 170.0f, 70}, {81.81f, 170.0f, 80}, {116.9f, 170.0f, 80}, {100.0f, 154.0f, 80},
        {100.0f, 188.9f, 80}, {100.0f, 189.0f, 70}, {117.0f, 170.0f, 70}, {6.9f, 170.0f, 70},
    };
    for (const auto& c : cases)
    {
        EditorFixture f;
        press (*f.editor, {c.x, c.y}, Mods::leftButtonModifier);
        EXPECT_EQ ((int)Access::retrigger (*f.editor).getValue(), c.expected) << c.x << ", " << c.y;
        EXPECT_EQ (f.engine().getRetriggerMs(), c.expected) << c.x << ", " << c.y;
    }
}

TEST (EditorMouse, SteppersStopAtTheirRangeEnds)
{
    EditorFixture f;
    auto& e = *f.editor;
    const juce::Point<float> layersMinus (20.0f, 210.0f), layersPlus (100.0f, 210.0f);
    const juce::Point<float> variantsMinus (20.0f, 250.0f), variantsPlus (100.0f, 250.0f);
    const juce::Point<float> retriggerPlus (100.0f, 170.0f), retriggerMinus (20.0f, 170.0f);

    press (e, layersPlus, Mods::leftButtonModifier);
    press (e, variantsPlus, Mods::leftButtonModifier);
    EXPECT_EQ (f.engine().getLayers(), 6);
    EXPECT_EQ (f.engine().getVariants(), 2);

    for (int i = 0; i < 7; ++i)
        press (e, layersMinus, Mods::leftButtonModifier);
    press (e, variantsMinus, Mods::rightButtonModifier); // any button steps
    press (e, variantsMinus, Mods::leftButtonModifier);
    EXPECT_EQ ((int)Access::layersSlider (e).getValue(), 1);
    EXPECT_EQ ((int)Access::variantsSlider (e).getValue(), 1);
    EXPECT_EQ (f.engine().getLayers(), 1);
    EXPECT_EQ (f.engine().getVariants(), 1);

    for (int i = 0; i < 60; ++i)
        press (e, retriggerPlus, Mods::leftButtonModifier);
    EXPECT_EQ (f.engine().getRetriggerMs(), 500);
    for (int i = 0; i < 60; ++i)
        press (e, retriggerMinus, Mods::leftButtonModifier);
    EXPECT_EQ (f.engine().getRetriggerMs(), 20);
}

// A host restoring its project while the window is open (or the app bringing back the grid it kept)
// sets the processor from outside: the steppers show the new values, and a click steps from them.
TEST (EditorMouse, SteppersFollowSettingsRestoredFromOutside)
{
    EditorFixture f;
    auto& e = *f.editor;
    TolmarautosamplerAudioProcessor other;
    other.getEngine().setGridSize (3, 1);
    other.getEngine().setRetriggerMs (150);
    juce::MemoryBlock state;
    other.getStateInformation (state);
    f.processor->setStateInformation (state.getData(), (int)state.getSize());
    f.tick();
    EXPECT_EQ ((int)Access::layersSlider (e).getValue(), 3);
    EXPECT_EQ ((int)Access::variantsSlider (e).getValue(), 1);
    EXPECT_EQ ((int)Access::retrigger (e).getValue(), 150);

    press (e, {100.0f, 210.0f}, Mods::leftButtonModifier);
    press (e, {20.0f, 170.0f}, Mods::leftButtonModifier);
    EXPECT_EQ (f.engine().getLayers(), 4);
    EXPECT_EQ (f.engine().getVariants(), 1);
    EXPECT_EQ (f.engine().getRetriggerMs(), 140);
}

TEST (EditorMouse, RoundRobinChangeKeepsTheVelocityValue)
{
    EditorFixture f;
    auto& e = *f.editor;
    f.record ({0.1f, 0.2f, 0.3f, 0.4f});
    f.engine().setListening (false);

    press (e, {20.0f, 210.0f}, Mods::leftButtonModifier);
    press (e, {20.0f, 210.0f}, Mods::leftButtonModifier);
    press (e, {20.0f, 210.0f}, Mods::leftButtonModifier);
    press (e, {20.0f, 250.0f}, Mods::leftButtonModifier);
    EXPECT_EQ (f.engine().getLayers(), 3);
    EXPECT_EQ (f.engine().getVariants(), 1);

    // Only the three leftmost cells of the top line react now.
    PlaybackProbe probe (f);
    probe.learn (0, 0);
    probe.learn (2, 0);
    for (auto [layer, variant] : {std::pair (3, 0), std::pair (0, 1), std::pair (2, 1)})
    {
        press (e, centreOf (f, layer, variant), Mods::leftButtonModifier);
        EXPECT_EQ (probe.started(), -1) << layer << "," << variant;
        release (e, centreOf (f, layer, variant));
    }
    press (e, centreOf (f, 2, 0), Mods::leftButtonModifier);
    EXPECT_EQ (probe.started(), 2);
}

TEST (EditorMouse, PressAndLeftDragPlayEachCellOnceOnEntry)
{
    EditorFixture f;
    auto& e = *f.editor;
    f.record ({0.1f, 0.2f, 0.3f, 0.4f}); // fills cells (0,0) (0,1) (1,0) (1,1)
    f.engine().setListening (false);

    PlaybackProbe probe (f);
    for (auto [layer, variant] : {std::pair (0, 0), std::pair (1, 0), std::pair (0, 1), std::pair (1, 1)})
        probe.learn (layer, variant);

    const auto c00 = centreOf (f, 0, 0), c10 = centreOf (f, 1, 0), c01 = centreOf (f, 0, 1);
    const auto c11 = centreOf (f, 1, 1), c21 = centreOf (f, 2, 1);
    const auto cell00 = Access::cellBounds (e, 0, 0);
    const juce::Point<float> gap (cell00.getRight() + 2.0f, cell00.getCentreY());

    const auto left = Mods::leftButtonModifier;
    press (e, c00, left);
    EXPECT_EQ (probe.started(), 0);
    EXPECT_EQ (Access::flash (e, 0, 0), 1.0f);

    const struct
    {
        juce::Point<float> to;
        int expected;
    } path[] = {
        {c00 + juce::Point<float> (5.0f, 5.0f), -1}, // moving inside the cell
        {gap, -1},                                   // the gap belongs to no cell
        {c10, 1},
        {c10 + juce::Point<float> (3.0f, -4.0f), -1},
        {c00, 0}, // straight back into the first cell
        {c01, 6},
        {c21, -1}, // empty cell
        {c11, 7},
        {{400.0f, 40.0f}, -1}, // out of the grid
        {c11, 7},              // coming back plays it again
    };
    for (const auto& step : path)
    {
        drag (e, step.to, left);
        EXPECT_EQ (probe.started(), step.expected) << step.to.toString();
    }
    release (e, c11);
    EXPECT_EQ (Access::lastAudition (e), std::make_pair (-1, -1));

    // A second press on the same cell plays it again.
    press (e, c00, left);
    EXPECT_EQ (probe.started(), 0);
    release (e, c00);
    press (e, c00, left);
    EXPECT_EQ (probe.started(), 0);
    release (e, c00);
}

TEST (EditorMouse, RightButtonPlaysOnPressButNotOnDrag)
{
    EditorFixture f;
    auto& e = *f.editor;
    f.record ({0.1f, 0.2f, 0.3f, 0.4f});
    f.engine().setListening (false);
    PlaybackProbe probe (f);
    probe.learn (0, 0);
    probe.learn (1, 0);
    probe.learn (1, 1);
    Access::clearFlashes (e);

    const auto right = Mods::rightButtonModifier;
    press (e, centreOf (f, 0, 0), right);
    EXPECT_EQ (probe.started(), 0);
    for (auto [layer, variant] : {std::pair (1, 0), std::pair (0, 0), std::pair (1, 1)})
    {
        drag (e, centreOf (f, layer, variant), right);
        EXPECT_EQ (probe.started(), -1);
    }
    EXPECT_EQ (Access::flash (e, 1, 0), 0.0f);
    EXPECT_EQ (Access::flash (e, 1, 1), 0.0f);
    release (e, centreOf (f, 1, 1));
}

TEST (EditorMouse, PressesOnEmptyCellsGapsAndOutsideTheGridDoNothing)
{
    EditorFixture f;
    auto& e = *f.editor;
    f.record ({0.3f});
    f.engine().setListening (false);
    PlaybackProbe probe (f);
    probe.learn (0, 0);
    f.driver->silentBlock();
    Access::clearFlashes (e);

    const auto cell00 = Access::cellBounds (e, 0, 0);
    const juce::Point<float> targets[] = {
        centreOf (f, 3, 0),                               // empty cell
        {cell00.getRight() + 1.0f, cell00.getCentreY()},  // gap between layers
        {cell00.getCentreX(), cell00.getBottom() + 1.0f}, // gap between variants
        {600.0f, 290.0f},                                 // below the panel
        {cell00.getRight(), cell00.getCentreY()},         // right edge is outside (half-open)
    };
    for (auto p : targets)
    {
        press (e, p, Mods::leftButtonModifier);
        EXPECT_EQ (probe.started(), -1) << p.toString();
        release (e, p);
    }
    EXPECT_EQ (Access::flash (e, 0, 0), 0.0f);

    press (e, cell00.getTopLeft(), Mods::leftButtonModifier); // top-left corner is inside
    EXPECT_EQ (probe.started(), 0);
}

TEST (EditorMouse, LogoOpensTheAboutCardOnlyWhenThereIsALogo)
{
    {
        EditorFixture f;
        // The same point is pressed with and without the logo, so only the picture's absence can
        // explain the different result.
        press (*f.editor, {24.0f, 22.0f}, Mods::leftButtonModifier);
        EXPECT_TRUE (Access::aboutOpen (*f.editor));
        EXPECT_TRUE (Access::overlay (*f.editor).isVisible());
    }
    {
        EditorFixture f;
        Access::dropLogo (*f.editor);
        press (*f.editor, {24.0f, 22.0f}, Mods::leftButtonModifier);
        EXPECT_FALSE (Access::aboutOpen (*f.editor));
        EXPECT_FALSE (Access::overlay (*f.editor).isVisible());
    }
    {
        EditorFixture f; // just outside the logo area
        // A press at (80, 40) does open the card, as other tests rely on; each of these two points
        // moves just one coordinate away from it, the first past the right side and the second
        // past the bottom.
        press (*f.editor, {143.0f, 40.0f}, Mods::leftButtonModifier);
        press (*f.editor, {80.0f, 57.0f}, Mods::leftButtonModifier);
        EXPECT_FALSE (Access::aboutOpen (*f.editor));
    }
}

TEST (EditorMouse, AboutOverlayTakesEveryClickAndClosesOnTheFirst)
{
    EditorFixture f;
    auto& e = *f.editor;
    auto& overlay = Access::overlay (e);
    const auto listenCentre = Access::listen (e).getBounds().getCentre();
    const juce::Point<int> logo (80, 40);

    press (e, logo.toFloat(), Mods::leftButtonModifier);
    f.tick (15);

    // The overlay lies over the buttons, so the click closes it and LISTEN is not pressed.
    auto* target = e.getComponentAt (listenCentre);
    ASSERT_EQ (target, &overlay);
    press (*target, listenCentre.toFloat(), Mods::leftButtonModifier);
    release (*target, listenCentre.toFloat());
    EXPECT_FALSE (Access::aboutOpen (e));
    EXPECT_FALSE (f.engine().isListening());

    // During the fade-out a click on the logo still lands on the overlay and changes nothing.
    f.tick (3);
    ASSERT_EQ (e.getComponentAt (logo), &overlay);
    press (overlay, logo.toFloat(), Mods::leftButtonModifier);
    EXPECT_FALSE (Access::aboutOpen (e));

    f.tick (9);
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_EQ (e.getComponentAt (listenCentre), &Access::listen (e));
    EXPECT_EQ (e.getComponentAt (logo), &e);
}

TEST (EditorMouse, HoverFollowsThePointerAndClearsUnderTheOverlay)
{
    EditorFixture f;
    auto& e = *f.editor;
    using Flags = std::array<bool, 3>; // velocity, round-robin, retrigger

    // One editor takes the moves in turn, so each row also checks that the flag set by the row
    // before it is cleared. The last point is the top-left corner of RETRIGGER, which is inside.
    const struct
    {
        juce::Point<float> at;
        Flags expected;
    } moves[] = {
        {{60.0f, 200.0f}, {true, false, false}},
        {{60.0f, 228.0f}, {false, false, false}}, // bottom edge of VELOCITY is outside
        {{60.0f, 232.0f}, {false, true, false}},
        {{60.0f, 160.0f}, {false, false, true}},
        {{400.0f, 160.0f}, {false, false, false}},
        {{7.0f, 154.0f}, {false, false, true}},
    };
    for (const auto& m : moves)
    {
        e.mouseMove (mouseEvent (e, m.at, {}));
        EXPECT_EQ (Access::hovered (e), m.expected) << m.at.toString();
    }

    // The last move left RETRIGGER hovered, so the exit has a flag to clear.
    e.mouseExit (mouseEvent (e, {-1.0f, -1.0f}, {}));
    EXPECT_EQ (Access::hovered (e), (Flags{false, false, false}));

    // Hover VELOCITY first, so that opening the card has something to reset.
    e.mouseMove (mouseEvent (e, {60.0f, 200.0f}, {}));
    press (e, {80.0f, 40.0f}, Mods::leftButtonModifier); // opening the card clears the hover
    EXPECT_EQ (Access::hovered (e), (Flags{false, false, false}));
    // This point is inside ROUND-ROBIN and would set its flag if the card were closed.
    e.mouseMove (mouseEvent (e, {60.0f, 240.0f}, {}));
    EXPECT_EQ (Access::hovered (e), (Flags{false, false, false}));
}
