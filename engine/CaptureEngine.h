#pragma once

#include "AuditionPlayer.h"
#include "HitDetector.h"
#include "TakeExporter.h"
#include "TakeStore.h"

#include <atomic>
#include <memory>
#include <mutex>

// The capture engine: hits on the input become takes dealt into the grid, a take can be auditioned, the
// grid saved. It knows nothing of plug-in formats or windows; the plug-in, the app and `autosample` all
// drive this one class.
//
// Two sides call it. The audio thread calls prepare(), release() and process(); the message side calls
// everything else. The audio thread never waits on a lock, never allocates, and does work bounded by the
// block, never by the length of a take:
// * The detector records into a preallocated ring and answers every question about the recording from
//   block maxima and running indexes. A take that ends is cut and its peak measured there and then
//   (TakeFinisher::decide), so the audio thread knows at once whether it is kept; copying it into its take
//   buffer and summing its RMS is spread over the following blocks, a share of each block (TakeStore).
// * That share is the only copy the audio thread makes, and its bound: each block copies at most
//   max (8, round (4.6e7 / rate * 44100 / rate)) samples per frame of the device's block, 1,760 samples a
//   block at 192 kHz / 32 frames (about 2.3 us of the 167 us period; the worst block measured there, all
//   of its work included, took 7 us), 28,160 at 48 kHz / 32. A take that waits for the spare until that
//   pace could no longer copy it before the ring overwrites it is refused (counted as late), never caught
//   up in one block. The share counts samples, not frames, because the copy's cost does: a take of many
//   mics takes as many more blocks to copy, so it may wait for the spare a shorter while before it is
//   refused (a 5 s take at 192 kHz: about 5.7 s of input in stereo, about 2.3 s with 32 mics), while the
//   work of any one block stays what it is with two.
// * Publishing a take only ever *tries* the store's lock (TakeStore); audition goes through a mailbox
//   (AuditionPlayer).
// * A shown take moves from the audio thread's one spare buffer into a buffer of its own length off the
//   audio thread: moveShownTakes(), which the engine's worker calls every few milliseconds (the plug-in,
//   the app, window or not), which the message side's polls (getStatus, listShownTakes) make too, and
//   which a caller that has no other thread makes between blocks instead (settleTakesBetweenBlocks(),
//   autosample). A save never holds it up. Until the spare is back the next take waits in the capture
//   ring; see TakeStore for what a late move costs.
class CaptureEngine : private HitDetector::Host
{
public:
    struct CaptureStatus
    {
        bool listening = false;
        bool full = false;
        int layers = GridLimits::defaultLayers;
        int variants = GridLimits::defaultVariants;
        int takeCount = 0;
        int filledSlots = 0;
        int capacity = GridLimits::maxTakes;
        int droppedTakes = 0;
        int lateTakes = 0; // refused because the spare was not back in time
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

    // Who moves shown takes out of the audio thread's spare: the engine's own worker thread, or the caller.
    enum class TakeMoving
    {
        byWorker,
        byCaller
    };

    // A store for `shape.maxTakes()` takes: the window's grid unless a tool asks for more.
    explicit CaptureEngine (GridLimits::Shape shape = GridLimits::window,
                            TakeMoving moving = TakeMoving::byWorker);
    ~CaptureEngine() override;

    //==============================================================================
    // Audio side.

    // Not real-time: sizes everything for the device. Takes that ended before a restart are kept.
    void prepare (double sampleRate, int numInputChannels, int maximumBlockFrames);
    void release();

    // One block: the first `numInputs` channels are the input, the first `numOutputs` the output (the same
    // buffer: the input passes through, the audition is mixed in).
    void process (juce::AudioBuffer<float>& buffer, int numInputs,
                  int numOutputs) noexcept VANTREEL_NONBLOCKING;

    //==============================================================================
    // Message side.
    void setListening (bool on);
    // The input channels that drive the detection and the loudness order, a bit per channel (bit 0: the
    // first); 0, the default, for all of them. Every channel is recorded whatever this says. Takes effect
    // at the next prepare().
    void setDetectionChannels (juce::uint32 mask) noexcept { detectionChannels = mask; }
    juce::uint32 getDetectionChannels() const noexcept { return detectionChannels.load(); }
    // For a tool that calls process() on a thread of its own, faster than real time (never a plug-in or the
    // app): the noise floor's float chains are followed on a worker thread, with the same takes. Takes effect
    // at the next prepare().
    void setOfflineNoiseFloor (bool on) noexcept { detector.setOfflineNoiseFloor (on); }
    bool isListening() const noexcept { return listening.load(); }
    int getLayers() const noexcept { return store.getLayers(); }
    int getVariants() const noexcept { return store.getVariants(); }
    int getCapacity() const noexcept { return store.getCapacity(); }
    int getRetriggerMs() const noexcept { return retriggerMs.load(); }
    int setRetriggerMs (int ms); // returns the value kept
    void setGridSize (int layers, int variants);
    void clearAllTakes();
    void resetDetector();
    // The state of the grid and the input peak since the previous call, which it hands over.
    CaptureStatus getStatus();
    SlotInfo getSlotInfo (int layer, int variant);
    void auditionSlot (int layer, int variant);

    // Deletes the take auditioned last, wherever the grid has dealt it since; the grid is dealt again as
    // if it had never been recorded. Returns whether a take was deleted.
    bool deleteLastAuditionedTake();
    // Brings back the take deleted last since the last clear, if the grid has room for it.
    bool undoDelete();

    // The shown takes, for keeping them elsewhere (a host's project): listed without audio, then each
    // copied by its id; and all of them replaced by takes kept so.
    std::vector<Take> listShownTakes();
    // Moves on whenever the shown takes change, so that whoever keeps them elsewhere (the plug-in's state
    // keeper, the app's recovery keeper) needs to look at them only then.
    juce::uint32 getShownTakesChanges() const noexcept { return store.getShownTakesChanges(); }
    bool copyShownTake (juce::uint64 id, juce::AudioBuffer<float>& audio)
    {
        return store.copyShownTake (id, audio);
    }
    void replaceTakes (std::vector<Take>&& takes);
    TakeExporter::Result saveTakes (const juce::File& folder, const juce::String& baseName,
                                    const KitFormats::Options& mapping = {},
                                    const juce::Array<TakeExporter::ChannelGroup>& splitByMic = {},
                                    int writers = 1);

    // Moves shown takes out of the spare (see TakeStore::moveShownTakes); any thread but the audio thread.
    int moveShownTakes (bool waitForOtherMoves = false) { return store.moveShownTakes (waitForOtherMoves); }
    bool hasTakeToMove() const noexcept { return store.hasTakeToMove(); }
    // For a caller that runs process() itself and has no other thread: between two blocks, finishes, shows
    // and moves every take that has ended, so that the takes do not depend on the block size.
    void settleTakesBetweenBlocks();

    GridLimits::Shape getShape() const noexcept { return store.getShape(); }

    // Read-only views, for the offline tool and the tests.
    double getSampleRate() const noexcept { return sampleRate.load(); }
    int getRetriggerFrames() const noexcept { return retriggerFrames.load(); }
    bool isRecording() const noexcept { return recordingFlag.load(); }
    bool isPlayingBack() const noexcept { return player.isPlaying(); }
    int getUnpublishedTakeCount() const noexcept { return store.getUnpublishedTakeCount(); }
    GridSnapshot getGridSnapshot() { return store.getGridSnapshot(); }
    // Input frame (counted by process() since prepare()) at which the take shown at (layer, variant) begins;
    // -1 when there is none.
    juce::int64 getSlotOnsetFrame (int layer, int variant)
    {
        return store.getSlotSummary (layer, variant).onsetFrame;
    }

private:
    // HitDetector::Host (audio thread)
    bool gridWouldBeFull() const noexcept override { return store.wouldBeFull(); }
    bool isListeningNow() const noexcept override { return listening.load(); }
    void recordingEnded (juce::int64 ringStart, int length, juce::int64 firstInputFrame,
                         int token) noexcept override;
    int resetToken() const noexcept override { return resetCount.load(); }

    void serveResetRequest() noexcept;
    void updateRetriggerFrames (double rate) noexcept;

    std::atomic<bool> listening{false};
    std::atomic<int> retriggerMs{GridLimits::defaultRetriggerMs};
    std::atomic<int> retriggerFrames{0};
    std::atomic<float> inputPeak{0.0f};
    std::atomic<double> sampleRate{44100.0};
    std::atomic<juce::uint32> detectionChannels{0};

    TakeStore store;
    AuditionPlayer player;
    std::mutex messageSideLock;
    int lastAuditionedSequence = -1; // under messageSideLock

    // Audio thread.
    HitDetector detector{*this};
    std::atomic<bool> resetRequested{false};
    std::atomic<int> resetCount{0};
    std::atomic<bool> recordingFlag{false};
    juce::int64 inputFramePosition = 0;
    TakeStore::CopyPace copyPace;
    bool prepared = false;

    class BackgroundMover;
    std::unique_ptr<BackgroundMover> backgroundMover;

    // Lets the tests hold the engine's locks, to play the other side of a hand-over.
    friend struct ProcessorTestAccess;

    JUCE_DECLARE_NON_COPYABLE (CaptureEngine)
};
