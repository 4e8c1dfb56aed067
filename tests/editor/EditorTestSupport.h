#pragma once

// Shared fixtures for the editor tests: a real processor fed with synthetic hits, a real editor on it,
// mouse events for its handlers, and painting into an image.

#include "PluginEditor.h"
#include "ProcessorDriver.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// Reaches the editor's private state; the editor names this struct as its friend.
struct EditorTestAccess
{
    using Editor = TolmarautosamplerAudioProcessorEditor;

    static float meterDb (Editor& e) { return e.displayedInputDb; }
    static float aboutOpacity (Editor& e) { return e.aboutOpacity; }
    static bool aboutOpen (Editor& e) { return e.aboutOpen; }
    static float flash (Editor& e, int layer, int variant)
    {
        return e.slotFlash[(size_t)GridLimits::slotIndex (layer, variant)];
    }
    static void clearFlashes (Editor& e) { e.slotFlash.fill (0.0f); }
    static std::pair<int, int> lastAudition (Editor& e)
    {
        return {e.lastAuditionLayer, e.lastAuditionVariant};
    }
    static std::array<bool, 3> hovered (Editor& e)
    {
        return {e.layersStepperHovered, e.variantsStepperHovered, e.retriggerStepperHovered};
    }
    static juce::Component& overlay (Editor& e) { return e.aboutOverlay; }
    static juce::TextButton& listen (Editor& e) { return e.listenButton; }
    static juce::TextButton& clear (Editor& e) { return e.clearButton; }
    static juce::TextButton& save (Editor& e) { return e.saveButton; }
    static juce::TextButton& settings (Editor& e) { return e.settingsButton; }
    static juce::Slider& layersSlider (Editor& e) { return e.layersSlider; }
    static juce::Slider& variantsSlider (Editor& e) { return e.variantsSlider; }
    static juce::Slider& retrigger (Editor& e) { return e.retriggerSlider; }
    static juce::Rectangle<float> cellBounds (Editor& e, int layer, int variant)
    {
        return e.cellBounds (layer, variant);
    }
    static void dropLogo (Editor& e) { e.logoDrawable.reset(); }
    static void dropBackground (Editor& e) { e.background.drop(); }
    static void saveToFile (Editor& e, const juce::File& f) { e.saveToFile (f); }
    static bool wouldRepaint (Editor& e) { return e.shownStateChangedSincePaint(); }
};

// A processor plus its editor, standalone or hosted.
struct EditorFixture
{
    explicit EditorFixture (bool standalone = false);
    ~EditorFixture();

    // Arms the processor, records hits at the given peaks and returns with listening as it ended.
    void record (std::initializer_list<float> peaks);

    void tick (int times = 1);
    juce::Image paint();

    CaptureEngine& engine() { return processor->getEngine(); }

    std::unique_ptr<TolmarautosamplerAudioProcessor> processor;
    std::unique_ptr<ProcessorDriver> driver;
    std::unique_ptr<TolmarautosamplerAudioProcessorEditor> editor;
};

juce::MouseEvent
mouseEvent (juce::Component& target, juce::Point<float> position,
            juce::ModifierKeys mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));

void press (juce::Component& target, juce::Point<float> position, juce::ModifierKeys::Flags button);
void drag (juce::Component& target, juce::Point<float> position, juce::ModifierKeys::Flags button);
void release (juce::Component& target, juce::Point<float> position);
void clickButton (juce::Button& button);

// Paints a component with its children into a new image with the software renderer.
juce::Image paintComponent (juce::Component& c);

// Colour comparison with a per-channel tolerance, printed readably on failure.
::testing::AssertionResult coloursMatch (juce::Colour actual, juce::Colour expected, int tolerance = 2);

// What `top` drawn over the opaque `base` gives.
juce::Colour over (juce::Colour base, juce::Colour top);
