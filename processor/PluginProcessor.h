#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "CaptureEngine.h"
#include "TakeStateKeeper.h"

// The plug-in: JUCE's audio processor around the capture engine. It owns the buses, the saved state and
// the editor, and hands everything else to the engine (see CaptureEngine for how the audio thread stays
// real-time safe).
class TolmarautosamplerAudioProcessor : public juce::AudioProcessor
{
public:
    // The most channels a plug-in's bus takes (the default is stereo).
    static constexpr int kMaxBusChannels = 16;

    TolmarautosamplerAudioProcessor();
    ~TolmarautosamplerAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) VANTREEL_NONBLOCKING override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    // The one way in for the editor, the app and the tests: everything but the host's calls is the
    // engine's (message side; see CaptureEngine).
    CaptureEngine& getEngine() noexcept { return engine; }

private:
    CaptureEngine engine;
    // A plug-in keeps its takes in the host's project; the app keeps them in its own folder instead.
    std::unique_ptr<TakeStateKeeper> takeKeeper;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TolmarautosamplerAudioProcessor)
};
