/*
 * Drives a real processor and editor by direct calls, so tests need no window, audio device or
 * running timer. The fixture builds the processor, then a driver and an editor on it. Tests feed
 * hits through the driver, advance the editor with ticks and read the result from its state or a
 * painted image. The free functions work on any component, taking positions in that component's
 * own coordinates.
 */
#include "EditorTestSupport.h"

#include <cmath>

//==============================================================================
EditorFixture::EditorFixture (bool standalone)
{
    // The processor learns the kind of host it runs in when it is constructed.
    juce::AudioProcessor::setTypeOfNextNewPlugin (standalone ? juce::AudioProcessor::wrapperType_Standalone
                                                             : juce::AudioProcessor::wrapperType_Undefined);
    processor = std::make_unique<TolmarautosamplerAudioProcessor>();
    // The setting outlasts the construction, so it is put back or later processors would inherit
    // it.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    driver = std::make_unique<ProcessorDriver> (*processor);
    editor = std::make_unique<TolmarautosamplerAudioProcessorEditor> (*processor);
    editor->setVisible (true);
}

EditorFixture::~EditorFixture()
{
    // The editor was built on a reference to the processor, so it has to go first.
    editor.reset();
    processor.reset();
}

void EditorFixture::record (std::initializer_list<float> peaks)
{
    // Switched on once, before the first hit. If the grid fills partway and listening stops, the
    // remaining peaks are still played but listening is not rearmed.
    processor->getEngine().setListening (true);
    for (float peak : peaks)
        driver->hit (peak);
}

void EditorFixture::tick (int times)
{
    for (int i = 0; i < times; ++i)
        editor->timerCallback();
}

juce::Image EditorFixture::paint()
{
    return paintComponent (*editor);
}

//==============================================================================
juce::MouseEvent mouseEvent (juce::Component& target, juce::Point<float> position, juce::ModifierKeys mods)
{
    const auto now = juce::Time::getCurrentTime();
    // The press position equals the current one and the drag flag is false, so even an event sent
    // by drag() reports no distance from its start.
    return juce::MouseEvent (
        juce::Desktop::getInstance().getMainMouseSource(), position, mods,
        juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
        juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
        juce::MouseInputSource::defaultTiltY, &target, &target, now, position, now, 1, false);
}

void press (juce::Component& target, juce::Point<float> position, juce::ModifierKeys::Flags button)
{
    target.mouseDown (mouseEvent (target, position, juce::ModifierKeys (button)));
}

void drag (juce::Component& target, juce::Point<float> position, juce::ModifierKeys::Flags button)
{
    target.mouseDrag (mouseEvent (target, position, juce::ModifierKeys (button)));
}

void release (juce::Component& target, juce::Point<float> position)
{
    target.mouseUp (mouseEvent (target, position, juce::ModifierKeys()));
}

void clickButton (juce::Button& button)
{
    const auto centre = button.getLocalBounds().getCentre().toFloat();
    // Button's handlers are protected; they are reached through Component as the framework does.
    auto& component = static_cast<juce::Component&> (button);
    // A JUCE button by default fires on release, and only after a press it accepted, so both calls
    // are needed in this order.
    component.mouseDown (mouseEvent (button, centre));
    component.mouseUp (mouseEvent (button, centre, juce::ModifierKeys()));
}

juce::Image paintComponent (juce::Component& c)
{
    // Cleared at creation, so pixels that nothing paints stay transparent.
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    c.paintEntireComponent (g, true);
    return image;
}

::testing::AssertionResult coloursMatch (juce::Colour actual, juce::Colour expected, int tolerance)
{
    // The limit is inclusive: with tolerance 2, 100 matches 102 but not 103.
    const auto near = [tolerance] (int a, int b) { return std::abs (a - b) <= tolerance; };
    if (near (actual.getRed(), expected.getRed()) && near (actual.getGreen(), expected.getGreen()) &&
        near (actual.getBlue(), expected.getBlue()) && near (actual.getAlpha(), expected.getAlpha()))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got 0x" << actual.toDisplayString (true) << ", expected 0x" << expected.toDisplayString (true)
           << " (tolerance " << tolerance << ")";
}

juce::Colour over (juce::Colour base, juce::Colour top)
{
    // Half-transparent white (alpha 128) over black gives an opaque grey of about 128 per channel.
    return base.overlaidWith (top);
}
