/*
 * Draws buttons, toggles, combo boxes and popup menus in one palette by overriding JUCE's stock
 * drawing. JUCE calls the overrides whenever a control using this look is painted or laid out, and
 * they keep no state of their own: size, enabled state and text colours are read from the control
 * each time. Fonts go through the shared height helpers, so text shrinks with small controls and
 * stops growing at a cap.
 */
#pragma once

#include "EditorStyle.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The look of the app's audio settings panel.
namespace SettingsPanelStyle
{
using EditorStyle::accentSand;
using EditorStyle::panelBlack;
using EditorStyle::textCream;

// The panel's own colours, beside the editor's palette.
inline const juce::Colour cardTint{0xFFF2E8D1};
inline const juce::Colour menuBackground{0xFF11130F};

// Every text of the panel is bold, in the default sans-serif face (the editor installs Inter there).
inline juce::Font boldFont (float height)
{
    return EditorStyle::makeFont (height, true);
}

// The cap takes over at about 24 px: a 20 px button gets 9.6, a 24 px one 11.5 instead of 11.52.
// Both the font JUCE asks for and the drawn text use this, so measured and painted widths agree.
inline float buttonTextHeight (int buttonHeight)
{
    return juce::jmin ((float)buttonHeight * 0.48f, 11.5f);
}

// A 20 px box gets 11.6; from 22 px on the result stays at 12.5.
inline float comboTextHeight (const juce::ComboBox& box)
{
    return juce::jmin ((float)box.getHeight() * 0.58f, 12.5f);
}

// Dark translucent fields with thin sand outlines, small bold text and a dark popup menu. Some of the
// drawing reads back the colours that the panel puts on its controls (button and toggle text).
class MinimalAudioSettingsLookAndFeel final : public juce::LookAndFeel_V4
{
public:
    MinimalAudioSettingsLookAndFeel()
    {
        setColour (juce::PopupMenu::backgroundColourId, menuBackground);
        setColour (juce::PopupMenu::textColourId, textCream);
        setColour (juce::PopupMenu::highlightedBackgroundColourId, accentSand.withAlpha (0.22f));
        setColour (juce::PopupMenu::highlightedTextColourId, textCream);
    }

    // The background colour passed in is ignored, so setting a button's own background colour
    // changes nothing here.
    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool highlighted,
                               bool down) override
    {
        // The half-pixel inset keeps the 1 px outline inside the component: at width 100 the path
        // runs from 0.5 to 99.5 and its stroke covers 0 to 100. The clamp stops a zero-sized
        // button from giving a negative size.
        const juce::Rectangle<float> bounds (0.5f, 0.5f, juce::jmax ((float)button.getWidth() - 1.0f, 0.0f),
                                             juce::jmax ((float)button.getHeight() - 1.0f, 0.0f));

        g.setColour (panelBlack.withAlpha (0.52f));
        g.fillRoundedRectangle (bounds, 3.0f);

        // Pressed wins over hovered, and at rest the second fill is skipped.
        const auto overlay = down ? 0.2f : (highlighted ? 0.13f : 0.0f);
        if (overlay > 0.0f)
        {
            g.setColour (accentSand.withAlpha (overlay));
            g.fillRoundedRectangle (bounds, 3.0f);
        }

        g.setColour (accentSand.withAlpha (button.isEnabled() ? 0.92f : 0.32f));
        g.drawRoundedRectangle (bounds, 3.0f, 1.0f);
    }

    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override
    {
        return boldFont (buttonTextHeight (buttonHeight));
    }

    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool) override
    {
        const auto colourId =
            button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId;
        // withAlpha replaces the colour's own alpha, so a translucent text colour set on the
        // button is still drawn fully opaque while enabled.
        g.setColour (button.findColour (colourId).withAlpha (button.isEnabled() ? 1.0f : 0.34f));
        g.setFont (boldFont (buttonTextHeight (button.getHeight())));
        // Stays on one line, squeezed to at most 78% of its width before it is cut short.
        g.drawFittedText (
            button.getButtonText(),
            {5, 1, juce::jmax (button.getWidth() - 10, 0), juce::jmax (button.getHeight() - 2, 0)},
            juce::Justification::centred, 1, 0.78f);
    }

    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted,
                           bool down) override
    {
        // Centres a 16 px box vertically, at y = 4 for a 24 px high button; the text starting at x
        // = 24 leaves an 8 px gap.
        drawTickBox (g, button, 0.0f, ((float)button.getHeight() - 16.0f) * 0.5f, 16.0f, 16.0f,
                     button.getToggleState(), button.isEnabled(), highlighted, down);

        g.setColour (button.findColour (juce::ToggleButton::textColourId));
        g.setFont (boldFont (11.5f));
        g.drawFittedText (button.getButtonText(),
                          {24, 0, juce::jmax (button.getWidth() - 24, 0), button.getHeight()},
                          juce::Justification::centredLeft, 1, 0.82f);
    }

    void drawTickBox (juce::Graphics& g, juce::Component&, float x, float y, float w, float h, bool ticked,
                      bool isEnabled, bool highlighted, bool) override
    {
        // Scales every alpha below, so a disabled ticked outline drops from 0.92 to about 0.31.
        const auto k = isEnabled ? 1.0f : 0.34f;
        const juce::Rectangle<float> box (x + 0.5f, y + 0.5f, juce::jmax (w - 1.0f, 0.0f),
                                          juce::jmax (h - 1.0f, 0.0f));

        g.setColour (panelBlack.withAlpha (0.54f * k));
        g.fillRoundedRectangle (box, 3.0f);

        if (highlighted)
        {
            g.setColour (accentSand.withAlpha (0.12f * k));
            g.fillRoundedRectangle (box, 3.0f);
        }

        g.setColour (accentSand.withAlpha ((ticked ? 0.92f : 0.46f) * k));
        g.drawRoundedRectangle (box, 3.0f, 1.2f);

        if (ticked)
        {
            auto tick = getTickShape (0.72f);
            g.setColour (accentSand.withAlpha (0.96f * k));
            // A 16 px box leaves a 6 px square for the tick. Passing false lets the shape stretch
            // to fill it, whatever its own proportions.
            g.fillPath (tick, tick.getTransformToScaleToFit (box.reduced (4.5f), false));
        }
    }

    void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int, int, int, int,
                       juce::ComboBox& box) override
    {
        const juce::Rectangle<float> bounds (0.5f, 0.5f, (float)width - 1.0f, (float)height - 1.0f);
        const auto enabled = box.isEnabled();

        g.setColour (panelBlack.withAlpha (enabled ? 0.58f : 0.28f));
        g.fillRoundedRectangle (bounds, 3.0f);

        if (isButtonDown)
        {
            g.setColour (accentSand.withAlpha (0.1f));
            g.fillRoundedRectangle (bounds, 3.0f);
        }

        // Passing true counts focus in child components too, such as the box's text label while it
        // is being edited.
        g.setColour (box.hasKeyboardFocus (true) ? accentSand : accentSand.withAlpha (0.76f));
        g.drawRoundedRectangle (bounds, 3.0f, 1.2f);

        const auto midY = (float)height * 0.5f;
        juce::Path arrow;
        // The arrow is 7 px wide and placed from the right edge; at width 120 it spans 97.5 to
        // 104.5.
        arrow.startNewSubPath ((float)width - 22.5f, midY - 1.5f);
        arrow.lineTo ((float)width - 19.0f, midY + 2.0f);
        arrow.lineTo ((float)width - 15.5f, midY - 1.5f);

        g.setColour (accentSand.withAlpha (enabled ? 0.95f : 0.28f));
        g.strokePath (arrow, juce::PathStrokeType (1.2f));
    }

    juce::Font getComboBoxFont (juce::ComboBox& box) override { return boldFont (comboTextHeight (box)); }

    void positionComboBoxText (juce::ComboBox& box, juce::Label& label) override
    {
        // The label ends 25 px before the right edge, just clear of the arrow that drawComboBox
        // starts at 22.5 px. Change the two together.
        label.setBounds (9, 1, box.getWidth() - 34, box.getHeight() - 2);
        label.setFont (boldFont (comboTextHeight (box)));
        label.setJustificationType (juce::Justification::centredLeft);
    }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MinimalAudioSettingsLookAndFeel)
};
} // namespace SettingsPanelStyle
