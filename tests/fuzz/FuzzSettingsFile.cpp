// The app's settings file as it reads it at start: parsed with the app's own options, then each value the
// standalone holder and its window read, handed to the same calls with the same arguments. The device
// manager gets a device type that opens at once, so that a run depends on no sound hardware.
#include "AppSettings.h"
#include "FuzzSupport.h"
#include "PluginProcessor.h"
#include "standalone/FakeAudioDevices.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    fuzz::setUpJuce();
    static auto* processor = new TolmarautosamplerAudioProcessor();
    static const auto file = fuzz::scratchFolder().getChildFile ("fuzz.settings");
    file.replaceWithData (data, size);

    // What the app sets aside at start never reaches JUCE's reader.
    if (!settingsFileIsReadable (file))
        return 0;

    auto options = appSettingsOptions();
    options.doNotSave = true; // the input stays as the fuzzer wrote it
    juce::PropertiesFile settings (file, options);

    // The holder's audio setup: the saved device state, then the input muting.
    {
        const auto savedState = settings.getXmlValue ("audioSetup");
        juce::ignoreUnused (settings.getBoolValue ("shouldMuteInput", true));
        FakeDeviceSetup setup;
        juce::AudioDeviceManager devices;
        devices.addAudioDeviceType (std::make_unique<FakeAudioDeviceType> (setup, true));
        juce::ignoreUnused (devices.initialise (processor->getTotalNumInputChannels(),
                                                processor->getTotalNumOutputChannels(), savedState.get(),
                                                true, {}, nullptr));
        if (auto* device = devices.getCurrentAudioDevice())
            fuzz::check (device->getCurrentSampleRate() > 0.0, "an open device has a sample rate");
    }

    // The holder's plug-in state.
    juce::MemoryBlock state;
    if (state.fromBase64Encoding (settings.getValue ("filterState")) && state.getSize() > 0)
        processor->setStateInformation (state.getData(), (int)state.getSize());
    // Whatever it held, the processor's settings are in their ranges.
    fuzz::check (processor->getEngine().getLayers() >= 1 &&
                     processor->getEngine().getLayers() <= GridLimits::maxLayers,
                 "layers in range");
    fuzz::check (processor->getEngine().getVariants() >= 1 &&
                     processor->getEngine().getVariants() <= GridLimits::maxVariants,
                 "variants in range");
    fuzz::check (processor->getEngine().getRetriggerMs() >= 20 &&
                     processor->getEngine().getRetriggerMs() <= 500,
                 "retrigger in range");

    // The window's remembered position.
    juce::ignoreUnused (settings.getIntValue ("windowX", -100), settings.getIntValue ("windowY", -100));
    return 0;
}
