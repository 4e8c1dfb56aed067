// The painted value steppers and the 24-segment input meter.
#include "PluginEditor.h"

#include "EditorStyle.h"

using namespace EditorStyle;

void TolmarautosamplerAudioProcessorEditor::drawStepper (juce::Graphics& g, juce::Rectangle<int> box,
                                                         const juce::String& caption, int value, bool hovered)
{
    const int w = box.getWidth(), h = box.getHeight();
    if (w <= 0 || h <= 0)
        return;

    // Everything scales with the box height; 33 pixels is the nominal stepper.
    const float s = (float)h / 33.0f;
    const int x = box.getX(), y = box.getY();
    // The half-pixel inset centres a one-pixel outline on whole pixels and keeps it inside the
    // box.
    const juce::Rectangle<float> body ((float)x + 0.5f, (float)y + 0.5f, (float)std::max (w - 1, 0),
                                       (float)std::max (h - 1, 0));
    const float corner = 3.0f * s;

    g.setColour (panelBlack);
    g.fillRoundedRectangle (body, corner);
    // The hover tint goes over the black fill but under the outline and text, so those keep their
    // own colours.
    if (hovered)
    {
        g.setColour (accentCyan.withMultipliedAlpha (0.13f));
        g.fillRoundedRectangle (body, corner);
    }
    g.setColour (accentCyan.withMultipliedAlpha (0.88f));
    g.drawRoundedRectangle (body, corner, std::max (s, 1.0f));

    g.setFont (makeFont (6.0f * s));
    g.setColour (labelBlue.withMultipliedAlpha (0.92f));
    g.drawFittedText (caption,
                      {x, y + juce::roundToInt (6.0f * s), w, std::max (juce::roundToInt (8.0f * s), 0)},
                      juce::Justification::centred, 1, 0.72f);

    // Each sign gets a zone 28 nominal pixels wide at its end, and the value gets what is left: a
    // box 100 by 33 leaves 44 pixels from x + 28. In a box narrower than two zones that width
    // would be negative, hence the clamp to 0 below.
    const int z = juce::roundToInt (28.0f * s);
    const int m = juce::roundToInt (2.0f * s);
    g.setFont (makeFont (12.0f * s));
    g.setColour (labelBlue);
    g.drawFittedText ("-", {x, y + m, std::max (z, 0), std::max (h - 2 * m, 0)}, juce::Justification::centred,
                      1);
    g.drawFittedText ("+", {x + w - z, y + m, std::max (z, 0), std::max (h - 2 * m, 0)},
                      juce::Justification::centred, 1);
    g.drawFittedText (juce::String (value),
                      {x + z, y + juce::roundToInt (14.0f * s), std::max (w - 2 * z, 0),
                       std::max (juce::roundToInt (16.0f * s), 0)},
                      juce::Justification::centred, 1, 0.82f);
}

// Maps a level to its meter colour: green up to -36 dB, blending to yellow at -12 and to orange at
// 0, then a hard step to red. The tests run from loud to quiet, so each branch relies on the ones
// above having returned.
juce::Colour TolmarautosamplerAudioProcessorEditor::meterColourForDb (float db)
{
    const juce::Colour green (0xff44bf35), yellow (0xffc6bf3c), orange (0xffd88926), red (0xff9b292d);

    if (db < -60.0f)
        return green;
    db = std::min (db, 12.0f);
    if (db > 0.0f)
        return red;
    // For example, -6 dB gives 6 / 12 = 0.5, halfway from yellow to orange.
    if (db >= -12.0f)
        return yellow.interpolatedWith (orange, (db + 12.0f) / 12.0f);
    // Both blends give pure yellow at -12 dB, so the colour does not jump there; -24 dB gives 12 /
    // 24, halfway from green.
    if (db >= -36.0f)
        return green.interpolatedWith (yellow, (db + 36.0f) / 24.0f);
    return green;
}

void TolmarautosamplerAudioProcessorEditor::drawInputMeter (juce::Graphics& g, juce::Rectangle<int> box)
{
    if (box.getWidth() <= 0 || box.getHeight() <= 0)
        return;

    const float x = (float)box.getX(), w = (float)box.getWidth();
    const float wellWidth = std::max (w - 2.0f, 0.0f);
    const float right = x + 1.0f + wellWidth;
    // 24 segments of 4 pixels at an 8-pixel pitch make a 188-pixel column centred in the box.
    const int top = box.getY() + box.getHeight() / 2 - 94;
    // Clamped to the span of the column, so a level at or below -60 dB lights nothing and one at
    // or above 12 dB lights everything.
    const float level = juce::jlimit (-60.0f, 12.0f, displayedInputDb);

    for (int i = 0; i < 24; ++i)
    {
        // Segments run from the top down in 3 dB steps: the first covers 9 to 12 dB, the last -60
        // to -57.
        const float upper = 12.0f - 3.0f * (float)i;
        const float lower = upper - 3.0f;
        // The middle of the segment picks one colour for all of it, so the four segments above 0
        // dB are wholly red.
        const auto colour = meterColourForDb ((upper + lower) * 0.5f);
        const float segY = (float)(top + 8 * i);
        // Only the segment holding the level is partly lit: at -4.5 dB the one from -6 to -3 gets
        // 0.5, those below it 1 and those above it 0.
        const float fill = juce::jlimit (0.0f, 1.0f, (level - lower) / 3.0f);

        g.setColour (panelBlack);
        g.fillRect (juce::Rectangle<float> (x, segY, w, 4.0f));

        g.setColour (colour.withMultipliedAlpha (0.13f));
        g.fillRect (juce::Rectangle<float> (x + 1.0f, segY + 0.75f, wellWidth, 2.5f));

        if (fill > 0.0f)
        {
            const float litH = 2.5f * fill;
            // The lit part grows upwards from a fixed bottom edge at segY + 3.25; half filled, it
            // is 1.25 high and starts at segY + 2.
            const float litY = segY + 0.75f + 2.5f - litH;
            const float midY = litY + litH / 2.0f;

            // Both ends share `midY`, so the shading runs purely from left to right.
            juce::ColourGradient gradient (colour.darker (0.45f).withMultipliedAlpha (0.72f), x + 1.0f, midY,
                                           colour.brighter (0.26f).withMultipliedAlpha (0.88f), right, midY,
                                           false);
            gradient.addColour (0.52, colour.withMultipliedAlpha (0.96f));
            g.setGradientFill (gradient);
            g.fillRect (juce::Rectangle<float> (x + 1.0f, litY, wellWidth, litH));

            g.setColour (colour.brighter (0.45f).withMultipliedAlpha (0.18f * fill));
            g.drawLine (x + 2.0f, litY + 0.5f, right - 1.0f, litY + 0.5f, 1.0f);
        }

        // Drawn last because the one-pixel frame overlaps the edges of the fill.
        g.setColour (colour.withMultipliedAlpha (0.82f));
        g.drawRect (juce::Rectangle<float> (x, segY, w, 4.0f), 1.0f);
    }
}
