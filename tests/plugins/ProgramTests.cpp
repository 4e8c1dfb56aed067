// The programs a host lists in its preset menu: each needs a name to show, or the menu has a blank entry.
#include "HostedPlugin.h"

#include <gtest/gtest.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <vector>

namespace
{
struct Program
{
    juce::String where;
    juce::String name;
};

juce::String fromString128 (const Steinberg::Vst::String128 text)
{
    return juce::String (
        juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)));
}

// VST3 hosts read the program lists from the plug-in's IUnitInfo, which JUCE's host asks the component for
// first, as here. JUCE's AudioPluginInstance shows a list only when the plug-in also has a program-change
// parameter, and a plug-in with one program has none, so its own view of a VST3 would hold no programs.
void addVst3ProgramLists (const juce::AudioPluginInstance& plugin, std::vector<Program>& programs)
{
    struct Visitor : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    } visitor;
    plugin.getExtensions (visitor);
    ASSERT_NE (visitor.component, nullptr);

    Steinberg::FUnknownPtr<Steinberg::Vst::IUnitInfo> unitInfo (visitor.component);
    if (unitInfo == nullptr)
        return;
    for (Steinberg::int32 list = 0; list < unitInfo->getProgramListCount(); ++list)
    {
        Steinberg::Vst::ProgramListInfo info{};
        ASSERT_EQ (unitInfo->getProgramListInfo (list, info), Steinberg::kResultOk)
            << "program list " << list;
        const auto listName = fromString128 (info.name);
        for (Steinberg::int32 index = 0; index < info.programCount; ++index)
        {
            Steinberg::Vst::String128 name{};
            EXPECT_EQ (unitInfo->getProgramName (info.id, index, name), Steinberg::kResultOk);
            programs.push_back (
                {"program " + juce::String (index) + " of list \"" + listName + "\"", fromString128 (name)});
        }
    }
}
} // namespace

TEST (HostedPrograms, EveryProgramHasANameToShow)
{
    auto plugin = HostedPlugin::create();
    ASSERT_NE (plugin, nullptr);

    // For LV2 these are the manifest's presets, for VST3 what a program-change parameter offers.
    std::vector<Program> programs;
    for (int i = 0; i < plugin->getNumPrograms(); ++i)
        programs.push_back ({"program " + juce::String (i), plugin->getProgramName (i)});
    if (HostedPlugin::formatName() == "VST3")
        addVst3ProgramLists (*plugin, programs);

    // The plug-in publishes one program; a host that found none would leave nothing here to check.
    ASSERT_FALSE (programs.empty()) << "the host finds no program";
    for (const auto& program : programs)
        EXPECT_TRUE (program.name.trim().isNotEmpty()) << program.where << " has no name";
}
