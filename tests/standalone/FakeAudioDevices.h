/*
 * Stands in for a sound driver by recording what a device manager asks of it. The type hands each
 * device it creates a reference to one FakeDeviceSetup owned by the test, so edits to that struct
 * show up in devices that already exist, and the struct must outlive them. A device keeps the
 * channels, rate and buffer size passed to open so that they can be read back later. Its callback
 * hears of starting and stopping but gets no audio blocks.
 */
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

// A device type whose devices open instantly and never call back, so that the settings panel can be
// driven against a device manager without any sound hardware.
struct FakeDeviceSetup
{
    // One empty name, one usable name and one made of spaces only, so that both kinds of blank
    // have to be replaced in a channel list.
    juce::StringArray inputChannelNames{"", "Left", "   "};
    juce::Array<double> sampleRates{44100.0, 48000.0};
    juce::Array<int> bufferSizes{128, 256, 512};
    bool reportZeroRate = false; // some drivers report 0 Hz while they are not running
};

class FakeAudioDevice final : public juce::AudioIODevice
{
public:
    FakeAudioDevice (const juce::String& deviceName, const FakeDeviceSetup& setupToUse)
        : juce::AudioIODevice (deviceName, "Fake")
        , deviceSetup (setupToUse)
    {
    }

    juce::StringArray getOutputChannelNames() override { return {"Out L", "Out R"}; }
    juce::StringArray getInputChannelNames() override { return deviceSetup.inputChannelNames; }
    juce::Array<double> getAvailableSampleRates() override { return deviceSetup.sampleRates; }
    juce::Array<int> getAvailableBufferSizes() override { return deviceSetup.bufferSizes; }
    int getDefaultBufferSize() override { return 256; }

    // Accepts every request; the empty string returned means success to JUCE. A rate or size of
    // zero or less falls back to 48000 Hz or 256 samples, so open (ins, outs, 0.0, 0) runs at
    // 48000 and 256.
    juce::String open (const juce::BigInteger& ins, const juce::BigInteger& outs, double rate,
                       int size) override
    {
        activeInputs = ins;
        activeOutputs = outs;
        sampleRate = rate > 0.0 ? rate : 48000.0;
        bufferSize = size > 0 ? size : 256;
        opened = true;
        return {};
    }

    void close() override { opened = false; }
    bool isOpen() override { return opened; }

    void start (juce::AudioIODeviceCallback* newCallback) override
    {
        // The callback is told before it is stored, so isPlaying() is still false during this
        // call. A null callback leaves the device open but not playing.
        if (newCallback != nullptr)
            newCallback->audioDeviceAboutToStart (this);
        callback = newCallback;
    }

    void stop() override
    {
        // The field is cleared before the old callback is told, so isPlaying() is already false by
        // then and a second stop() tells nobody.
        if (auto* old = std::exchange (callback, nullptr))
            old->audioDeviceStopped();
    }

    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return bufferSize; }
    // The flag is read on each call and leaves the stored rate alone, so a test can switch it
    // while the device is open.
    double getCurrentSampleRate() override { return deviceSetup.reportZeroRate ? 0.0 : sampleRate; }
    int getCurrentBitDepth() override { return 24; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    const FakeDeviceSetup& deviceSetup;
    juce::BigInteger activeInputs, activeOutputs;
    double sampleRate = 48000.0;
    int bufferSize = 256;
    bool opened = false;
    juce::AudioIODeviceCallback* callback = nullptr;
};

class FakeAudioDeviceType final : public juce::AudioIODeviceType
{
public:
    FakeAudioDeviceType (FakeDeviceSetup& setupToUse, bool separateInputsAndOutputs)
        : juce::AudioIODeviceType ("Fake")
        , deviceSetup (setupToUse)
        , separate (separateInputsAndOutputs)
    {
    }

    void scanForDevices() override { ++scans; }

    // Without separate lists the argument is ignored and both directions get the same names.
    juce::StringArray getDeviceNames (bool wantInputNames) const override
    {
        if (!separate)
            return {"Duplex A", "Duplex B"};
        return wantInputNames ? juce::StringArray{"In A", "In B"} : juce::StringArray{"Out A", "Out B"};
    }

    int getDefaultDeviceIndex (bool) const override { return 0; }

    // Devices are matched by name; a null device, or one whose name is not in the requested list,
    // gives -1.
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
    {
        return device == nullptr ? -1 : getDeviceNames (asInput).indexOf (device->getName());
    }

    bool hasSeparateInputsAndOutputs() const override { return separate; }

    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String& inputName) override
    {
        // The output name wins when both are given, so a device for "Out A" and "In B" is called
        // "Out A". Two empty names mean that no device is wanted.
        const auto name = outputName.isNotEmpty() ? outputName : inputName;
        return name.isEmpty() ? nullptr : new FakeAudioDevice (name, deviceSetup);
    }

    int scans = 0;

private:
    FakeDeviceSetup& deviceSetup;
    bool separate;
};
