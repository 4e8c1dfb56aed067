// Settings saved by a host must come back in a new instance, the way a session reopens.
#include "HostedPlugin.h"

#include <gtest/gtest.h>

namespace
{
juce::MemoryBlock stateOf (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock block;
    plugin.getStateInformation (block);
    return block;
}
} // namespace

TEST (HostedState, ChangedSettingsSurviveIntoANewInstance)
{
    auto first = HostedPlugin::create();
    ASSERT_NE (first, nullptr);
    // The untouched state serves twice: as the source of the defaults and as the host wrapping
    // into which the changed settings are put.
    const auto initial = stateOf (*first);
    const auto defaults = HostedPlugin::findSettings (initial);
    ASSERT_NE (defaults, nullptr) << "no settings found in the host's state:\n"
                                  << initial.toString().substring (0, 600);

    // Every stored value moved away from its default, and within its range so none is clamped back.
    auto changed = std::make_unique<juce::XmlElement> (*defaults);
    for (const auto& [name, value] :
         {std::pair<const char*, int>{"columns", 3}, {"rows", 1}, {"retriggerMs", 230}})
    {
        ASSERT_TRUE (defaults->hasAttribute (name)) << name;
        // If a default ever became equal to the test value, a plug-in that ignored the state would
        // pass for that setting, so the test stops here instead.
        ASSERT_NE (defaults->getIntAttribute (name), value) << name;
        changed->setAttribute (name, value);
    }

    const auto changedState = HostedPlugin::withSettings (initial, *changed);
    ASSERT_FALSE (changedState.isEmpty());
    first->setStateInformation (changedState.getData(), (int)changedState.getSize());
    const auto saved = stateOf (*first);
    const auto savedSettings = HostedPlugin::findSettings (saved);
    ASSERT_NE (savedSettings, nullptr);
    // With false, the order of attributes counts too. Setting an attribute that exists keeps its
    // place, so the changed copy still has the order of the defaults.
    EXPECT_TRUE (savedSettings->isEquivalentTo (changed.get(), false)) << savedSettings->toString();

    // The first instance is gone before the second is made, as when a session is closed and
    // reopened. The second then gets the blob the first one saved, not the hand-made changedState.
    first.reset();
    auto second = HostedPlugin::create();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (saved.getData(), (int)saved.getSize());
    const auto restored = HostedPlugin::findSettings (stateOf (*second));
    ASSERT_NE (restored, nullptr);
    EXPECT_TRUE (restored->isEquivalentTo (changed.get(), false)) << restored->toString();
}

TEST (HostedState, TakesInTheStateSurviveIntoANewInstance)
{
    // The plug-in's block as it saves one holding a take (a short hit at 8 kHz).
    juce::MemoryBlock withTake;
    ASSERT_TRUE (juce::File (VANTREEL_PLUGIN_TEST_DATA_DIR)
                     .getChildFile ("state-with-one-take.bin")
                     .loadFileAsData (withTake));
    // The block saved back holds it unchanged; a wrapper may add its own data after it (JUCE's VST3
    // wrapper does, for the bypass state).
    auto holdsTheTake = [&] (const juce::MemoryBlock& hostState)
    {
        const auto block = HostedPlugin::pluginBlockIn (hostState);
        return block.getSize() >= withTake.getSize() &&
               std::memcmp (block.getData(), withTake.getData(), withTake.getSize()) == 0;
    };

    auto first = HostedPlugin::create();
    ASSERT_NE (first, nullptr);
    const auto hostState = HostedPlugin::withPluginBlock (stateOf (*first), withTake);
    ASSERT_FALSE (hostState.isEmpty());
    first->setStateInformation (hostState.getData(), (int)hostState.getSize());
    const auto saved = stateOf (*first);
    EXPECT_TRUE (holdsTheTake (saved)) << "saved " << HostedPlugin::pluginBlockIn (saved).getSize()
                                       << " bytes for the " << withTake.getSize() << " restored";

    first.reset();
    auto second = HostedPlugin::create();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (saved.getData(), (int)saved.getSize());
    EXPECT_TRUE (holdsTheTake (stateOf (*second)));
}

// The string an LV2 host keeps for JUCE's LV2 wrapper to decode: the LV2 run alone has this suite.
TEST (HostedLv2State, AnLv2StateStringTheWrapperCannotDecodeLeavesTheDefaults)
{
    ASSERT_EQ (HostedPlugin::formatName(), "LV2");
    auto first = HostedPlugin::create();
    ASSERT_NE (first, nullptr);
    const auto initial = stateOf (*first);
    const auto defaults = HostedPlugin::findSettings (initial);
    ASSERT_NE (defaults, nullptr);

    // Changed settings, which JUCE's decoder would read through every damage below but the negative
    // size (that one aborts the host).
    auto changed = std::make_unique<juce::XmlElement> (*defaults);
    changed->setAttribute ("columns", 3);
    changed->setAttribute ("retriggerMs", 230);
    const auto text =
        HostedPlugin::pluginBlockIn (HostedPlugin::withSettings (initial, *changed)).toBase64Encoding();
    const auto dot = text.indexOfChar ('.');
    const auto middle = dot + 1 + (text.length() - dot) / 2;
    const auto characters = text.substring (dot + 1);

    auto restoredSettings = [&] (const juce::String& stateString)
    {
        auto plugin = HostedPlugin::create();
        const auto hostState = HostedPlugin::withLv2StateString (initial, stateString);
        if (plugin == nullptr || hostState.isEmpty())
            return std::unique_ptr<juce::XmlElement>();
        plugin->setStateInformation (hostState.getData(), (int)hostState.getSize());
        return HostedPlugin::findSettings (stateOf (*plugin));
    };
    // Undamaged, the string loads, so that each refusal below is the damage's.
    const auto undamaged = restoredSettings (text);
    ASSERT_NE (undamaged, nullptr);
    ASSERT_TRUE (undamaged->isEquivalentTo (changed.get(), false)) << undamaged->toString();

    const struct
    {
        const char* damage;
        juce::String stateString;
    } cases[] = {
        {"a negative size", "-75." + characters},
        {"a size far beyond its characters", "100000." + characters},
        {"a space among the characters", text.substring (0, middle) + " " + text.substring (middle)},
        {"a character outside ASCII",
         text.substring (0, middle) + juce::String::fromUTF8 ("\xc3\xa9") + text.substring (middle)},
    };
    for (const auto& c : cases)
    {
        const auto restored = restoredSettings (c.stateString);
        ASSERT_NE (restored, nullptr) << c.damage;
        EXPECT_TRUE (restored->isEquivalentTo (defaults.get(), false))
            << c.damage << ": " << restored->toString();
    }
}
