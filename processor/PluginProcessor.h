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
    static constexpr int kMaxRows = GridLimits::maxRows;
    static constexpr int kMaxColumns = GridLimits::maxColumns;
    static constexpr int kMaxTakes = GridLimits::maxTakes;
    // The most channels a plug-in's bus takes (the default is stereo).
    static constexpr int kMaxBusChannels = 16;

    using CaptureStatus = CaptureEngine::CaptureStatus;
    using SlotInfo = CaptureEngine::SlotInfo;
    using ExportEntry = TakeExporter::Entry;
    using GridSnapshot = ::GridSnapshot;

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
    // What the editor does (message thread), handed to the engine.
    void setListening (bool on) { engine.setListening (on); }
    bool isListening() const { return engine.isListening(); }
    int getRows() const { return engine.getRows(); }
    int getColumns() const { return engine.getColumns(); }
    int getCapacity() const { return engine.getCapacity(); }
    static int slotIndex (int row, int column) { return GridLimits::slotIndex (row, column); }
    int getRetriggerMs() const { return engine.getRetriggerMs(); }
    int setRetriggerMs (int ms) { return engine.setRetriggerMs (ms); }
    void setGridSize (int rows, int columns) { engine.setGridSize (rows, columns); }
    void clearAllTakes() { engine.clearAllTakes(); }
    void resetDetector() { engine.resetDetector(); }
    CaptureStatus getStatus() { return engine.getStatus(); }
    SlotInfo getSlotInfo (int row, int column) { return engine.getSlotInfo (row, column); }
    void auditionSlot (int row, int column) { engine.auditionSlot (row, column); }
    bool saveTakes (const juce::File& folder, const juce::String& baseName, juce::String& message);
    // Like saveTakes, and also reports each take file it tried and the mapping files it wrote.
    bool saveTakes (const juce::File& folder, const juce::String& baseName, juce::String& message,
                    juce::Array<ExportEntry>& entries, juce::Array<juce::File>* writtenMappings = nullptr);

    // Read-only views used by the tests.
    double getCurrentSampleRate() const { return engine.getSampleRate(); }
    int getRetriggerSamples() const { return engine.getRetriggerFrames(); }
    bool isRecording() const { return engine.isRecording(); }
    bool isPlayingBack() const { return engine.isPlayingBack(); }
    int getUnpublishedTakeCount() const { return engine.getUnpublishedTakeCount(); }
    GridSnapshot getGridSnapshot() { return engine.getGridSnapshot(); }
    juce::int64 getSlotOnsetFrame (int row, int column) { return engine.getSlotOnsetFrame (row, column); }

    CaptureEngine& getEngine() noexcept { return engine; }

private:
    CaptureEngine engine;
    // A plug-in keeps its takes in the host's project; the app keeps them in its own folder instead.
    std::unique_ptr<TakeStateKeeper> takeKeeper;

    friend struct ProcessorTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TolmarautosamplerAudioProcessor)
};
