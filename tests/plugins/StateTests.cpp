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
        ASSERT_NE (defaults->getIntAttribute (name), value) << name;
        changed->setAttribute (name, value);
    }

    const auto changedState = HostedPlugin::withSettings (initial, *changed);
    ASSERT_FALSE (changedState.isEmpty());
    first->setStateInformation (changedState.getData(), (int)changedState.getSize());
    const auto saved = stateOf (*first);
    const auto savedSettings = HostedPlugin::findSettings (saved);
    ASSERT_NE (savedSettings, nullptr);
    EXPECT_TRUE (savedSettings->isEquivalentTo (changed.get(), false)) << savedSettings->toString();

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
