// The look of LISTEN, CLEAR, SAVE and SETTINGS, driven by properties set on each button.
#include "PluginEditor.h"

#include "EditorStyle.h"

namespace
{
// A property that was never set gives `fallback`, so a button needs to carry only the properties
// in which it differs. The stored value is read as a double and then narrowed to float.
float numberProperty (const juce::Component& c, const char* key, double fallback)
{
    return (float)(double)c.getProperties().getWithDefault (key, fallback);
}

bool boolProperty (const juce::Component& c, const char* key, bool fallback)
{
    return (bool)c.getProperties().getWithDefault (key, fallback);
}
} // namespace

using HeaderLookAndFeel = TolmarautosamplerAudioProcessorEditor::HeaderControlLookAndFeel;

// Paints in three layers: fill, hover or press tint, then the border on top so that neither fill
// covers it. The background colour handed in by the framework is ignored; colours come from the
// button's own colour ids and properties.
void HeaderLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // The half-pixel inset puts the 1 px outline on whole pixels: a 110 px wide button gets a box
    // from 0.5 to 109.5, and its stroke covers 0 to 110. The clamp keeps a zero-sized button from
    // giving a negative width.
    const juce::Rectangle<float> box (0.5f, 0.5f, (float)std::max (button.getWidth() - 1, 0),
                                      (float)std::max (button.getHeight() - 1, 0));
    const float corner = numberProperty (button, "buttonCornerSize", 3.0);

    const auto onColour = button.findColour (juce::TextButton::buttonOnColourId);
    const auto borderBase = boolProperty (button, "borderUsesButtonColour", false)
                                ? button.findColour (juce::TextButton::buttonColourId)
                                : EditorStyle::accentCyan;
    const bool on = button.getToggleState();
    const bool enabled = button.isEnabled();

    // A toggled button keeps its 0.92 border even when disabled. Otherwise disabling replaces
    // `borderAlpha` with 0.32.
    const auto borderColour =
        on ? onColour.withMultipliedAlpha (0.92f)
           : borderBase.withMultipliedAlpha (enabled ? numberProperty (button, "borderAlpha", 0.88) : 0.32f);

    if (on)
    {
        g.setColour (onColour.withMultipliedAlpha (numberProperty (button, "activeFillAlpha", 0.14)));
        g.fillRoundedRectangle (box, corner);
    }
    else if (!boolProperty (button, "transparentFill", false))
    {
        g.setColour (juce::Colour (0x9e020304));
        g.fillRoundedRectangle (box, corner);
    }

    if (enabled)
    {
        // Down wins over highlighted, as a pressed button is usually hovered too. A property of 0
        // leaves the overlay at 0 and skips the fill.
        float overlay = 0.0f;
        if (shouldDrawButtonAsDown)
            overlay = numberProperty (button, "pressedFillAlpha", 0.22);
        else if (shouldDrawButtonAsHighlighted)
            overlay = numberProperty (button, "hoverFillAlpha", 0.13);

        if (overlay > 0.0f)
        {
            g.setColour (borderBase.withMultipliedAlpha (overlay));
            g.fillRoundedRectangle (box, corner);
        }
    }

    g.setColour (borderColour);
    g.drawRoundedRectangle (box, corner, 1.0f);
}

juce::Font HeaderLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // Height 35 gives 15.05 and height 28 gives 12.04; the limits matter below about 23 px and
    // above about 37 px.
    return EditorStyle::makeFont (juce::jlimit (10.0f, 16.0f, 0.43f * (float)buttonHeight), true);
}

void HeaderLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto colourId =
        button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId;
    g.setColour (button.findColour (colourId).withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.42f));
    g.setFont (getTextButtonFont (button, button.getHeight()));
    // Capitals are applied here, so the stored button text may have any case. The text stays on
    // one line and may be squeezed to 75% of its width before it is shortened.
    g.drawFittedText (button.getButtonText().toUpperCase(),
                      {4, 2, std::max (button.getWidth() - 8, 0), std::max (button.getHeight() - 4, 0)},
                      juce::Justification::centred, 1, 0.75f);
}
