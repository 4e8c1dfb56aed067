// The saved state (StateBlock): the settings and, in a plug-in, the takes; the app keeps its takes in its
// own folder instead.
#include "PluginProcessor.h"
#include "StateBlock.h"

void TolmarautosamplerAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    StateBlock::encode (destData, StateBlock::settingsOf (engine),
                        takeKeeper != nullptr ? takeKeeper->entriesForState()
                                              : std::vector<TakeArchive::Entry>());
}

void TolmarautosamplerAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (auto contents = StateBlock::decode (data, (size_t)juce::jmax (0, sizeInBytes), takeKeeper != nullptr))
        StateBlock::restore (engine, std::move (*contents));
}
