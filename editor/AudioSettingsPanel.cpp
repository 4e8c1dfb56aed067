#include "AudioSettingsPanel.h"

// Placeholder until the panel is built: no panel opens.
std::unique_ptr<juce::Component> createMinimalAudioSettingsPanel (juce::StandalonePluginHolder&, std::function<void()>)
{
    return nullptr;
}
