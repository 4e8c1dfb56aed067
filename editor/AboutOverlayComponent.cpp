// The about card and its fade.
#include "PluginEditor.h"

#include "EditorStyle.h"

using namespace EditorStyle;
using Editor = TolmarautosamplerAudioProcessorEditor;

// The overlay reads the open flag, opacity, panel area and logo from the editor through this
// reference whenever it paints or is clicked, so the editor must outlive it.
Editor::AboutOverlayComponent::AboutOverlayComponent (Editor& ownerEditor)
    : owner (ownerEditor)
{
}

void Editor::AboutOverlayComponent::paint (juce::Graphics& g)
{
    drawAboutCard (g);
}

// Any click closes the card and goes no further, so nothing under it is pressed. Clicks during the
// fade-out are swallowed as well.
void Editor::AboutOverlayComponent::mouseDown (const juce::MouseEvent&)
{
    if (owner.aboutOpen)
    {
        // Only the flag changes here. The overlay stays visible until stepAboutFade has brought
        // the opacity down to zero, which is what makes the fade-out show.
        owner.aboutOpen = false;
        repaint();
    }
}

void Editor::AboutOverlayComponent::drawAboutCard (juce::Graphics& g)
{
    const float a = juce::jlimit (0.0f, 1.0f, owner.aboutOpacity);
    const auto panel = owner.panelArea;
    if (a <= 0.0f || panel.getWidth() <= 0 || panel.getHeight() <= 0)
        return;

    // Only the panel is dimmed; the header and the bottom strip stay as they are.
    g.setColour (panelBlack.withMultipliedAlpha (0.72f * a));
    g.fillRect (panel);

    // The two insets add up to 32 px left and right and 22 px top and bottom, so a 600 x 200 panel
    // gives a 536 x 156 card.
    const auto card = panel.toFloat().reduced (18.0f, 14.0f).reduced (14.0f, 8.0f);
    g.setColour (juce::Colour (0xfff2e8d1).withMultipliedAlpha (0.18f * a));
    g.fillRoundedRectangle (card, 10.0f);
    g.setColour (accentGold.withMultipliedAlpha (0.45f * a));
    g.drawRoundedRectangle (card, 10.0f, 1.0f);

    const auto content =
        juce::Rectangle<int> (juce::roundToInt (card.getX()), juce::roundToInt (card.getY()),
                              juce::roundToInt (card.getWidth()), juce::roundToInt (card.getHeight()))
            .reduced (16, 14);
    int t = content.getY();
    int r = content.getHeight();
    auto takeBlock = [&] (int wanted)
    {
        const int height = std::min (r, wanted);
        const juce::Rectangle<int> block (content.getX(), t, content.getWidth(), height);
        t += height;
        r -= height;
        return block;
    };

    const auto logoBlock = takeBlock (38);
    if (owner.logoDrawable != nullptr)
        owner.logoDrawable->drawWithin (g, logoBlock.toFloat(), juce::RectanglePlacement::centred, a);

    takeBlock (8);
    g.setFont (makeFont (12.0f));
    g.setColour (textCream.withMultipliedAlpha (0.95f * a));
    g.drawFittedText ("Version " VANTREEL_VERSION_STRING, takeBlock (20), juce::Justification::centred, 1);

    // This gap comes off before the last line's height is taken from r, so the bottom-aligned line
    // cannot reach up into the version text.
    takeBlock (6);

    // The developer line sits at the bottom of the content area.
    const int lineHeight = std::min (r, 18);
    g.setFont (makeFont (11.0f));
    g.setColour (textCream.withMultipliedAlpha (0.7f * a));
    g.drawFittedText ("Made by Vantreel",
                      {content.getX(), content.getBottom() - lineHeight, content.getWidth(), lineHeight},
                      juce::Justification::centred, 1);
}

//==============================================================================
void Editor::setAboutOpen (bool open)
{
    if (aboutOpen == open)
        return;

    aboutOpen = open;
    if (open)
    {
        clearStepperHover();
        aboutOverlay.setVisible (true);
        aboutOverlay.toFront (false);
    }
    aboutOverlay.repaint();
}

// Each call covers a fixed share of the remaining way, so the speed depends on how often it is
// called. Opening from 0 gives 0.22, 0.39, 0.53; closing from 1 gives 0.66, 0.44, 0.29.
void Editor::stepAboutFade()
{
    const float target = aboutOpen ? 1.0f : 0.0f;
    const float rate = aboutOpen ? 0.22f : 0.34f;
    const float before = aboutOpacity;

    aboutOpacity += (target - aboutOpacity) * rate;
    // The steps shrink with the distance, so without this cut-off the overlay would stay visible
    // and go on taking clicks long after it looked gone. From 1.0 the twelfth closing step gets
    // here.
    if (!aboutOpen && aboutOpacity < 0.01f)
        aboutOpacity = 0.0f;

    const bool visible = aboutOpen || aboutOpacity > 0.0f;
    if (aboutOverlay.isVisible() != visible)
        aboutOverlay.setVisible (visible);
    if (visible)
        aboutOverlay.toFront (false);

    if (std::abs (aboutOpacity - before) > 0.001f)
        aboutOverlay.repaint();
}
