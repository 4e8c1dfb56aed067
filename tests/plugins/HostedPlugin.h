// The plug-in under test, loaded by path through JUCE's own hosting code, as a host would.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace HostedPlugin
{
// Chosen once by main() from the command line: "VST3 <bundle>" or "LV2 <bundle> <uri>".
bool select (const juce::StringArray& args, juce::String& error);
juce::String formatName();

// A fresh instance prepared for `sampleRate` and blocks of up to `maximumBlockSize`; fails the calling
// test when the host cannot load it.
std::unique_ptr<juce::AudioPluginInstance> create (double sampleRate = 48000.0, int maximumBlockSize = 512);

// The plug-in's own settings (its XML) inside a state blob saved by the host, and a copy of such a
// blob with other settings in it. Each format wraps the plug-in's block differently.
std::unique_ptr<juce::XmlElement> findSettings (const juce::MemoryBlock& hostState);
juce::MemoryBlock withSettings (const juce::MemoryBlock& hostState, const juce::XmlElement& settings);

// The plug-in's whole block inside a host's state blob (settings and takes), and a copy of such a blob
// holding another block.
juce::MemoryBlock pluginBlockIn (const juce::MemoryBlock& hostState);
juce::MemoryBlock withPluginBlock (const juce::MemoryBlock& hostState, const juce::MemoryBlock& block);

// LV2: a copy of a host's state blob whose plug-in string is `text` as it stands, decodable or not.
juce::MemoryBlock withLv2StateString (const juce::MemoryBlock& hostState, const juce::String& text);
} // namespace HostedPlugin
