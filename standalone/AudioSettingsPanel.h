#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include <functional>
#include <memory>

namespace juce
{
class StandalonePluginHolder;
}

// The compact audio settings panel that the editor lays over itself in the standalone app. `onClose`
// runs after OK or Cancel has been handled.
std::unique_ptr<juce::Component> createMinimalAudioSettingsPanel (juce::StandalonePluginHolder& holder,
                                                                  std::function<void()> onClose);
