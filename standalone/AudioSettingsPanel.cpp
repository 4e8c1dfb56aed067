/*
 * Builds the standalone program's audio settings panel and hands it out as a plain component
 * through the factory function at the end. The device manager is the source of truth: the boxes
 * are filled from its setup and device, and a user's choice is turned into a changed copy of that
 * setup, applied, and read back into all the boxes. Changes the device manager announces by itself
 * take the same refresh path. The isUpdating flag keeps a refresh from being taken for a user's
 * choice. The device manager and the mute value belong to the holder, so the holder must outlive
 * the panel.
 */
#include "AudioSettingsPanel.h"

#include "SettingsPanelLookAndFeel.h"

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace
{
using namespace SettingsPanelStyle;

//==============================================================================
constexpr int noneItemId = -1;           // "<< none >>" in the device boxes
// IDs from 1000 up let the change handler tell a real channel from 0, which ComboBox reports when
// it shows text that is no item, such as "Multiple channels".
constexpr int firstChannelItemId = 1000; // input channel i has ID 1000 + i

// The standalone program's own audio settings: output and input device, input channel, sample rate
// and buffer size of the holder's device manager, plus the holder's feedback-loop muting. Every choice
// applies at once; OK stores the result, Cancel goes back to what ran when the panel opened.
class MinimalAudioSettingsComponent final : public juce::Component, private juce::ChangeListener
{
public:
    // The initialisers depend on member order: the setup and mute value are copied while nothing
    // has been changed yet, and both copies need the references declared before them.
    MinimalAudioSettingsComponent (juce::StandalonePluginHolder& holderToUse,
                                   std::function<void()> onCloseToUse)
        : holder (holderToUse)
        , deviceManager (holderToUse.deviceManager)
        , setupAtOpen (deviceManager.getAudioDeviceSetup())
        , muteInputAtOpen ((bool)holder.getMuteInputValue().getValue())
        , onClose (std::move (onCloseToUse))
    {
        // Not opaque, because the bands above and below are left unpainted and whatever lies
        // behind must be drawn there.
        setOpaque (false);
        // The panel takes clicks over its whole area, the unpainted bands included, so controls
        // that show through beneath it do not react.
        setInterceptsMouseClicks (true, true);
        // The child controls inherit this look from the panel.
        setLookAndFeel (&lookAndFeel);

        for (auto* label : rowLabels())
            styleLabel (*label);
        styleButton (okButton);
        styleButton (cancelButton);
        for (auto* box : comboBoxes())
            styleComboBox (*box);

        // The toggle shares the holder's own value, so a click mutes or unmutes at once without a
        // handler, and the toggle follows when Cancel writes the old value back.
        muteInputToggle.getToggleStateValue().referTo (holder.getMuteInputValue());
        muteInputToggle.setColour (juce::ToggleButton::textColourId, textCream.withAlpha (0.94f));
        muteInputToggle.setColour (juce::ToggleButton::tickColourId, accentSand);
        muteInputToggle.setColour (juce::ToggleButton::tickDisabledColourId, accentSand.withAlpha (0.34f));

        addAndMakeVisible (feedbackLabel);
        addAndMakeVisible (muteInputToggle);
        addAndMakeVisible (outputLabel);
        addAndMakeVisible (outputDeviceBox);
        addAndMakeVisible (inputLabel);
        addAndMakeVisible (inputDeviceBox);
        addAndMakeVisible (inputChannelLabel);
        addAndMakeVisible (inputChannelBox);
        addAndMakeVisible (sampleRateLabel);
        addAndMakeVisible (sampleRateBox);
        addAndMakeVisible (bufferSizeLabel);
        addAndMakeVisible (bufferSizeBox);
        addAndMakeVisible (okButton);
        addAndMakeVisible (cancelButton);

        outputDeviceBox.onChange = [this] { changeDevice (false); };
        inputDeviceBox.onChange = [this] { changeDevice (true); };
        inputChannelBox.onChange = [this] { inputChannelChanged(); };
        sampleRateBox.onChange = [this] { sampleRateChanged(); };
        bufferSizeBox.onChange = [this] { bufferSizeChanged(); };
        okButton.onClick = [this] { confirm(); };
        cancelButton.onClick = [this] { revertAndSave(); };

        // Later changes arrive through the listener; the call after it fills the boxes for the
        // first time.
        deviceManager.addChangeListener (this);
        refreshControls();
    }

    ~MinimalAudioSettingsComponent() override
    {
        // The look is a member, so the panel lets go of it before the members are destroyed.
        setLookAndFeel (nullptr);
        // Without this the device manager would keep calling a panel that is gone.
        deviceManager.removeChangeListener (this);
    }

    // Cuts the card up from the outside in: title from the top, buttons from the bottom, then six
    // rows in between. That takes 14 + 4 + 20 + 8 + 6 * (18 + 3) = 172 pixels; with the bands and
    // margins of 123 the panel needs a height of about 295. In less, removeFromTop hands out what
    // is left and the last rows shrink, down to nothing.
    void resized() override
    {
        auto card = getCardArea();

        card.removeFromTop (14); // title row
        card.removeFromTop (4);

        auto buttonRow = card.removeFromBottom (20);
        card.removeFromBottom (8);
        // Filled from the right, so Cancel sits at the edge and OK to its left.
        cancelButton.setBounds (buttonRow.removeFromRight (72));
        buttonRow.removeFromRight (8);
        okButton.setBounds (buttonRow.removeFromRight (58));

        const std::pair<juce::Component*, juce::Component*> rows[] = {
            {&feedbackLabel, &muteInputToggle}, {&outputLabel, &outputDeviceBox},
            {&inputLabel, &inputDeviceBox},     {&inputChannelLabel, &inputChannelBox},
            {&sampleRateLabel, &sampleRateBox}, {&bufferSizeLabel, &bufferSizeBox},
        };

        for (auto [label, control] : rows)
        {
            auto row = card.removeFromTop (18);
            // Labels take a fixed 122 pixels and the control gets all the remaining width, so only
            // the boxes grow with the panel.
            label->setBounds (row.removeFromLeft (122));
            row.removeFromLeft (9);
            control->setBounds (row);
            card.removeFromTop (3);
        }
    }

    void paint (juce::Graphics& g) override
    {
        const auto [topBand, bottomBand] = getBands();
        const auto width = getWidth();
        const auto middleHeight = getHeight() - topBand - bottomBand;

        // The editor's header and bottom strips stay visible above and below the panel.
        g.setColour (panelBlack.withAlpha (0.72f));
        g.fillRect (0, topBand, width, middleHeight);

        // The frame stands 7 pixels inside the middle area, while the card with the controls
        // starts 44 pixels in and 12 down. The limits at 0 keep the size from going negative in a
        // very small window.
        const juce::Rectangle<float> frame (7.0f, (float)topBand + 7.0f, (float)juce::jmax (width - 14, 0),
                                            (float)juce::jmax (middleHeight - 14, 0));
        g.setColour (cardTint.withAlpha (0.12f));
        g.fillRoundedRectangle (frame, 8.0f);
        g.setColour (accentSand);
        g.drawRoundedRectangle (frame, 8.0f, 1.0f);

        const auto card = getCardArea();
        g.setColour (accentSand.withAlpha (0.94f));
        g.setFont (boldFont (11.5f));
        g.drawFittedText ("SETTINGS", card.withHeight (juce::jmin (card.getHeight(), 16)),
                          juce::Justification::centred, 1, 0.76f);

        // The line runs through the 8 pixel gap that resized leaves above the buttons, so it
        // follows the OK button's position.
        const auto separatorY = (float)(okButton.getY() - 7);
        g.setColour (accentSand.withAlpha (0.2f));
        g.drawLine ((float)card.getX(), separatorY, (float)card.getRight(), separatorY, 1.0f);
    }

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override { refreshControls(); }

    // The editor's header strip above and its bottom strip below, which the panel leaves unpainted.
    std::pair<int, int> getBands() const
    {
        // The top band is served first and the bottom one gets what remains, so the two never
        // exceed the height: 300 gives 69 and 30, 80 gives 69 and 11, 50 gives 50 and 0.
        const auto topBand = juce::jmin (getHeight(), 69);
        return {topBand, juce::jmin (getHeight() - topBand, 30)};
    }

    // Shared by resized and paint, so that the title and the separator line up with the controls.
    juce::Rectangle<int> getCardArea() const
    {
        const auto [topBand, bottomBand] = getBands();
        return {44, topBand + 12, juce::jmax (getWidth() - 88, 0),
                juce::jmax (getHeight() - topBand - bottomBand - 24, 0)};
    }

    //==============================================================================
    juce::AudioIODeviceType* currentDeviceType()
    {
        // Returns the type in use, or chooses the first available one when none is set; null means
        // that there is no type to offer, and callers must check for it.
        auto* type = deviceManager.getCurrentDeviceTypeObject();

        if (type == nullptr)
        {
            auto& types = deviceManager.getAvailableDeviceTypes(); // scans when nothing was scanned yet
            if (types.isEmpty())
                return nullptr;

            deviceManager.setCurrentAudioDeviceType (types.getFirst()->getTypeName(), true);
            type = deviceManager.getCurrentDeviceTypeObject();
            if (type == nullptr)
                return nullptr;
        }

        // Devices come and go (a JACK server stops, a card is plugged in); list what is there now.
        type->scanForDevices();
        return type;
    }

    // Rebuilds every box from the device manager's present state. It runs at opening, after each
    // applied choice and on each change message, so it must not apply anything a box shows.
    void refreshControls()
    {
        // Set for the whole refresh and put back on leaving, so that the change handlers return
        // early if a box reports a change meanwhile.
        const juce::ScopedValueSetter<bool> updating (isUpdating, true);

        auto* type = currentDeviceType();
        fillDeviceBox (outputDeviceBox, type, false);
        fillDeviceBox (inputDeviceBox, type, true);

        // Read only after currentDeviceType, which may have switched the device type and with it
        // the setup.
        const auto setup = deviceManager.getAudioDeviceSetup();
        auto* device = deviceManager.getCurrentAudioDevice();

        fillInputChannelBox (setup, device);
        fillSampleRateBox (device);
        fillBufferSizeBox (device);
    }

    void fillDeviceBox (juce::ComboBox& box, juce::AudioIODeviceType* type, bool isInput)
    {
        box.clear (juce::dontSendNotification);

        if (type == nullptr)
        {
            box.setEnabled (false);
            return;
        }

        // With one device list for both directions the output box decides for both, so the input
        // box is disabled. A box is also disabled when the plug-in has no channels in its
        // direction.
        box.setEnabled (isInput ? (type->hasSeparateInputsAndOutputs() && holder.getNumInputChannels() > 0)
                                : holder.getNumOutputChannels() > 0);

        // Item IDs are the list index plus one, since ComboBox keeps 0 for "nothing selected".
        // Empty names are skipped without renumbering, so the third name has ID 3 even if the
        // second is empty.
        const auto names = type->getDeviceNames (isInput);
        for (int i = 0; i < names.size(); ++i)
            if (names[i].isNotEmpty())
                box.addItem (names[i], i + 1);

        box.addItem ("<< none >>", noneItemId);

        const auto setup = deviceManager.getAudioDeviceSetup();
        const auto index = names.indexOf (isInput ? setup.inputDeviceName : setup.outputDeviceName);
        // A device that is not in the list, or no device at all, shows as "<< none >>".
        box.setSelectedId (index >= 0 ? index + 1 : noneItemId, juce::dontSendNotification);
    }

    // Offers the open device's input channels one by one. Without a device, an input name, a
    // processor or plug-in inputs the box is disabled and says why in its text.
    void fillInputChannelBox (const juce::AudioDeviceManager::AudioDeviceSetup& setup,
                              juce::AudioIODevice* device)
    {
        inputChannelBox.clear (juce::dontSendNotification);

        if (device == nullptr || setup.inputDeviceName.isEmpty() || holder.processor == nullptr ||
            holder.getNumInputChannels() <= 0)
        {
            inputChannelBox.setEnabled (false);
            inputChannelBox.setText ("No input", juce::dontSendNotification);
            return;
        }

        const auto channelNames = device->getInputChannelNames();
        if (channelNames.isEmpty())
        {
            inputChannelBox.setEnabled (false);
            inputChannelBox.setText ("No channels", juce::dontSendNotification);
            return;
        }

        inputChannelBox.setEnabled (true);
        for (int i = 0; i < channelNames.size(); ++i)
        {
            auto name = channelNames[i].trim();
            // Drivers may leave a channel unnamed; it then appears as "2: Input 2", counted from 1
            // like the others.
            if (name.isEmpty())
                name = "Input " + juce::String (i + 1);
            inputChannelBox.addItem (juce::String (i + 1) + ": " + name, firstChannelItemId + i);
        }

        // The setup's bits can hold no channel or several, which the box cannot show as one item.
        // Such a state appears as text only and leaves the selected ID at 0, so it is shown
        // without being changed.
        const auto& active = setup.inputChannels;
        const auto activeCount = active.countNumberOfSetBits();
        // This is -1 when no bit is set, which is why the count is tested first.
        const auto onlyActive = active.findNextSetBit (0);

        if (activeCount == 1 && onlyActive < channelNames.size())
            inputChannelBox.setSelectedId (firstChannelItemId + onlyActive, juce::dontSendNotification);
        else
            inputChannelBox.setText (activeCount == 0 ? "No active channel" : "Multiple channels",
                                     juce::dontSendNotification);
    }

    void fillSampleRateBox (juce::AudioIODevice* device)
    {
        sampleRateBox.clear (juce::dontSendNotification);

        if (device == nullptr)
        {
            sampleRateBox.setEnabled (false);
            return;
        }

        for (auto rate : device->getAvailableSampleRates())
        {
            // The rate in whole hertz doubles as the item ID, so 44100 Hz has ID 44100 and the
            // handler needs no lookup. A rate that rounds to 0 is left out because 0 is not a
            // valid item ID.
            const auto hz = juce::roundToInt (rate);
            if (hz != 0)
                sampleRateBox.addItem (juce::String (hz) + " Hz", hz);
        }

        // Setting the text selects the item with the same text, and still shows the running rate
        // when the device does not list it.
        sampleRateBox.setText (juce::String (juce::roundToInt (device->getCurrentSampleRate())) + " Hz",
                               juce::dontSendNotification);
        sampleRateBox.setEnabled (true);
    }

    void fillBufferSizeBox (juce::AudioIODevice* device)
    {
        bufferSizeBox.clear (juce::dontSendNotification);

        if (device == nullptr)
        {
            bufferSizeBox.setEnabled (false);
            return;
        }

        auto rate = device->getCurrentSampleRate();
        // Only the milliseconds in the labels depend on this rate; the fallback avoids dividing by
        // zero. At 48000 Hz a buffer of 512 reads "512 samples (10.7 ms)".
        if (rate == 0.0)
            rate = 48000.0;

        for (auto size : device->getAvailableBufferSizes())
            if (size != 0)
                bufferSizeBox.addItem (juce::String (size) + " samples (" +
                                           juce::String ((double)size * 1000.0 / rate, 1) + " ms)",
                                       size);

        // The size itself is the item ID, as with the sample rates.
        bufferSizeBox.setSelectedId (device->getCurrentBufferSizeSamples(), juce::dontSendNotification);
        bufferSizeBox.setEnabled (true);
    }

    //==============================================================================
    void changeDevice (bool isInput)
    {
        if (isUpdating)
            return;

        // The type is needed to know whether inputs and outputs are chosen together.
        auto* type = currentDeviceType();
        if (type == nullptr)
            return;

        auto setup = deviceManager.getAudioDeviceSetup();
        auto& box = isInput ? inputDeviceBox : outputDeviceBox;
        // An empty name tells the device manager to open no device in that direction.
        const auto name = box.getSelectedId() == noneItemId ? juce::String() : box.getText();

        if (isInput)
        {
            setup.inputDeviceName = name;
            // The channel bits in the copied setup belong to the previous device, so the new one
            // starts with its default channels.
            setup.useDefaultInputChannels = true;
        }
        else
        {
            setup.outputDeviceName = name;
            setup.useDefaultOutputChannels = true;

            // A type with one device list for both directions opens inputs and outputs together.
            if (!type->hasSeparateInputsAndOutputs())
                setup.inputDeviceName = name;
        }

        applySetup (setup);
    }

    void inputChannelChanged()
    {
        const auto id = inputChannelBox.getSelectedId();
        // An ID below 1000 means that the box shows only a text, not a channel.
        if (isUpdating || id < firstChannelItemId)
            return;

        auto setup = deviceManager.getAudioDeviceSetup();
        // Clearing first leaves exactly one channel active: ID 1002 sets bit 2 alone, the item
        // numbered 3.
        setup.inputChannels.clear();
        setup.inputChannels.setBit (id - firstChannelItemId);
        // With the default flag left on, the device manager would use its default channels instead
        // of the bit set here.
        setup.useDefaultInputChannels = false;
        applySetup (setup);
    }

    void sampleRateChanged()
    {
        const auto id = sampleRateBox.getSelectedId();
        if (isUpdating || id <= 0)
            return;

        auto setup = deviceManager.getAudioDeviceSetup();
        setup.sampleRate = id;
        applySetup (setup);
    }

    void bufferSizeChanged()
    {
        const auto id = bufferSizeBox.getSelectedId();
        if (isUpdating || id <= 0)
            return;

        auto setup = deviceManager.getAudioDeviceSetup();
        setup.bufferSize = id;
        applySetup (setup);
    }

    void applySetup (const juce::AudioDeviceManager::AudioDeviceSetup& setup)
    {
        // The second argument marks the setup as the user's own choice, which the device manager
        // then keeps in the state it saves.
        showErrorIfAny (deviceManager.setAudioDeviceSetup (setup, true));

        // Whatever happened, show what the device manager runs now.
        refreshControls();
    }

    static void showErrorIfAny (const juce::String& error)
    {
        // The device manager returns an empty string on success. The message box is asynchronous
        // and uses nothing of the panel, so it can stay open after the panel has closed.
        if (error.isNotEmpty())
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Audio Settings",
                                                    error, "OK");
    }

    void confirm()
    {
        // Nothing is left to apply here, since each choice already runs; only the stored state is
        // behind.
        holder.saveAudioDeviceState();
        if (onClose)
            onClose();
    }

    void revertAndSave()
    {
        // Written through the shared value, so the holder and the toggle both return to the old
        // state.
        holder.getMuteInputValue().setValue (muteInputAtOpen);
        // Applied as a whole, with device names, channels, rate and buffer size, however many
        // choices were made in between. An error is shown but does not keep the panel open.
        showErrorIfAny (deviceManager.setAudioDeviceSetup (setupAtOpen, true));

        // Store what the device manager reached, even when the old setup could not be restored.
        holder.saveAudioDeviceState();
        if (onClose)
            onClose();
    }

    //==============================================================================
    static void styleLabel (juce::Label& label)
    {
        label.setJustificationType (juce::Justification::centredRight);
        label.setColour (juce::Label::textColourId, textCream.withAlpha (0.94f));
        label.setFont (boldFont (11.5f));
    }

    static void styleButton (juce::TextButton& button)
    {
        button.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
        button.setColour (juce::TextButton::buttonOnColourId, juce::Colours::transparentBlack);
        button.setColour (juce::TextButton::textColourOffId, accentSand);
        button.setColour (juce::TextButton::textColourOnId, accentSand);
    }

    static void styleComboBox (juce::ComboBox& box)
    {
        box.setColour (juce::ComboBox::backgroundColourId, panelBlack.withAlpha (0.58f));
        box.setColour (juce::ComboBox::outlineColourId, accentSand.withAlpha (0.76f));
        box.setColour (juce::ComboBox::textColourId, textCream);
        box.setColour (juce::ComboBox::arrowColourId, accentSand);
    }

    // Used for styling only. A new row must also be made visible in the constructor and entered in
    // the table in resized.
    std::array<juce::Label*, 6> rowLabels()
    {
        return {&feedbackLabel,     &outputLabel,     &inputLabel,
                &inputChannelLabel, &sampleRateLabel, &bufferSizeLabel};
    }

    std::array<juce::ComboBox*, 5> comboBoxes()
    {
        return {&outputDeviceBox, &inputDeviceBox, &inputChannelBox, &sampleRateBox, &bufferSizeBox};
    }

    //==============================================================================
    MinimalAudioSettingsLookAndFeel lookAndFeel;
    juce::StandalonePluginHolder& holder;
    juce::AudioDeviceManager& deviceManager;
    // The state Cancel returns to; it is not updated while the panel is open.
    juce::AudioDeviceManager::AudioDeviceSetup setupAtOpen;
    bool muteInputAtOpen;
    // Called by OK and Cancel as their last step, after the state is stored; it may be empty.
    std::function<void()> onClose;

    juce::Label feedbackLabel{{}, "Feedback Loop:"};
    juce::ToggleButton muteInputToggle{"Mute audio input"};
    juce::Label outputLabel{{}, "Output:"};
    juce::ComboBox outputDeviceBox;
    juce::Label inputLabel{{}, "Input:"};
    juce::ComboBox inputDeviceBox;
    juce::Label inputChannelLabel{{}, "Input channel:"};
    juce::ComboBox inputChannelBox;
    juce::Label sampleRateLabel{{}, "Sample rate:"};
    juce::ComboBox sampleRateBox;
    juce::Label bufferSizeLabel{{}, "Buffer size:"};
    juce::ComboBox bufferSizeBox;
    juce::TextButton okButton{"OK"};
    juce::TextButton cancelButton{"Cancel"};

    // True only while refreshControls fills the boxes.
    bool isUpdating = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MinimalAudioSettingsComponent)
};
} // namespace

// The caller owns the panel and has to give it its bounds; the panel does not remove itself but
// asks for that through onClose.
std::unique_ptr<juce::Component> createMinimalAudioSettingsPanel (juce::StandalonePluginHolder& holder,
                                                                  std::function<void()> onClose)
{
    return std::make_unique<MinimalAudioSettingsComponent> (holder, std::move (onClose));
}
