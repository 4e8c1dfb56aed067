// Construction, layout, the actions of the buttons and steppers, and the polling timer.
#include "PluginEditor.h"

#include "EditorStyle.h"
#include "SaveReport.h"

#include <BinaryData.h>

namespace
{
// Function-local static: the setter writes and openSettingsPanel() reads the same object, shared
// by every editor in the process. It is built on first use, so a call made during static
// initialisation already finds it constructed. Until a factory is set it is empty.
TolmarautosamplerAudioProcessorEditor::SettingsPanelFactory& settingsPanelFactory()
{
    static TolmarautosamplerAudioProcessorEditor::SettingsPanelFactory factory;
    return factory;
}

// Tries the resource names in order and returns the first one that both exists and parses as a
// drawable. A resource that is found but cannot be parsed does not end the search; null means that
// none of the names served.
std::unique_ptr<juce::Drawable> loadFirstDrawable (std::initializer_list<const char*> names)
{
    for (auto* name : names)
    {
        int size = 0;
        if (auto* data = BinaryData::getNamedResource (name, size))
            if (auto drawable = juce::Drawable::createFromImageData (data, (size_t)size))
                return drawable;
    }
    return nullptr;
}
} // namespace

// Replaces the factory for all editors. It is read each time a panel is opened, so a later call
// counts from the next opening; an empty factory leaves SETTINGS without effect.
void TolmarautosamplerAudioProcessorEditor::setSettingsPanelFactory (SettingsPanelFactory factory)
{
    settingsPanelFactory() = std::move (factory);
}

TolmarautosamplerAudioProcessorEditor::TolmarautosamplerAudioProcessorEditor (
    TolmarautosamplerAudioProcessor& p)
    : juce::AudioProcessorEditor (p)
    , processor (p)
    , engine (p.getEngine())
    , aboutOverlay (*this)
    , listenButton ("LISTEN")
    , clearButton ("CLEAR")
    , saveButton ("SAVE")
    , settingsButton ("SETTINGS")
{
    EditorStyle::registerEmbeddedFonts();

    logoDrawable =
        loadFirstDrawable ({"vantreelsampler_svg", "vantreel_sampler_svg", "vantreel-sampler.svg"});

    styleHeaderButton (listenButton);
    styleHeaderButton (clearButton);
    styleHeaderButton (saveButton);
    // Must come after styleHeaderButton(), which sets the same four colours and would paint over
    // the outline look.
    styleOutlineButton (saveButton);

    listenButton.setColour (juce::TextButton::buttonOnColourId, EditorStyle::listenRed);
    listenButton.setColour (juce::TextButton::textColourOnId, EditorStyle::textCream);
    listenButton.setClickingTogglesState (true);

    listenButton.onClick = [this]
    {
        // The click has already flipped the toggle; the engine decides whether it really arms.
        engine.setListening (listenButton.getToggleState());
        // Sets the toggle back to the engine's own state at once, so a click the engine did not
        // accept leaves no lit button until the next tick.
        refreshStatus();
    };
    clearButton.onClick = [this]
    {
        engine.clearAllTakes();
        refreshStatus();
        repaint();
    };
    saveButton.onClick = [this] { launchSaveChooser(); };

    // In other wrappers the button is never made visible, which resized() reads to decide where
    // SAVE goes.
    if (processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone)
    {
        styleHeaderButton (settingsButton);
        styleOutlineButton (settingsButton);
        settingsButton.onClick = [this] { openSettingsPanel(); };
        addAndMakeVisible (settingsButton);
    }

    addAndMakeVisible (listenButton);
    addAndMakeVisible (clearButton);
    addAndMakeVisible (saveButton);

    setUpStepper (layersSlider, 1.0, GridLimits::maxLayers, 1.0, engine.getLayers());
    setUpStepper (variantsSlider, 1.0, GridLimits::maxVariants, 1.0, engine.getVariants());
    setUpStepper (retriggerSlider, GridLimits::minRetriggerMs, GridLimits::maxRetriggerMs, 10.0,
                  engine.getRetriggerMs());
    // The same values the steppers have just been given, so the first refreshStatus() has nothing
    // to write unless the engine has changed meanwhile.
    followedSettings = {engine.getLayers(), engine.getVariants(), engine.getRetriggerMs()};

    // The engine takes both dimensions in one call, so either stepper sends the pair.
    auto applyGridSize = [this]
    {
        engine.setGridSize ((int)layersSlider.getValue(), (int)variantsSlider.getValue());
        refreshStatus();
        repaint();
    };
    layersSlider.onValueChange = applyGridSize;
    variantsSlider.onValueChange = applyGridSize;
    retriggerSlider.onValueChange = [this]
    {
        engine.setRetriggerMs ((int)retriggerSlider.getValue());
        repaint();
    };

    // The sliders stay hidden and only hold the value, range and step; what the user sees and
    // clicks are the painted stepper boxes.
    for (auto* slider : {&layersSlider, &variantsSlider, &retriggerSlider})
    {
        addAndMakeVisible (*slider);
        slider->setVisible (false);
    }

    addAndMakeVisible (aboutOverlay);
    aboutOverlay.setVisible (false);
    aboutOverlay.toFront (false);

    // Keys go to the editor, never to a button the mouse pressed last: Space on a focused button would
    // click it (CLEAR, SAVE) instead of meaning LISTEN.
    setWantsKeyboardFocus (true);
    for (auto* button : {&listenButton, &clearButton, &saveButton, &settingsButton})
        button->setWantsKeyboardFocus (false);

    // Calls resized() before it returns, so the children and the visibility of SETTINGS have to be
    // settled by now.
    setSize (700, 304);

    startTimer (33);
    // Fills in the engine's state now, so the first paint need not wait 33 ms for a tick.
    refreshStatus();
}

// headerLookAndFeel is declared after the buttons and is therefore destroyed before them, so they
// must let go of it here. The timer stops first, so that no tick runs while members are being
// released.
TolmarautosamplerAudioProcessorEditor::~TolmarautosamplerAudioProcessorEditor()
{
    stopTimer();
    settingsPanel.reset();
    for (auto* button : {&listenButton, &clearButton, &saveButton, &settingsButton})
        button->setLookAndFeel (nullptr);
    saveChooser.reset();
    logoDrawable.reset();
}

void TolmarautosamplerAudioProcessorEditor::styleHeaderButton (juce::TextButton& button)
{
    button.setLookAndFeel (&headerLookAndFeel);
    button.getProperties().set ("buttonCornerSize", 3.0);
    button.getProperties().set ("activeFillAlpha", 0.14);
    button.setColour (juce::TextButton::buttonColourId, EditorStyle::buttonBlack);
    button.setColour (juce::TextButton::buttonOnColourId, EditorStyle::accentGold);
    button.setColour (juce::TextButton::textColourOffId, EditorStyle::labelBlue);
    button.setColour (juce::TextButton::textColourOnId, EditorStyle::accentGold);
}

// SAVE and SETTINGS: sand outlines without a fill and without hover or press feedback.
void TolmarautosamplerAudioProcessorEditor::styleOutlineButton (juce::TextButton& button)
{
    auto& props = button.getProperties();
    props.set ("transparentFill", true);
    props.set ("borderUsesButtonColour", true);
    props.set ("hoverFillAlpha", 0.0);
    props.set ("pressedFillAlpha", 0.0);
    props.set ("borderAlpha", 1.0);
    // One colour for all four roles, so the toggle state makes no difference to the look.
    for (auto id : {juce::TextButton::buttonColourId, juce::TextButton::buttonOnColourId,
                    juce::TextButton::textColourOffId, juce::TextButton::textColourOnId})
        button.setColour (id, EditorStyle::accentSand);
}

// The range goes first because setValue() clips to the range in force and snaps to its interval.
// Nothing is notified, so setting up a stepper never writes back to the engine.
void TolmarautosamplerAudioProcessorEditor::setUpStepper (juce::Slider& slider, double minimum,
                                                          double maximum, double interval, double value)
{
    slider.setRange (minimum, maximum, interval);
    slider.setValue (value, juce::dontSendNotification);
}

// Drops all cached images and keys, so either mode starts from nothing. Scale 0 matches no real
// display scale, and without a last painted state there is nothing stale to compare with.
void TolmarautosamplerAudioProcessorEditor::setPaintCachingEnabled (bool shouldCache)
{
    paintCachingEnabled = shouldCache;
    scaledBackground = {};
    scaledBackgroundScale = 0.0f;
    staticLayer = {};
    staticLayerKey.reset();
    lastPaintedState.reset();
    repaint();
}

//==============================================================================
void TolmarautosamplerAudioProcessorEditor::resized()
{
    const int w = getWidth(), h = getHeight();

    logoArea = {23, 21, 120, 36};
    panelArea = {0, 69, 700, 205};

    aboutOverlay.setBounds (0, 0, w, h);
    aboutOverlay.toFront (false);

    if (settingsButton.isVisible())
        settingsButton.setBounds (w - 118, 23, 94, 28);
    // At width 700 SETTINGS spans 582 to 676 and SAVE 510 to 574, 8 pixels apart. Without
    // SETTINGS, SAVE spans 612 to 676 and so keeps the same right margin of 24.
    saveButton.setBounds (settingsButton.isVisible() ? settingsButton.getX() - 72 : w - 88, 23, 64, 28);

    // Five rows of 35 pixels start every 39, leaving gaps of 4. The last ends at p + 198, which is
    // also where the meter and the grid end: 7 + (205 - 14).
    const int p = panelArea.getY(), ph = panelArea.getHeight();
    listenButton.setBounds (7, p + 7, 110, 35);
    clearButton.setBounds (7, p + 46, 110, 35);
    retriggerStepperArea = {7, p + 85, 110, 35};
    layersStepperArea = {7, p + 124, 110, 35};
    variantsStepperArea = {7, p + 163, 110, 35};
    layersSlider.setBounds (layersStepperArea);
    variantsSlider.setBounds (variantsStepperArea);
    retriggerSlider.setBounds (retriggerStepperArea);
    meterArea = {124, p + 7, 10, ph - 14};
    gridArea = {141, p + 7, 552, ph - 14};

    if (settingsPanel != nullptr)
    {
        settingsPanel->setBounds (0, 0, w, h);
        settingsPanel->toFront (false);
    }
}

//==============================================================================
void TolmarautosamplerAudioProcessorEditor::timerCallback()
{
    // The app's window is the editor: its keys work from the start, before any click. In a plug-in the
    // host decides where the keys go.
    if (!focusTakenOnce && processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone &&
        isShowing())
    {
        // Set once, so later ticks do not pull the focus back from wherever the user moved it.
        // While the window is not yet showing, the flag stays false and the next tick tries again.
        focusTakenOnce = true;
        grabKeyboardFocus();
    }
    // The status, the fade and the flashes advance before the comparison below, so a change made
    // in this tick is painted in this tick.
    refreshStatus();
    stepAboutFade();

    // A flash at 1.0 is gone after 19 ticks, about 0.6 s. Clamping at exactly 0 lets the shown
    // state settle, so the repaints can stop.
    for (auto& flash : slotFlash)
        if (flash > 0.0f)
            flash = std::max (0.0f, flash - 0.055f);

    // Painting the whole editor 30 times a second costs CPU even when it is idle; the pixels only
    // change when something the paint pass shows has changed.
    if (shownStateChangedSincePaint())
        repaint();
}

// Runs on each tick and also after user actions. The meter's hold and fall advance per call, not
// by elapsed time, so extra calls move it on a little faster.
void TolmarautosamplerAudioProcessorEditor::refreshStatus()
{
    const auto status = engine.getStatus();

    const float target = juce::jlimit (-60.0f, 12.0f, status.inputLevelDb);
    // The meter rises at once, holds for two calls, then closes 32 % of the gap per call. Falling
    // from 0 to -60 dB it shows 0, 0, -19.2, then about -32.3. The snap within 0.12 dB ends an
    // approach that would otherwise creep on and keep changing the picture.
    if (target >= displayedInputDb)
    {
        displayedInputDb = target;
        meterHoldTicks = 2;
    }
    else if (meterHoldTicks > 0)
    {
        --meterHoldTicks;
    }
    else
    {
        displayedInputDb += (target - displayedInputDb) * 0.32f;
        if (std::abs (displayedInputDb - target) < 0.12f)
            displayedInputDb = target;
    }

    // Silent, because a notified change counts as a click and would run onClick, sending the state
    // back to the engine.
    listenButton.setToggleState (status.listening, juce::dontSendNotification);
    const juce::String listenText (status.listening ? "STOP" : "LISTEN");
    if (listenButton.getButtonText() != listenText)
        listenButton.setButtonText (listenText);

    // The steppers follow the processor when something else sets it: a host restoring its project, the
    // app bringing back the grid it kept.
    const std::array<int, 3> settings{status.layers, status.variants, engine.getRetriggerMs()};
    // Same order as `settings` and `followedSettings`, since one index serves all three. The
    // comparison is with the engine's last followed value, not the slider's, so a slider is
    // written only when the engine's value has moved.
    const std::array<juce::Slider*, 3> steppers{&layersSlider, &variantsSlider, &retriggerSlider};
    for (size_t k = 0; k < settings.size(); ++k)
        if (settings[k] != followedSettings[k])
            steppers[k]->setValue (followedSettings[k] = settings[k], juce::dontSendNotification);

    listenButton.setEnabled (true);
    // Takes that fill no slot can still be cleared, but saving needs at least one filled slot.
    clearButton.setEnabled (status.filledSlots > 0 || status.takeCount > 0);
    saveButton.setEnabled (status.filledSlots > 0);
    for (auto* slider : {&layersSlider, &variantsSlider, &retriggerSlider})
        slider->setEnabled (true);
}

//==============================================================================
void TolmarautosamplerAudioProcessorEditor::launchSaveChooser()
{
    const auto startFile =
        juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("autosample.wav");
    // Held as a member because the chooser must outlive this function while its dialog is open.
    saveChooser = std::make_unique<juce::FileChooser> ("Save autosamples as", startFile, "*.wav", true);

    const auto chooserFlags = juce::FileBrowserComponent::saveMode |
                              juce::FileBrowserComponent::canSelectFiles |
                              juce::FileBrowserComponent::warnAboutOverwriting;
    juce::Component::SafePointer<TolmarautosamplerAudioProcessorEditor> safeThis (this);
    saveChooser->launchAsync (chooserFlags, [safeThis] (const juce::FileChooser& chooser)
                              { handleSaveResult (safeThis, chooser.getResult()); });
}

// Static and given a SafePointer, so it can be called after the editor is gone. An empty file
// means the dialog was cancelled.
void TolmarautosamplerAudioProcessorEditor::handleSaveResult (
    juce::Component::SafePointer<TolmarautosamplerAudioProcessorEditor> editor, const juce::File& result)
{
    if (editor == nullptr || result == juce::File())
        return;
    editor->saveToFile (result);
}

void TolmarautosamplerAudioProcessorEditor::saveToFile (const juce::File& chosenFile)
{
    // The engine gets a folder and a base name, not a file: choosing Kick.wav passes its folder
    // and "Kick".
    const auto saved =
        engine.saveTakes (chosenFile.getParentDirectory(), chosenFile.getFileNameWithoutExtension());

    // A save that wrote nothing must not look like one that worked; success stays silent.
    reportSaveOutcome (saved.ok, saved.message);

    refreshStatus();
    repaint();
}

void TolmarautosamplerAudioProcessorEditor::openSettingsPanel()
{
    // Only one panel exists at a time; pressing SETTINGS again brings it forward with its state
    // intact.
    if (settingsPanel != nullptr)
    {
        settingsPanel->toFront (true);
        return;
    }

    const auto& createPanel = settingsPanelFactory();
    if (!createPanel)
        return;

    // The panel replaces the about card at once, without a fade.
    if (aboutOpen)
    {
        aboutOpen = false;
        aboutOverlay.repaint();
    }
    aboutOpacity = 0.0f;
    aboutOverlay.setVisible (false);

    juce::Component::SafePointer<TolmarautosamplerAudioProcessorEditor> safeThis (this);
    auto panel = createPanel (
        [safeThis]
        {
            if (safeThis == nullptr)
                return;
            // Deleted only after the OK or Cancel click has been handled completely.
            juce::MessageManager::callAsync (
                [safeThis]
                {
                    // Checked again because the editor can be deleted between posting this call
                    // and running it.
                    if (safeThis == nullptr)
                        return;
                    // Besides deleting the panel, this makes the pointer null again, which lets
                    // SETTINGS open a new one.
                    safeThis->settingsPanel.reset();
                    safeThis->repaint();
                });
        });
    if (panel == nullptr)
        return;

    settingsPanel = std::move (panel);
    addAndMakeVisible (*settingsPanel);
    settingsPanel->setBounds (0, 0, getWidth(), getHeight());
    settingsPanel->toFront (true);
    repaint();
}
