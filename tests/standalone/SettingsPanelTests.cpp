// The audio settings panel against a real StandalonePluginHolder whose device manager runs a fake
// device type (FakeAudioDevices.h): what the rows list, what choosing an item applies, and what OK
// and Cancel leave behind.
#include "AudioSettingsPanel.h"
#include "FakeAudioDevices.h"
#include "editor/GoldenFile.h"

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// One row entry of a combo box. Comparing vectors of these checks the order, the wording and the
// ids at once.
struct Item
{
    juce::String text;
    int id;
    bool operator== (const Item& other) const { return text == other.text && id == other.id; }
};

// GoogleTest prints items through this operator when a comparison fails.
std::ostream& operator<< (std::ostream& os, const Item& item)
{
    return os << "(" << item.text << ", " << item.id << ")";
}

std::vector<Item> itemsOf (const juce::ComboBox& box)
{
    std::vector<Item> items;
    for (int i = 0; i < box.getNumItems(); ++i)
        items.push_back ({box.getItemText (i), box.getItemId (i)});
    return items;
}

// Each test gets its own holder, device manager and property set, with a fake device already
// running. The panel is not opened by SetUp, because some tests must change the device first; they
// call openPanel() when they are ready.
class SettingsPanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // No JACK server may be started, and none is wanted: the panel works on the fake type.
        setenv ("JACK_NO_START_SERVER", "1", 1);
        // The false leaves ownership of the property set with the fixture, so tests can read what
        // was stored in it.
        holder = std::make_unique<juce::StandalonePluginHolder> (&settings, false);
        holder->deviceManager.addAudioDeviceType (
            std::make_unique<FakeAudioDeviceType> (deviceSetup, separate()));
        // Switching to the fake type also opens its default devices, which is why a current device
        // can be demanded on the next line.
        holder->deviceManager.setCurrentAudioDeviceType ("Fake", true);
        ASSERT_NE (holder->deviceManager.getCurrentAudioDevice(), nullptr);
        // A known unmuted start makes both a tick of the toggle and its undoing by Cancel visible.
        holder->getMuteInputValue() = false;
    }

    void TearDown() override
    {
        // The panel works on the holder it was given by reference, so it has to go first.
        panel = nullptr;
        holder = nullptr;
    }

    // SetUp asks this after construction is complete, so a derived fixture's answer is the one
    // used.
    virtual bool separate() const { return true; }

    // Finds the controls by type and child order, since the panel is only known here as a plain
    // Component. A text button not labelled OK is taken for Cancel. The boxes are appended to the
    // vector, so call this once per test.
    void openPanel()
    {
        panel = createMinimalAudioSettingsPanel (*holder, [this] { ++closes; });
        panel->setSize (700, 304);
        for (auto* child : panel->getChildren())
        {
            if (auto* box = dynamic_cast<juce::ComboBox*> (child))
                boxes.push_back (box);
            else if (auto* toggle = dynamic_cast<juce::ToggleButton*> (child))
                muteToggle = toggle;
            else if (auto* button = dynamic_cast<juce::TextButton*> (child))
                (button->getButtonText() == "OK" ? okButton : cancelButton) = button;
        }
        ASSERT_EQ (boxes.size(), 5u);
        ASSERT_NE (muteToggle, nullptr);
        ASSERT_NE (okButton, nullptr);
        ASSERT_NE (cancelButton, nullptr);
    }

    // The combo boxes are told apart by their position among the panel's children alone; adding or
    // reordering rows in the panel means changing these indices.
    juce::ComboBox& output() { return *boxes[0]; }
    juce::ComboBox& input() { return *boxes[1]; }
    juce::ComboBox& channel() { return *boxes[2]; }
    juce::ComboBox& rate() { return *boxes[3]; }
    juce::ComboBox& buffer() { return *boxes[4]; }
    juce::AudioDeviceManager::AudioDeviceSetup setup() { return holder->deviceManager.getAudioDeviceSetup(); }

    // Synchronous notification runs the panel's change handler before this returns, so the result
    // can be checked on the next line.
    static void choose (juce::ComboBox& box, int id) { box.setSelectedId (id, juce::sendNotificationSync); }

    FakeDeviceSetup deviceSetup;
    juce::PropertySet settings;
    std::unique_ptr<juce::StandalonePluginHolder> holder;
    std::unique_ptr<juce::Component> panel;
    // These and the pointers below belong to the panel and are valid only while it exists.
    std::vector<juce::ComboBox*> boxes;
    juce::ToggleButton* muteToggle = nullptr;
    juce::TextButton* okButton = nullptr;
    juce::TextButton* cancelButton = nullptr;
    int closes = 0;
};

// Runs the same set-up on a device type with a single list for inputs and outputs.
class SettingsPanelDuplexTest : public SettingsPanelTest
{
protected:
    bool separate() const override { return false; }
};
} // namespace

// Device ids count from 1 with -1 for none, channel ids are 1000 plus the channel index, and rates
// and buffer sizes are their own ids.
TEST_F (SettingsPanelTest, RowsListTheRunningDeviceWithTheirItemIds)
{
    openPanel();

    EXPECT_EQ (itemsOf (output()), (std::vector<Item>{{"Out A", 1}, {"Out B", 2}, {"<< none >>", -1}}));
    EXPECT_EQ (output().getSelectedId(), 1);
    EXPECT_EQ (itemsOf (input()), (std::vector<Item>{{"In A", 1}, {"In B", 2}, {"<< none >>", -1}}));
    EXPECT_EQ (input().getSelectedId(), 1);

    // Blank channel names are numbered; the processor's two default inputs are both active.
    EXPECT_EQ (itemsOf (channel()),
               (std::vector<Item>{{"1: Input 1", 1000}, {"2: Left", 1001}, {"3: Input 3", 1002}}));
    // Two active channels match no single item, so nothing is selected and the box shows a text of
    // its own.
    EXPECT_EQ (channel().getSelectedId(), 0);
    EXPECT_EQ (channel().getText(), "Multiple channels");

    EXPECT_EQ (itemsOf (rate()), (std::vector<Item>{{"44100 Hz", 44100}, {"48000 Hz", 48000}}));
    EXPECT_EQ (rate().getSelectedId(), 48000);
    // Milliseconds are samples divided by the running rate: 128 / 48000 is 2.67 ms, shown as 2.7.
    EXPECT_EQ (itemsOf (buffer()), (std::vector<Item>{{"128 samples (2.7 ms)", 128},
                                                      {"256 samples (5.3 ms)", 256},
                                                      {"512 samples (10.7 ms)", 512}}));
    EXPECT_EQ (buffer().getSelectedId(), 256);
    EXPECT_FALSE (muteToggle->getToggleState());
}

TEST_F (SettingsPanelTest, ChoicesApplyAtOnceAndTheRowsFollow)
{
    openPanel();

    choose (channel(), 1002);
    // Id 1002 stands for channel index 2, so only bit 2 of the mask is set. The default flag must
    // be off as well, or the manager would choose the channels itself.
    EXPECT_EQ (setup().inputChannels.toInteger(), 0b100);
    EXPECT_FALSE (setup().useDefaultInputChannels);
    EXPECT_EQ (channel().getSelectedId(), 1002);

    choose (rate(), 44100);
    EXPECT_EQ (holder->deviceManager.getCurrentAudioDevice()->getCurrentSampleRate(), 44100.0);
    // 256 / 44100 is 5.8 ms, where the same item read 5.3 ms at 48000 Hz. The item's text has to
    // be rebuilt although its id stays the same.
    EXPECT_EQ (buffer().getItemText (1), "256 samples (5.8 ms)"); // milliseconds at the new rate

    choose (buffer(), 512);
    EXPECT_EQ (holder->deviceManager.getCurrentAudioDevice()->getCurrentBufferSizeSamples(), 512);

    choose (input(), 2);
    EXPECT_EQ (setup().inputDeviceName, "In B");
    EXPECT_EQ (setup().outputDeviceName, "Out A");

    // Turning the input off leaves no input channel to choose.
    choose (input(), -1);
    EXPECT_EQ (setup().inputDeviceName, "");
    EXPECT_FALSE (channel().isEnabled());
    EXPECT_EQ (channel().getText(), "No input");
}

TEST_F (SettingsPanelTest, ChangesMadeElsewhereRefillTheRows)
{
    openPanel();
    auto changed = setup();
    changed.bufferSize = 128;
    changed.inputChannels.clear();
    // With the default flag left on, the manager would fill the cleared channel mask again.
    changed.useDefaultInputChannels = false;
    ASSERT_TRUE (holder->deviceManager.setAudioDeviceSetup (changed, true).isEmpty());
    // Change messages are asynchronous and no message loop runs during the test, so they have to
    // be delivered by hand.
    holder->deviceManager.dispatchPendingMessages(); // the change message the panel listens to

    EXPECT_EQ (buffer().getSelectedId(), 128);
    EXPECT_EQ (channel().getText(), "No active channel");
}

TEST_F (SettingsPanelTest, ADeviceReportingZeroHertzShowsMillisecondsAt48k)
{
    // The device really runs at 44100 Hz here, which makes the fallback visible: 512 samples would
    // be 11.6 ms at that rate but are 10.7 ms at 48000. The zero report is switched on only after
    // the set-up has been applied.
    deviceSetup.sampleRates = {44100.0};
    auto at44k = setup();
    at44k.sampleRate = 44100.0;
    ASSERT_TRUE (holder->deviceManager.setAudioDeviceSetup (at44k, true).isEmpty());
    deviceSetup.reportZeroRate = true;
    openPanel();

    EXPECT_EQ (buffer().getItemText (2), "512 samples (10.7 ms)");
    EXPECT_EQ (rate().getText(), "0 Hz");
}

TEST_F (SettingsPanelTest, OkKeepsTheChoicesAndStoresThem)
{
    openPanel();
    choose (buffer(), 512);
    muteToggle->setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE ((bool)holder->getMuteInputValue().getValue()); // the toggle drives the holder at once

    // Calling the handler directly avoids simulated mouse events. The close callback only counts,
    // so the panel still exists afterwards.
    okButton->onClick();

    EXPECT_EQ (closes, 1);
    EXPECT_EQ (holder->deviceManager.getCurrentAudioDevice()->getCurrentBufferSizeSamples(), 512);
    const auto stored = settings.getXmlValue ("audioSetup");
    ASSERT_NE (stored, nullptr);
    EXPECT_EQ (stored->getIntAttribute ("audioDeviceBufferSize"), 512);
    // The fallback is the opposite of the expected value, so a missing key fails the test too.
    EXPECT_TRUE (settings.getBoolValue ("shouldMuteInput", false));
}

TEST_F (SettingsPanelTest, CancelRestoresWhatRanWhenThePanelOpenedAndStoresIt)
{
    openPanel();
    // Taken before the choices below, each of which moves away from the starting state, so Cancel
    // has something to undo in every one.
    const auto before = setup();
    choose (buffer(), 128);
    choose (rate(), 44100);
    choose (output(), 2);
    muteToggle->setToggleState (true, juce::sendNotificationSync);

    cancelButton->onClick();

    EXPECT_EQ (closes, 1);
    EXPECT_FALSE ((bool)holder->getMuteInputValue().getValue());
    EXPECT_EQ (setup().outputDeviceName, before.outputDeviceName);
    // The running device is asked rather than the stored set-up, to show that it was really
    // reopened with the old values.
    EXPECT_EQ (holder->deviceManager.getCurrentAudioDevice()->getCurrentBufferSizeSamples(), 256);
    EXPECT_EQ (holder->deviceManager.getCurrentAudioDevice()->getCurrentSampleRate(), 48000.0);
    const auto stored = settings.getXmlValue ("audioSetup");
    ASSERT_NE (stored, nullptr);
    EXPECT_EQ (stored->getStringAttribute ("audioOutputDeviceName"), "Out A");
    EXPECT_FALSE (settings.getBoolValue ("shouldMuteInput", true));
}

TEST_F (SettingsPanelTest, LayoutAtTheEditorSize)
{
    openPanel();
    // The buttons end where the rows end: 584 + 72 and 175 + 481 are both 656. OK ends at 576, 8
    // pixels before Cancel.
    EXPECT_EQ (okButton->getBounds(), juce::Rectangle<int> (518, 242, 58, 20));
    EXPECT_EQ (cancelButton->getBounds(), juce::Rectangle<int> (584, 242, 72, 20));
    // Rows are 21 pixels apart, continuing from the mute toggle at 99.
    const int rowTops[] = {120, 141, 162, 183, 204};
    for (size_t i = 0; i < boxes.size(); ++i)
        EXPECT_EQ (boxes[i]->getBounds(), juce::Rectangle<int> (175, rowTops[i], 481, 18)) << i;
    EXPECT_EQ (muteToggle->getBounds(), juce::Rectangle<int> (175, 99, 481, 18));

    // A panel too small for its rows gives nothing a negative size.
    panel->setSize (60, 40);
    for (auto* child : panel->getChildren())
        EXPECT_TRUE (child->getWidth() >= 0 && child->getHeight() >= 0);
}

TEST_F (SettingsPanelDuplexTest, OneDeviceListServesBothDirections)
{
    openPanel();
    EXPECT_FALSE (input().isEnabled()); // a duplex type has no input list of its own
    EXPECT_EQ (itemsOf (output()), (std::vector<Item>{{"Duplex A", 1}, {"Duplex B", 2}, {"<< none >>", -1}}));

    choose (output(), 2);
    // One choice names the device for both directions, and choosing none clears both, which leaves
    // no device to offer rates or buffer sizes.
    EXPECT_EQ (setup().outputDeviceName, "Duplex B");
    EXPECT_EQ (setup().inputDeviceName, "Duplex B");

    choose (output(), -1);
    EXPECT_EQ (setup().outputDeviceName, "");
    EXPECT_EQ (setup().inputDeviceName, "");
    EXPECT_EQ (holder->deviceManager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (channel().getText(), "No input");
    EXPECT_FALSE (rate().isEnabled());
    EXPECT_FALSE (buffer().isEnabled());
}

// The open panel as it lies over the editor, with a disabled row (no input device leaves no input
// channel to choose), the mute box ticked and OK disabled. Regenerate after an intended change with
// VANTREEL_REGENERATE_GOLDEN=1 VantreelStandaloneTests.
TEST_F (SettingsPanelTest, OpenPanelOverTheEditorLooksAsReviewed)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (holder->processor->createEditor());
    ASSERT_NE (editor, nullptr); // its constructor also installs the editor's fonts
    openPanel();
    editor->addAndMakeVisible (*panel);
    panel->setBounds (editor->getLocalBounds());

    choose (input(), -1);
    ASSERT_FALSE (channel().isEnabled());
    muteToggle->setToggleState (true, juce::sendNotificationSync);
    okButton->setEnabled (false);

    // The software image type keeps the rendering independent of the platform's native graphics,
    // which a pixel comparison needs.
    juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true,
                       juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        editor->paintEntireComponent (g, true);
    }
    // The golden's tolerance would let a few faint pixels pass: the disabled row's arrow must be
    // clearly fainter than an enabled row's.
    const auto arrowBrightness = [&image] (const juce::ComboBox& box)
    {
        // Box bounds are relative to the panel, which fills the editor from its origin, so they
        // serve as image coordinates too. A row ending at x 656 is searched from 632 to 642, over
        // 8 lines around its centre.
        const auto b = box.getBounds();
        // The brightest pixel is compared rather than an average, which the background around a
        // thin arrow would dominate.
        float brightest = 0.0f;
        for (int y = b.getCentreY() - 3; y <= b.getCentreY() + 4; ++y)
            for (int x = b.getRight() - 24; x <= b.getRight() - 14; ++x)
                brightest = std::max (brightest, image.getPixelAt (x, y).getBrightness());
        return brightest;
    };
    EXPECT_LT (arrowBrightness (channel()), 0.5f * arrowBrightness (rate()));

    panel = nullptr; // before the editor it lies in
    expectMatchesGolden (image, "settings-panel-open");
}
