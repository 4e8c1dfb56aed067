#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "DetectorFollowers.h"

#include <array>
#include <atomic>
#include <mutex>

// How the audio thread stays real-time safe
// ----------------------------------------
// The audio thread never waits on a lock and never allocates:
//
// * Take storage is preallocated. `takes` holds kMaxTakes records whose audio buffers are sized for
//   5 s of the current channel count (in prepareToPlay, or by clearAllTakes on the message side). A
//   finished take is trimmed straight out of `recordBuffer` into the next unused record; the buffer is
//   only re-pointed at the take's length, never reallocated.
// * Publishing a take (appending it to the visible store, re-dealing the slots, setting `full`) needs
//   `takesLock`, a spin lock. The message thread takes it for a handful of integer reads and writes;
//   the audio thread only ever *tries* it. When the try fails the take stays pending and is published
//   on the next block. So that this delay never changes which takes are kept, the audio thread counts
//   pending takes itself: it holds back new hits and stops listening exactly when the grid would be
//   full, and refuses a take exactly when 12 are stored or pending.
// * Take audio that is visible in the store is never written again until clearAllTakes, and all
//   message-side operations are serialised by `messageThreadLock`, so readers (audition, save) copy or
//   write audio outside `takesLock` and never hold up a commit.
// * Audition uses a single-slot mailbox: auditionSlot copies the take into a new clip on the message
//   thread and exchanges it into `incomingClip`; the audio thread picks it up at the next block
//   boundary and pushes the clip it replaces onto `retiredClips`, which the message thread frees.
// * resetDetector from the message thread only raises `resetRequested`; the audio thread serves it at
//   the start of its next block, before it looks at the input.
class TolmarautosamplerAudioProcessor : public juce::AudioProcessor
{
public:
    static constexpr int kMaxRows = 6;
    static constexpr int kMaxColumns = 2;
    static constexpr int kMaxTakes = 12;

    struct Take
    {
        juce::AudioBuffer<float> audio;
        float peak = 0.0f;
        float rms = 0.0f;
        double sampleRate = 0.0;
        int sequence = 0;
    };

    struct CaptureStatus
    {
        bool listening = false;
        bool full = false;
        int rows = 6;
        int columns = 2;
        int takeCount = 0;
        int filledSlots = 0;
        int capacity = 12;
        int droppedTakes = 0;
        float inputLevelDb = -100.0f;
    };

    struct SlotInfo
    {
        bool valid = false;
        bool hasTake = false;
        float peak = 0.0f;
        float rms = 0.0f;
        double sampleRate = 0.0;
        int numSamples = 0;
        double lengthSeconds = 0.0;
    };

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
    // Operations for the editor (message thread).
    void setListening (bool on);
    bool isListening() const { return listening.load(); }
    int getRows() const { return rows.load(); }
    int getColumns() const { return columns.load(); }
    int getCapacity() const { return rows.load() * columns.load(); }
    static int slotIndex (int row, int column) { return row + column * kMaxRows; }
    int getRetriggerMs() const { return retriggerMs.load(); }
    int setRetriggerMs (int ms);
    void setGridSize (int newRows, int newColumns);
    void clearAllTakes();
    void resetDetector();
    CaptureStatus getStatus();
    SlotInfo getSlotInfo (int row, int column);
    void auditionSlot (int row, int column);
    bool saveTakes (const juce::File& folder, const juce::String& baseName, juce::String& message);

    // Read-only views used by the offline tool and the tests.
    double getCurrentSampleRate() const { return currentSampleRate.load(); }
    int getRetriggerSamples() const { return retriggerSamples.load(); }
    bool isRecording() const { return recordingFlag.load(); }
    bool isPlayingBack() const { return playingFlag.load(); }

    // The grid as one consistent picture, for checks of its invariants.
    struct GridSnapshot
    {
        int rows = 0, columns = 0, takeCount = 0;
        bool full = false, listening = false;
        std::array<int, kMaxTakes> slotTake{};
    };
    GridSnapshot getGridSnapshot();

    // Absolute input position (in frames counted by processBlock since prepareToPlay) at which each
    // shown take's first frame was recorded; -1 when unknown. Used to report onset times.
    juce::int64 getSlotOnsetFrame (int row, int column);

    // What a save writes, in file order; shared with anything that maps the files afterwards.
    struct ExportEntry
    {
        int row = 0;
        int column = 0;
        juce::File file;
        bool written = false;
    };

    // Like saveTakes, and also reports each take file it tried and the mapping files it wrote.
    bool saveTakes (const juce::File& folder, const juce::String& baseName, juce::String& message,
                    juce::Array<ExportEntry>& entries, juce::Array<juce::File>* writtenMappings = nullptr);

    static juce::String takeFileName (const juce::String& legalBaseName, int row, int column);

private:
    //==============================================================================
    struct PlaybackClip
    {
        juce::AudioBuffer<float> audio;
    };

    // Detector (audio thread)
    void serveResetRequest();
    void resetDetectorNow();
    void captureNotListening (const juce::AudioBuffer<float>& buffer, int numInputs, int numSamples);
    void captureListening (const juce::AudioBuffer<float>& buffer, int numInputs, int numSamples);
    void startRecording (int preRollCount);
    void appendSample (const juce::AudioBuffer<float>& buffer, int sample, int numInputs, float level);
    void writeFrame (const juce::AudioBuffer<float>& buffer, int sample, int numInputs, float level);
    int findSplitPoint();
    int quietestFrameBefore (int position) const;
    bool splitAt (int splitPoint); // false when the new hit cannot be recorded
    bool gridWouldBeFull() const;
    bool confirmPendingSplit (int candidate) const;

    // Takes (audio thread, then store)
    void finishTake (int endSample);
    void publishPendingTakes();
    void relayoutSlots();
    int countFilledSlots() const;
    static float loudnessScore (const Take& t) { return 0.72f * t.peak + 0.28f * t.rms; }
    void sizeTakeBuffers (int from, int to); // caller makes sure the audio thread cannot use these

    // Playback (audio thread)
    void mixPlayback (juce::AudioBuffer<float>& buffer, int numSamples);
    void reclaimRetiredClips();
    void postClip (PlaybackClip* clip);

    //==============================================================================
    std::atomic<bool> listening{false};
    std::atomic<bool> full{false};
    std::atomic<int> rows{6};
    std::atomic<int> columns{2};
    std::atomic<int> retriggerMs{70};
    std::atomic<int> retriggerSamples{0};
    std::atomic<int> droppedTakes{0};
    std::atomic<float> inputPeak{0.0f};

    // Guards the visible part of the store: `takeCount`, the take metadata below it, `slotTake`,
    // `nextTakeSequence`, `full` and `clearGeneration` changes.
    juce::SpinLock takesLock;
    std::array<Take, kMaxTakes> takes;
    std::array<juce::int64, kMaxTakes> takeOnsetFrame{};
    std::array<int, kMaxTakes> takeCapacityFrames{}; // frames each take buffer holds without reallocating
    std::array<int, kMaxTakes> takeCapacityChannels{};
    std::atomic<int> takeBufferFrames{0}; // what a free take buffer should hold for the current device
    std::atomic<int> takeBufferChannels{2};
    std::atomic<int> takeCount{0};
    int slotTake[kMaxTakes];
    int nextTakeSequence = 0;
    std::atomic<int> clearGeneration{0};

    // Serialises the message-side operations so that a clear can never run while a reader uses take
    // audio outside `takesLock`.
    std::mutex messageThreadLock;

    // Playback: owned by the audio thread except for the two hand-over points.
    std::atomic<PlaybackClip*> incomingClip{nullptr};
    PlaybackClip* playbackClip = nullptr;
    int playbackPosition = -1;
    static constexpr int kRetiredCapacity = 64;
    juce::AbstractFifo retiredFifo{kRetiredCapacity};
    std::array<PlaybackClip*, kRetiredCapacity> retiredClips{};
    std::mutex reclaimLock;

    std::atomic<double> currentSampleRate{44100.0};
    int captureChannels = 2;
    int maxTakeSamples = 0;
    int preRollSamples = 0;
    int endSilenceSamples = 0;
    int minTakeSamples = 0;
    int recordedSamples = 0;
    int preRollWritePos = 0;
    int silenceRun = 0;
    int rearmQuietSamples = 0;
    int splitSearchSamples = 0;
    int quietRun = 0;
    float envelope = 0.0f;
    float envelopeDecay = 0.995f;
    bool recording = false;
    juce::AudioBuffer<float> recordBuffer;
    juce::AudioBuffer<float> preRollBuffer;
    juce::AudioBuffer<float> carryBuffer;

    // Detector extensions that keep noisy decays in one take, catch soft second hits and end takes
    // in a noisy input (see DetectorFollowers.h).
    std::atomic<bool> resetRequested{false};
    std::atomic<bool> recordingFlag{false};
    std::atomic<bool> playingFlag{false};
    juce::HeapBlock<float> recordLevels; // frame level of every recorded frame, for split decisions
    ChunkPeaks chunkPeaks;
    NoiseFloorTracker noiseFloor;
    int confirmSamples = 1;
    int pendingSplitFrame = -1; // candidate second-hit frame awaiting confirmation
    juce::int64 inputFramePosition = 0;
    int currentBlockFrame = 0;
    juce::int64 recordingStartFrame = 0;

    // Takes finished by the audio thread but not yet published (`takesLock` was busy).
    struct PendingTake
    {
        int index = -1;
        int generation = 0;
        juce::int64 onsetFrame = -1;
    };
    std::array<PendingTake, kMaxTakes> pendingTakes;
    int numPendingTakes = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TolmarautosamplerAudioProcessor)
};
