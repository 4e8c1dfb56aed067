// What the 33 ms timer moves: the meter, the button states, the audition flash and the about fade.
#include "EditorTestSupport.h"

#include <cmath>

using Access = EditorTestAccess;
using Mods = juce::ModifierKeys;

TEST (EditorTimer, MeterRisesAtOnceHoldsTwoRefreshesThenFallsToTheFloor)
{
    EditorFixture f;
    auto& e = *f.editor;
    f.driver->blockWithPeak (1.0f); // 0 dBFS
    f.tick();
    EXPECT_EQ (Access::meterDb (e), 0.0f);

    // Refreshes in silence; the processor reports -100 dB, shown as the -60 floor.
    const float expectedFirst[] = {0.0f, 0.0f, -19.2f, -32.256f, -41.134f};
    std::vector<float> shown;
    for (int i = 1; i <= 19; ++i)
    {
        f.tick();
        shown.push_back (Access::meterDb (e));
    }
    for (size_t i = 0; i < std::size (expectedFirst); ++i)
        EXPECT_NEAR (shown[i], expectedFirst[i], 0.001f) << "refresh " << i + 1;
    for (size_t i = 1; i < shown.size(); ++i)
        EXPECT_LE (shown[i], shown[i - 1]);
    EXPECT_GT (shown[17], -60.0f);
    EXPECT_EQ (shown[18], -60.0f); // lands exactly on the floor on the 19th refresh
}

TEST (EditorTimer, MeterLimitsToPlusTwelveAndARiseBetweenTicksIsCaught)
{
    EditorFixture f;
    auto& e = *f.editor;
    f.driver->blockWithPeak (8.0f); // +18 dBFS
    f.tick();
    EXPECT_EQ (Access::meterDb (e), 12.0f);

    f.tick (25);
    EXPECT_EQ (Access::meterDb (e), -60.0f);

    // One loud block among quiet ones between two ticks still shows on the next refresh.
    f.driver->blockWithPeak (0.001f);
    f.driver->blockWithPeak (0.5f);
    f.driver->blockWithPeak (0.001f);
    f.tick();
    EXPECT_NEAR (Access::meterDb (e), 20.0f * std::log10 (0.5f), 1.0e-4f);
}

TEST (EditorTimer, FlashFadesOutOnTheNineteenthTick)
{
    EditorFixture f;
    auto& e = *f.editor;
    f.record ({0.4f});
    f.engine().setListening (false);

    const auto centre = Access::cellBounds (e, 0, 0).getCentre();
    press (e, centre, Mods::leftButtonModifier);
    release (e, centre);
    EXPECT_EQ (Access::flash (e, 0, 0), 1.0f);

    f.tick (18);
    EXPECT_GT (Access::flash (e, 0, 0), 0.001f);
    f.tick();
    EXPECT_EQ (Access::flash (e, 0, 0), 0.0f);
}

TEST (EditorTimer, AboutCardFadesInAndOut)
{
    EditorFixture f;
    auto& e = *f.editor;
    auto& overlay = Access::overlay (e);
    press (e, {80.0f, 40.0f}, Mods::leftButtonModifier);
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_EQ (Access::aboutOpacity (e), 0.0f);

    f.tick (9);
    EXPECT_LT (Access::aboutOpacity (e), 0.9f);
    f.tick();
    EXPECT_GE (Access::aboutOpacity (e), 0.9f); // 90 % after 10 ticks

    f.tick (30);
    press (overlay, {300.0f, 150.0f}, Mods::leftButtonModifier);
    EXPECT_FALSE (Access::aboutOpen (e));
    f.tick (11);
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_GT (Access::aboutOpacity (e), 0.0f);
    f.tick();
    EXPECT_FALSE (overlay.isVisible()); // hidden on the 12th closing tick
    EXPECT_EQ (Access::aboutOpacity (e), 0.0f);
}

TEST (EditorTimer, ListenFollowsTheProcessor)
{
    EditorFixture f;
    auto& e = *f.editor;
    auto& listen = Access::listen (e);
    auto& clear = Access::clear (e);
    auto& save = Access::save (e);
    EXPECT_FALSE (clear.isEnabled());
    EXPECT_FALSE (save.isEnabled());

    // A 2 x 1 grid: the second take fills it and the processor stops listening by itself.
    for (int i = 0; i < 4; ++i)
        press (e, {20.0f, 210.0f}, Mods::leftButtonModifier);
    press (e, {20.0f, 250.0f}, Mods::leftButtonModifier);
    ASSERT_EQ (f.engine().getCapacity(), 2);

    clickButton (listen);
    EXPECT_TRUE (f.engine().isListening());
    EXPECT_TRUE (listen.getToggleState());
    EXPECT_EQ (listen.getButtonText(), "STOP");

    f.driver->hit (0.3f);
    f.tick();
    EXPECT_EQ (listen.getButtonText(), "STOP");
    EXPECT_TRUE (clear.isEnabled());
    EXPECT_TRUE (save.isEnabled());

    f.driver->hit (0.6f);
    EXPECT_FALSE (f.engine().isListening());
    EXPECT_EQ (listen.getButtonText(), "STOP"); // until the next refresh
    f.tick();
    EXPECT_FALSE (listen.getToggleState());
    EXPECT_EQ (listen.getButtonText(), "LISTEN");

    // LISTEN on a full grid stays off.
    clickButton (listen);
    EXPECT_FALSE (f.engine().isListening());
    EXPECT_FALSE (listen.getToggleState());
    EXPECT_EQ (listen.getButtonText(), "LISTEN");

    // Growing the grid makes room; CLEAR while listening keeps listening.
    press (e, {100.0f, 210.0f}, Mods::leftButtonModifier);
    clickButton (listen);
    EXPECT_EQ (listen.getButtonText(), "STOP");
    clickButton (clear);
    EXPECT_TRUE (f.engine().isListening());
    EXPECT_EQ (listen.getButtonText(), "STOP");
    EXPECT_FALSE (clear.isEnabled());
    EXPECT_FALSE (save.isEnabled());

    // LISTEN while listening stops.
    clickButton (listen);
    EXPECT_FALSE (f.engine().isListening());
    EXPECT_EQ (listen.getButtonText(), "LISTEN");
}

TEST (EditorLayout, StandaloneAndHostedButtonPlacement)
{
    {
        EditorFixture hosted;
        auto& e = *hosted.editor;
        EXPECT_EQ (Access::save (e).getBounds(), juce::Rectangle<int> (612, 23, 64, 28));
        EXPECT_EQ (Access::settings (e).getParentComponent(), nullptr);
        EXPECT_EQ (Access::listen (e).getBounds(), juce::Rectangle<int> (7, 76, 110, 35));
        EXPECT_EQ (Access::clear (e).getBounds(), juce::Rectangle<int> (7, 115, 110, 35));
        EXPECT_EQ (Access::overlay (e).getBounds(), e.getLocalBounds());
        EXPECT_EQ ((int)Access::layersSlider (e).getValue(), 6);
        EXPECT_EQ ((int)Access::variantsSlider (e).getValue(), 2);
        EXPECT_EQ ((int)Access::retrigger (e).getValue(), 70);
        EXPECT_EQ (Access::meterDb (e), -60.0f);

        // Cells: gap 552 / 532 x 4, six across and two down inside the grid at (141, 76, 552, 191).
        const float gap = 552.0f / 532.0f * 4.0f, w = (552.0f - 5.0f * gap) / 6.0f, h = (191.0f - gap) / 2.0f;
        EXPECT_NEAR (gap, 4.15f, 0.01f);
        for (auto [layer, variant] : {std::pair (0, 0), std::pair (5, 0), std::pair (2, 1), std::pair (5, 1)})
        {
            const auto cell = Access::cellBounds (e, layer, variant);
            EXPECT_NEAR (cell.getX(), 141.0f + layer * (w + gap), 1.0e-3f);
            EXPECT_NEAR (cell.getY(), 76.0f + variant * (h + gap), 1.0e-3f);
            EXPECT_NEAR (cell.getWidth(), 88.54f, 0.01f);
            EXPECT_NEAR (cell.getHeight(), 93.42f, 0.01f);
        }
        EXPECT_NEAR (Access::cellBounds (e, 5, 1).getRight(), 693.0f, 1.0e-3f);
        EXPECT_NEAR (Access::cellBounds (e, 5, 1).getBottom(), 267.0f, 1.0e-3f);
    }
    {
        EditorFixture standalone (true);
        auto& e = *standalone.editor;
        EXPECT_EQ (Access::settings (e).getBounds(), juce::Rectangle<int> (582, 23, 94, 28));
        EXPECT_EQ (Access::save (e).getBounds(), juce::Rectangle<int> (510, 23, 64, 28));
        EXPECT_EQ (Access::settings (e).getParentComponent(), &e);
        EXPECT_TRUE (Access::settings (e).isVisible());

        // No standalone holder runs in the tests: SETTINGS opens nothing and leaves the card alone.
        press (e, {80.0f, 40.0f}, Mods::leftButtonModifier);
        clickButton (Access::settings (e));
        EXPECT_TRUE (Access::aboutOpen (e));
        EXPECT_EQ (e.getNumChildComponents(), 8); // no panel was added
    }
}
