// Pixels of the painted editor at the places the layout fixes, in several states.
#include "EditorTestSupport.h"

#include "EditorStyle.h"

#include <cmath>
#include <functional>

using namespace EditorStyle;
using Access = EditorTestAccess;

namespace
{
// Runs from accentGold at layer 0 to listenRed at layer 5, so layer 2 is 0.4 of the way. It serves
// as the expected value for fills, outlines and glows, and it fits the six layers of the full
// grid.
juce::Colour layerColour (int layer)
{
    return accentGold.interpolatedWith (listenRed, (float)layer / 5.0f);
}

// A pixel well inside the cell, clear of the outline and the centred peak text.
juce::Point<int> cellInterior (const juce::Rectangle<float>& cell)
{
    // Cell edges may be fractional. Rounding up gives a whole pixel past the 3.27 inset, and three
    // more keep clear of a blended edge: a cell at x 150.5 gives ceil (153.77) + 3 = 157.
    return {(int)std::ceil (cell.getX() + 3.27f) + 3, (int)std::ceil (cell.getY() + 3.27f) + 3};
}

// A pixel fully inside the left outline of the cell, half-way down.
juce::Point<int> cellOutline (const juce::Rectangle<float>& cell)
{
    // Rounding up skips a column that the cell covers only in part, where the outline would be
    // blended with the panel and match no expected colour.
    return {(int)std::ceil (cell.getX()), (int)cell.getCentreY()};
}

// Lets the helpers above, which return points, feed the colour checks directly.
juce::Colour pixel (const juce::Image& image, juce::Point<int> p)
{
    return image.getPixelAt (p.x, p.y);
}

// The pixel's centre, 128.5, is the position at which the lit gradient is evaluated in
// MeterLightsSegmentsForTheLevel, so moving this column means changing that sum too.
constexpr int meterX = 128; // a column inside the meter's wells
int segmentTop (int i)
{
    // Segments repeat every 8 rows from the loudest down: segment 0 starts at y 77, segment 4 at y
    // 109 and segment 23 at y 261. The tests sample row 2 for the well and row 5 for the black
    // gap.
    return 77 + 8 * i;
}

// Finds the text colour without knowing where the glyphs lie: anti-aliased edges mix with the dark
// background, so the highest blue comes from a pixel the text covers fully. An empty area gives 0.
float brightestBlue (const juce::Image& image, juce::Rectangle<int> area)
{
    int best = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            best = std::max (best, (int)image.getPixelAt (x, y).getBlue());
    return (float)best;
}
} // namespace

TEST (EditorPaint, FreshEditorShowsEmptyGridBlackPanelAndDisabledButtons)
{
    // Built as the plug-in with no takes, no audio and no tick, so the checks see the state the
    // editor starts in.
    EditorFixture f;
    const auto image = f.paint();
    auto& e = *f.editor;

    // The last argument is the tolerance. Plain panel pixels have no blending, so 0 demands an
    // exact match; blended colours get some room for rounding.
    EXPECT_TRUE (coloursMatch (image.getPixelAt (120, 250), panelBlack, 0)); // between steppers and meter
    EXPECT_TRUE (coloursMatch (image.getPixelAt (400, 71), panelBlack, 0));  // panel above the grid
    EXPECT_TRUE (coloursMatch (image.getPixelAt (139, 170), panelBlack, 0)); // no listening frame

    for (int variant = 0; variant < 2; ++variant)
        for (int layer = 0; layer < 6; ++layer)
        {
            // Adds the cell to the message of any failure inside this pass of the loop, since the
            // checks themselves read the same for all twelve cells.
            SCOPED_TRACE (juce::String ("cell ") + juce::String (layer) + "," + juce::String (variant));
            const auto cell = Access::cellBounds (e, layer, variant);
            // An empty cell keeps 17 % of its layer colour (0.83 towards black). A cell with a
            // take keeps 26 %, which is how the tests tell the two apart.
            const auto fill = layerColour (layer).interpolatedWith (panelBlack, 0.83f);
            EXPECT_TRUE (coloursMatch (pixel (image, cellInterior (cell)), fill, 0));
            EXPECT_TRUE (coloursMatch (pixel (image, cellOutline (cell)),
                                       over (fill, layerColour (layer).withMultipliedAlpha (0.74f))));
        }

    // Meter at -60: every well unlit.
    for (int i : {0, 4, 12, 23})
    {
        // Each segment spans 3 dB and this is its middle: 10.5 dB for segment 0, -1.5 for segment
        // 4, -25.5 for segment 12 and -58.5 for segment 23, just above the -60 floor.
        const auto well = TolmarautosamplerAudioProcessorEditor::meterColourForDb (10.5f - 3.0f * (float)i);
        EXPECT_TRUE (coloursMatch (image.getPixelAt (meterX, segmentTop (i) + 2),
                                   over (panelBlack, well.withMultipliedAlpha (0.13f))))
            << "segment " << i;
    }

    // LISTEN enabled: cyan border over the translucent base; CLEAR disabled (no takes): faint border.
    const auto baseHalf = over (panelBlack, juce::Colour (0x9e020304).withMultipliedAlpha (0.5f));
    // In the edge column the base counts at half its alpha beneath the border. Further in, at (15,
    // 80), the base is expected at full strength and without a border.
    EXPECT_TRUE (
        coloursMatch (image.getPixelAt (7, 93), over (baseHalf, accentCyan.withMultipliedAlpha (0.88f))));
    EXPECT_TRUE (
        coloursMatch (image.getPixelAt (7, 132), over (baseHalf, accentCyan.withMultipliedAlpha (0.32f))));
    EXPECT_TRUE (coloursMatch (image.getPixelAt (15, 80), over (panelBlack, juce::Colour (0x9e020304))));

    // Stepper body, outline and no hover fill.
    EXPECT_TRUE (
        coloursMatch (image.getPixelAt (7, 171), over (panelBlack, accentCyan.withMultipliedAlpha (0.88f))));
    // HoveredStepperGetsAFaintCyanFill samples this same pixel of RETRIGGER and expects a tint
    // there, so the two tests together prove that the fill comes from the hover.
    EXPECT_TRUE (coloursMatch (image.getPixelAt (100, 158), panelBlack, 0));
}

TEST (EditorPaint, TakesAtSeveralLevelsWhileListening)
{
    EditorFixture f (true);
    // Five takes in a grid of twelve leave room for more, so listening stays on; a full grid would
    // switch it off and the frame and STOP checks below would fail.
    f.record ({0.1f, 0.5f, 0.25f, 1.0f, 0.05f});
    ASSERT_TRUE (f.engine().isListening());
    // Gives the editor a timer step to pick up the engine's new state before it is painted.
    f.tick();
    const auto image = f.paint();
    auto& e = *f.editor;

    // Quietest first, dealt over both variants of a layer before the next: (0,0) (0,1) (1,0) (1,1) (2,0).
    for (int variant = 0; variant < 2; ++variant)
        for (int layer = 0; layer < 6; ++layer)
        {
            SCOPED_TRACE (juce::String ("cell ") + juce::String (layer) + "," + juce::String (variant));
            // The cell's place in dealing order: (1,1) is 3 and (2,0) is 4, both filled, while
            // (2,1) is 5 and still empty.
            const bool filled = layer * 2 + variant < 5;
            const auto cell = Access::cellBounds (e, layer, variant);
            const auto fill = layerColour (layer).interpolatedWith (panelBlack, filled ? 0.74f : 0.83f);
            EXPECT_TRUE (coloursMatch (pixel (image, cellInterior (cell)), fill, 0));
            EXPECT_TRUE (
                coloursMatch (pixel (image, cellOutline (cell)),
                              over (fill, layerColour (layer).withMultipliedAlpha (filled ? 0.92f : 0.74f))));
        }

    // The listening frame, 2 pixels wide and 2 pixels outside the grid on every side.
    const auto frame = over (panelBlack, listenRed.withAlpha (0.9f));
    // Points on the frame itself: both columns of its left side (139 and 140), then the outermost
    // pixel on the right, top and bottom.
    for (auto p : {juce::Point<int> (139, 170), {140, 170}, {694, 170}, {400, 74}, {400, 268}})
        EXPECT_TRUE (coloursMatch (pixel (image, p), frame)) << p.toString();
    // One pixel further out on each side must be pure panel, which catches a frame that is too
    // wide or shifted.
    for (auto p : {juce::Point<int> (138, 170), {695, 170}, {400, 73}, {400, 269}})
        EXPECT_TRUE (coloursMatch (pixel (image, p), panelBlack, 0)) << p.toString();

    // LISTEN toggled: faint red fill, red border. SAVE enabled: solid sand border. CLEAR enabled.
    EXPECT_EQ (Access::listen (e).getButtonText(), "STOP");
    // While toggled, the red tint lies straight on the panel and replaces the dark translucent
    // base that the untoggled button has here.
    EXPECT_TRUE (
        coloursMatch (image.getPixelAt (15, 80), over (panelBlack, listenRed.withMultipliedAlpha (0.14f))));
    // Half of the 0.14 fill, for the edge column, in the same way as baseHalf.
    const auto redHalf = over (panelBlack, listenRed.withMultipliedAlpha (0.07f));
    EXPECT_TRUE (
        coloursMatch (image.getPixelAt (7, 93), over (redHalf, listenRed.withMultipliedAlpha (0.92f)), 3));
    EXPECT_TRUE (coloursMatch (image.getPixelAt (510, 37), accentSand, 0));
    EXPECT_TRUE (coloursMatch (image.getPixelAt (582, 37), accentSand, 0));
    const auto baseHalf = over (panelBlack, juce::Colour (0x9e020304).withMultipliedAlpha (0.5f));
    // The same pixel has alpha 0.32 in the fresh editor; the stronger border shows that having
    // takes enabled CLEAR.
    EXPECT_TRUE (
        coloursMatch (image.getPixelAt (7, 132), over (baseHalf, accentCyan.withMultipliedAlpha (0.88f))));
}

TEST (EditorPaint, MeterLightsSegmentsForTheLevel)
{
    EditorFixture f;
    // A peak of about 0.841, which is -1.5 dB: exactly the middle of segment 4 (10.5 - 3 * 4), so
    // that one segment is half lit, those above it are dark and those below it are fully lit.
    f.driver->blockWithPeak (std::pow (10.0f, -1.5f / 20.0f));
    f.tick();
    // The segment checks depend on this level, so a meter that has not reached it in one tick
    // stops the test here instead of failing segment by segment.
    ASSERT_NEAR (Access::meterDb (*f.editor), -1.5f, 1.0e-4f);
    const auto image = f.paint();

    // Rebuilds the lit gradient, which runs across the segment from x 125 to 133. The sampled
    // column lies at (128.5 - 125) / 8 = 0.4375, between the dark left end and the main colour at
    // 0.52.
    const auto litAt = [] (float segmentMidDb)
    {
        const auto c = TolmarautosamplerAudioProcessorEditor::meterColourForDb (segmentMidDb);
        juce::ColourGradient gradient (c.darker (0.45f).withMultipliedAlpha (0.72f), 125.0f, 0.0f,
                                       c.brighter (0.26f).withMultipliedAlpha (0.88f), 133.0f, 0.0f, false);
        gradient.addColour (0.52, c.withMultipliedAlpha (0.96f));
        return over (panelBlack, gradient.getColourAtPosition ((128.5 - 125.0) / 8.0));
    };
    // An unlit segment keeps its own meter colour at 13 %, so it depends on the segment's level
    // and not on the level being played.
    const auto unlitAt = [] (float segmentMidDb)
    {
        return over (panelBlack, TolmarautosamplerAudioProcessorEditor::meterColourForDb (segmentMidDb)
                                     .withMultipliedAlpha (0.13f));
    };

    for (int i = 0; i < 24; ++i)
    {
        SCOPED_TRACE (juce::String ("segment ") + juce::String (i));
        const float mid = 10.5f - 3.0f * (float)i;
        const auto colour = TolmarautosamplerAudioProcessorEditor::meterColourForDb (mid);
        const int y = segmentTop (i);
        // Segments 0 to 3 have their middles at 10.5, 7.5, 4.5 and 1.5 dB, all above the -1.5 dB
        // played.
        if (i < 4)
            EXPECT_TRUE (coloursMatch (image.getPixelAt (meterX, y + 2), unlitAt (mid)));
        else if (i == 4) // half lit: the lower row of the well lit under its highlight line, the upper not
        {
            // Two neighbouring rows are checked because the boundary between unlit and lit falls
            // between them; one row alone could not show that the segment is split.
            EXPECT_TRUE (coloursMatch (image.getPixelAt (meterX, y + 1), unlitAt (mid)));
            EXPECT_TRUE (
                coloursMatch (image.getPixelAt (meterX, y + 2),
                              over (litAt (mid), colour.brighter (0.45f).withMultipliedAlpha (0.09f)), 4));
        }
        else
            EXPECT_TRUE (coloursMatch (image.getPixelAt (meterX, y + 2), litAt (mid), 4));

        // The outline's left column, and the black gap below every segment.
        EXPECT_TRUE (coloursMatch (image.getPixelAt (124, y + 2),
                                   over (panelBlack, colour.withMultipliedAlpha (0.82f))));
        // Row 5 lies between this segment and the next, which starts at row 8, so exact black
        // proves that neither bleeds into the gap.
        EXPECT_TRUE (coloursMatch (image.getPixelAt (meterX, y + 5), panelBlack, 0));
    }
}

TEST (EditorPaint, SingleCellGridInksTheOtherElevenCells)
{
    EditorFixture f;
    // The grid shrinks before recording, so the single take fills it. The editor still lays out
    // six by two cells, and the eleven outside the grid are painted as inactive.
    f.engine().setGridSize (1, 1);
    f.record ({0.5f});
    f.tick();
    const auto image = f.paint();
    auto& e = *f.editor;

    for (int variant = 0; variant < 2; ++variant)
        for (int layer = 0; layer < 6; ++layer)
        {
            SCOPED_TRACE (juce::String ("cell ") + juce::String (layer) + "," + juce::String (variant));
            const auto cell = Access::cellBounds (e, layer, variant);
            if (layer == 0 && variant == 0)
            {
                const auto fill = layerColour (0).interpolatedWith (panelBlack, 0.74f);
                EXPECT_TRUE (coloursMatch (pixel (image, cellInterior (cell)), fill, 0));
                continue;
            }
            // Inactive cells have cellInkBlack without any layer tint, unlike empty cells in the
            // grid, and their layer colour survives only in a fainter outline of 0.26 instead of
            // 0.74.
            EXPECT_TRUE (coloursMatch (pixel (image, cellInterior (cell)), cellInkBlack, 0));
            EXPECT_TRUE (coloursMatch (pixel (image, cellOutline (cell)),
                                       over (cellInkBlack, layerColour (layer).withMultipliedAlpha (0.26f))));
        }
}

TEST (EditorPaint, HoveredStepperGetsAFaintCyanFill)
{
    EditorFixture f;
    f.editor->mouseMove (mouseEvent (*f.editor, {60.0f, 170.0f}));
    // Index 2 is RETRIGGER. Checking the hover state first separates a fault in mouse handling
    // from one in painting.
    ASSERT_TRUE (Access::hovered (*f.editor)[2]);
    const auto image = f.paint();

    EXPECT_TRUE (coloursMatch (image.getPixelAt (100, 158),
                               over (panelBlack, accentCyan.withMultipliedAlpha (0.13f))));
    EXPECT_TRUE (coloursMatch (image.getPixelAt (100, 197), panelBlack, 0)); // VELOCITY not hovered
}

TEST (EditorPaint, DisabledListenHasAFaintBorderNoOverlayAndDimText)
{
    EditorFixture f;
    auto& listen = Access::listen (*f.editor);
    // Encloses the label and leaves out the button's border at x 7, whose cyan could otherwise
    // give the brightest blue.
    const juce::Rectangle<int> textBox (30, 84, 70, 20);

    // Sets the hover look directly, with no mouse event, so enabled and disabled buttons can be
    // painted in the same state.
    listen.setState (juce::Button::buttonOver);
    const auto enabledHover = f.paint();
    listen.setState (juce::Button::buttonNormal);
    const auto enabled = f.paint();

    listen.setEnabled (false);
    // The state is set after disabling, because a change of enablement makes the button work out
    // its state again and would undo an earlier setting.
    listen.setState (juce::Button::buttonOver);
    const auto disabledHover = f.paint();

    const auto baseHalf = over (panelBlack, juce::Colour (0x9e020304).withMultipliedAlpha (0.5f));
    EXPECT_TRUE (coloursMatch (disabledHover.getPixelAt (7, 93),
                               over (baseHalf, accentCyan.withMultipliedAlpha (0.32f))));
    // Hovering a disabled button must change nothing, so its body has to equal the enabled button
    // at rest exactly.
    EXPECT_TRUE (
        coloursMatch (disabledHover.getPixelAt (15, 80), enabled.getPixelAt (15, 80), 0)); // no overlay
    EXPECT_TRUE (
        coloursMatch (enabledHover.getPixelAt (15, 80), over (over (panelBlack, juce::Colour (0x9e020304)),
                                                              accentCyan.withMultipliedAlpha (0.13f))));

    // The solid stems of the bold label show the text colour itself.
    EXPECT_NEAR (brightestBlue (enabled, textBox), (float)labelBlue.getBlue(), 4.0f);
    // Dimmed text is the label colour at 0.42 of its strength over a nearly black base, so its
    // brightest blue falls in the same proportion.
    EXPECT_NEAR (brightestBlue (disabledHover, textBox), labelBlue.getBlue() * 0.42f, 4.0f);
}

TEST (EditorPaint, AuditionFlashGlowsAndFadesOut)
{
    EditorFixture f;
    f.record ({0.5f});
    f.tick();
    auto& e = *f.editor;
    const auto cell = Access::cellBounds (e, 0, 0);
    press (e, cell.getCentre(), juce::ModifierKeys::leftButtonModifier);
    release (e, cell.getCentre());

    const auto fill = layerColour (0).interpolatedWith (panelBlack, 0.74f);
    const auto glow = layerColour (0).interpolatedWith (juce::Colours::white, 0.35f);
    // Six pixels further in each direction than the usual sample, away from the cell's edge, so
    // both glow coats apply here in full.
    const auto deepInside = cellInterior (cell) + juce::Point<int> (6, 6);
    // Painted before any tick, while the flash is still at 1.0. The glow counts twice, first at
    // 0.8 and then at 0.35 over that result, so changing either strength changes the expected
    // colour.
    EXPECT_TRUE (coloursMatch (
        pixel (f.paint(), deepInside),
        over (over (fill, glow.withMultipliedAlpha (0.8f)), glow.withMultipliedAlpha (0.35f)), 3));

    // After 19 ticks the flash must be gone completely: tolerance 0 allows no leftover tint.
    f.tick (19);
    EXPECT_TRUE (coloursMatch (pixel (f.paint(), deepInside), fill, 0));
}

TEST (EditorPaint, AboutCardDimsOnlyThePanel)
{
    EditorFixture f;
    // Painted before the card opens, as the reference for the areas the card must leave alone.
    const auto closed = f.paint();
    press (*f.editor, {80.0f, 40.0f}, juce::ModifierKeys::leftButtonModifier); // the logo
    f.tick (60);
    // The blends below assume a fully open card; a fade still under way would give weaker colours.
    ASSERT_GT (Access::aboutOpacity (*f.editor), 0.9999f);
    const auto open = f.paint();

    // No take was recorded, so (185, 80) shows an empty cell of layer 0, here under a 72 % black
    // veil.
    const auto emptyFill = layerColour (0).interpolatedWith (panelBlack, 0.83f);
    EXPECT_TRUE (
        coloursMatch (open.getPixelAt (185, 80), over (emptyFill, panelBlack.withMultipliedAlpha (0.72f))));
    EXPECT_TRUE (coloursMatch (open.getPixelAt (138, 120),
                               over (panelBlack, juce::Colour (0xfff2e8d1).withMultipliedAlpha (0.18f))));

    // Header and bottom strip are left as they were.
    for (auto p : {juce::Point<int> (300, 10), {650, 60}, {300, 290}})
        EXPECT_TRUE (coloursMatch (pixel (open, p), pixel (closed, p), 0)) << p.toString();
}

TEST (EditorPaint, FallbackBackgroundWithoutPicture)
{
    EditorFixture f;
    Access::dropBackground (*f.editor);
    // Samples the fallback through the cached path; CachedPaintMatchesPerPaintWork compares that
    // path with direct painting for the same background.
    f.editor->setPaintCachingEnabled (true);
    const auto image = f.paint();

    // Top band: gradient from 0xff34312b at y 0; the line at 0.26 h; the panel stays black.
    EXPECT_TRUE (coloursMatch (image.getPixelAt (300, 0), juce::Colour (0xff34312b), 6));
    EXPECT_TRUE (coloursMatch (image.getPixelAt (120, 250), panelBlack, 0));
    // Row 303 is the last of the 304, so this checks the bottom end of the fallback.
    EXPECT_TRUE (coloursMatch (image.getPixelAt (300, 303), juce::Colour (0xff302d27), 6));
}

TEST (EditorPaint, MeterColourRamps)
{
    const juce::Colour green (0xff44bf35), yellow (0xffc6bf3c), orange (0xffd88926), red (0xff9b292d);
    // The cases sit on the corners and middles of the ramps. Green holds up to -36 dB, then turns
    // to yellow at -12 (so -24 is half-way) and to orange at 0 (so -6 is half-way). Above 0 it
    // jumps to red without a ramp.
    const struct
    {
        float db;
        juce::Colour expected;
    } cases[] = {
        {-80.0f, green},
        {-60.0f, green},
        {-36.5f, green},
        {-36.0f, green},
        {-24.0f, green.interpolatedWith (yellow, 0.5f)},
        {-12.0f, yellow},
        {-6.0f, yellow.interpolatedWith (orange, 0.5f)},
        {0.0f, orange},
        {0.5f, red},
        {30.0f, red},
    };
    for (const auto& c : cases)
        EXPECT_TRUE (
            coloursMatch (TolmarautosamplerAudioProcessorEditor::meterColourForDb (c.db), c.expected, 0))
            << c.db << " dB";
}

namespace
{
// Averages the absolute difference of red, green and blue, on the 0 to 255 scale; alpha is
// ignored. Both images must have the same size, and it must not be zero. One channel off by 6 in
// an image of two pixels gives 6 / (3 * 2) = 1.0.
double meanChannelDifference (const juce::Image& a, const juce::Image& b)
{
    double total = 0.0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            // The 8-bit channels are widened to int before the subtraction, so a darker first
            // pixel gives a negative number for abs and does not wrap round.
            total += std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen()) +
                     std::abs (p.getBlue() - q.getBlue());
        }
    return total / (3.0 * a.getWidth() * a.getHeight());
}

// Imitates a partial repaint. The image has the component's full size and starts transparent, so
// pixels outside the clip stay equal in any two results and positions match those of a full paint.
juce::Image paintClipped (juce::Component& c, juce::Rectangle<int> clip)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.reduceClipRegion (clip);
    c.paintEntireComponent (g, true);
    return image;
}
} // namespace

// The cached layer and glow masks must give the pixels of the per-paint work (less than 1/255 apart
// on average), whatever the state.
TEST (EditorPaint, CachedPaintMatchesPerPaintWork)
{
    const auto flashSeveral = [] (EditorFixture& f)
    {
        // Dealt quietest first, the takes land in (0,0), (0,1), (1,0), (1,1) and (2,0), so each of
        // the four cells pressed below holds one and flashes.
        f.record ({0.1f, 0.3f, 0.6f, 0.2f, 0.9f});
        for (auto [layer, variant] : {std::pair (0, 0), std::pair (1, 0), std::pair (2, 0), std::pair (0, 1)})
        {
            const auto centre = Access::cellBounds (*f.editor, layer, variant).getCentre();
            press (*f.editor, centre, juce::ModifierKeys::leftButtonModifier);
            release (*f.editor, centre);
            // The ticks add up: by the end the first cell has faded for 8 ticks and the last for
            // 2.
            f.tick (2); // flashes at different strengths
        }
    };
    // Each state runs on a fixture of its own, so none inherits takes, flashes or a dropped
    // background from the one before.
    const struct
    {
        const char* name;
        std::function<void (EditorFixture&)> setUp;
    } states[] = {
        {"fresh", [] (EditorFixture&) {}},
        {"listening with flashes", flashSeveral},
        {"single cell, hovered stepper",
         [] (EditorFixture& f)
         {
             f.engine().setGridSize (1, 1);
             f.record ({0.5f});
             f.editor->mouseMove (mouseEvent (*f.editor, {60.0f, 250.0f}, {}));
         }},
        {"about card",
         [] (EditorFixture& f)
         {
             f.record ({0.4f});
             press (*f.editor, {80.0f, 40.0f}, juce::ModifierKeys::leftButtonModifier);
             f.tick (6);
         }},
        {"fallback background",
         [&] (EditorFixture& f)
         {
             Access::dropBackground (*f.editor);
             flashSeveral (f);
         }},
    };

    for (const auto& state : states)
    {
        SCOPED_TRACE (state.name);
        EditorFixture f (true);
        state.setUp (f);

        // No tick may come between here and the last paint. Flashes, meter and card would move on,
        // and the images would differ for reasons unrelated to caching.
        f.editor->setPaintCachingEnabled (false);
        const auto literal = f.paint();
        // This clip covers the column of the three steppers, so the cached path is also tried when
        // just a part is asked for.
        const auto literalClipped = paintClipped (*f.editor, {5, 152, 114, 117});
        f.editor->setPaintCachingEnabled (true);
        f.paint(); // builds the caches
        // The second paint is the one compared, as it draws from caches that already exist.
        const auto cached = f.paint();
        const auto cachedClipped = paintClipped (*f.editor, {5, 152, 114, 117});

        const double mean = meanChannelDifference (literal, cached);
        EXPECT_LT (mean, 1.0);
        EXPECT_LT (meanChannelDifference (literalClipped, cachedClipped), 1.0);
        // Turns the name into a plain attribute name for the test report: "single cell, hovered
        // stepper" becomes single_cell_hovered_stepper. The mean is kept there even when the test
        // passes.
        RecordProperty (juce::String (state.name).replace (" ", "_").replace (",", "").toStdString(),
                        juce::String (mean, 6).toStdString());
    }
}

// The layer is made again whenever something it holds changes.
TEST (EditorPaint, CachedLayerFollowsEveryChange)
{
    EditorFixture f (true);
    // Paints the current state without caches as the reference. Switching caching off drops what
    // was cached, which decides the order of calls in the loop below.
    const auto literalNow = [&f]
    {
        f.editor->setPaintCachingEnabled (false);
        auto image = f.paint();
        f.editor->setPaintCachingEnabled (true);
        return image;
    };
    // Builds the caches before the first change, so that there is an old layer which that change
    // has to replace.
    f.paint();

    // The changes share one fixture and build on each other, so their order counts: CLEAR comes
    // last, when there are takes to remove and the button is enabled.
    const struct
    {
        const char* name;
        std::function<void()> change;
    } changes[] = {
        {"take", [&] { f.record ({0.3f}); }},
        {"hover",
         [&] {
             f.editor->mouseMove (mouseEvent (*f.editor, {60.0f, 200.0f}, {}));
         }},
        {"velocity",
         [&] {
             press (*f.editor, {20.0f, 200.0f}, juce::ModifierKeys::leftButtonModifier);
         }},
        {"retrigger",
         [&] {
             press (*f.editor, {100.0f, 170.0f}, juce::ModifierKeys::leftButtonModifier);
         }},
        {"round-robin",
         [&] {
             press (*f.editor, {20.0f, 250.0f}, juce::ModifierKeys::leftButtonModifier);
         }},
        {"second take", [&] { f.record ({0.6f}); }},
        {"clear", [&] { clickButton (Access::clear (*f.editor)); }},
    };
    for (const auto& c : changes)
    {
        SCOPED_TRACE (c.name);
        c.change();
        f.tick();
        // The cached image must be taken before literalNow() runs. The other way round, the
        // dropped caches would be rebuilt from the new state and a stale layer would go unnoticed.
        const auto cached = f.paint();
        // Far stricter than the 1.0 used above: over 700 by 304 pixels and three channels, the
        // differences may add up to about 638 steps in all, so a changed figure or fill left out
        // of the layer shows up.
        EXPECT_LT (meanChannelDifference (literalNow(), cached), 1.0e-3);
        f.paint(); // the comparison dropped the caches; build them again for the next change
    }
}

TEST (EditorPaint, TimerRepaintsOnlyWhenSomethingShownChanged)
{
    EditorFixture f;
    auto& e = *f.editor;
    // A full paint sets the starting point: wouldRepaint compares what the editor would show now
    // with what was last painted.
    f.paint();
    EXPECT_FALSE (Access::wouldRepaint (e));

    f.tick();
    f.paint();
    f.tick(); // nothing new: same pixels, no repaint needed
    EXPECT_FALSE (Access::wouldRepaint (e));

    f.record ({0.5f}); // listening and a take
    // Asked without a further tick or paint, so the answer still concerns the image from before
    // the take.
    EXPECT_TRUE (Access::wouldRepaint (e));
    f.paint();
    EXPECT_FALSE (Access::wouldRepaint (e));

    f.engine().setListening (false);
    f.driver->blockWithPeak (0.5f);
    f.tick();
    EXPECT_TRUE (Access::wouldRepaint (e)); // meter rose

    // A paint of part of the editor leaves the rest stale until the next full paint.
    f.paint();
    juce::Image partial (juce::Image::ARGB, 700, 304, true);
    {
        juce::Graphics g (partial);
        // Covers x 0 to 119 and y 150 to 269, the steppers' side of the panel, and leaves out the
        // grid and the header.
        g.reduceClipRegion (0, 150, 120, 120);
        e.paintEntireComponent (g, true);
    }
    // The full paint just before had brought everything up to date, so it is the clipped paint
    // that makes this true: it must not count as having shown the whole editor.
    EXPECT_TRUE (Access::wouldRepaint (e));
}
