#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "HitDetector.h"
#include "TakeFinisher.h"

#include <array>
#include <atomic>
#include <mutex>

// How the audio thread stays real-time safe
// ----------------------------------------
// The audio thread never waits on a lock, never allocates, and does work bounded by the block, never by
// the length of a take:
//
// * The detector (HitDetector) records into a preallocated ring and answers every question about the
//   recording from block maxima and running indexes. A take that ends is cut and its peak measured there
//   and then (TakeFinisher::decide), so the audio thread knows at once whether it is kept; copying it into
//   its take buffer and summing its RMS is spread over the following blocks, a share of each block.
//   Until then the take is pending: counted for the grid (listening stops, the grid counts as full) but
//   not yet shown.
// * Take storage is preallocated. `takes` holds kMaxTakes records whose audio buffers are sized for 5 s
//   of the current channel count (in prepareToPlay, or by clearAllTakes on the message side). A finished
//   take is copied into the next unused record; the buffer is only re-pointed at the take's length.
// * Publishing a take (appending it to the visible store, re-dealing the slots, setting `full`) needs
//   `takesLock`, a spin lock. The message thread takes it for a handful of integer reads and writes;
//   the audio thread only ever *tries* it. When the try fails the take stays pending and is published
//   on a later block. So that this delay never changes which takes are kept, the audio thread counts
//   pending takes itself: it holds back new hits and stops listening exactly when the grid would be
//   full, and refuses a take exactly when 12 are stored or pending.
// * Take audio that is visible in the store is never written again until clearAllTakes, and all
//   message-side operations are serialised by `messageThreadLock`, so readers (audition, save) copy or
//   write audio outside `takesLock` and never hold up a commit. prepareToPlay does not take that lock,
//   so a host (re)activating the plug-in never waits for a save to reach the disk.
// * Audition uses a single-slot mailbox: auditionSlot copies the take into a new clip on the message
//   thread and exchanges it into `incomingClip`; the audio thread picks it up at the next block
//   boundary and pushes the clip it replaces onto `retiredClips`, which the message thread frees.
// * resetDetector from the message thread raises `resetRequested`, served by the audio thread at the
//   start of its next block, and changes `resetCount` at once: a recording that started before it is
//   dropped even if it ends before the next block.
class TolmarautosamplerAudioProcessor : public juce::AudioProcessor, private HitDetector::Host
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
    // Takes that have ended but are not shown yet (still being copied and measured, or waiting for the
    // store's lock).
    int getUnpublishedTakeCount() const;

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

    // HitDetector::Host (audio thread)
    bool gridWouldBeFull() const noexcept override;
    bool isListeningNow() const noexcept override { return listening.load(); }
    void recordingEnded (juce::int64 ringStart, int length, juce::int64 firstInputFrame,
                         int token) noexcept override;
    int resetToken() const noexcept override { return resetCount.load(); }

    void serveResetRequest();

    // Takes (audio thread, then store)
    int dropStalePendingTakes(); // returns the store generation it kept
    void measurePendingTakes (int budget);
    void keepPendingAudioInRing (int numSamples);
    void finishPendingTakesNow();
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
    // `nextTakeSequence`, `full`, `clearGeneration` changes and the sizing of take buffers.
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
    bool prepared = false;

    // Capture (audio thread).
    HitDetector detector{*this};
    std::atomic<bool> resetRequested{false};
    std::atomic<int> resetCount{0};
    std::atomic<bool> recordingFlag{false};
    std::atomic<bool> playingFlag{false};
    juce::int64 inputFramePosition = 0;
    juce::int64 measureSamplesPerBlock = 0;

    // Takes that ended but are not in the visible store yet, oldest first: being copied and measured,
    // or waiting for `takesLock`.
    struct PendingTake
    {
        int index = -1;
        int generation = 0;
        juce::int64 onsetFrame = -1;
        double sampleRate = 0.0;
        TakeFinisher::Job job;
    };
    std::array<PendingTake, kMaxTakes> pendingTakes;
    int numPendingTakes = 0;
    // How many takes are pending, and in which store (clear generation): a clear empties the count at once.
    std::atomic<juce::uint64> unpublishedTakes{0};
    void noteUnpublishedTakes (int generation) noexcept;

    // Lets the tests hold the processor's locks, to play the other side of a hand-over.
    friend struct ProcessorTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TolmarautosamplerAudioProcessor)
};
