#pragma once

#include "CaptureRing.h"
#include "DetectorFollowers.h"
#include "NoiseFloorFollower.h"
#include "PreRollRing.h"
#include "QuietestPointIndex.h"
#include "SecondHitConfirmation.h"
#include "SilenceRunHistory.h"
#include "SplitPointSearch.h"

#include <array>
#include <atomic>

// Finds hits in the input and records each one, with its pre-roll, into the capture ring: starts a take
// when the input reaches the trigger level, ends it after a stretch of silence (or of noise floor) or at
// the length limit, and cuts it where a new hit begins inside it. It decides where recordings begin and
// end; what becomes of a finished recording is its host's business.
//
// Runs on the audio thread only. Every frame costs a bounded amount of work whatever the length of the
// take: questions about the recording are answered from the ring's block maxima, the quietest point
// before a new hit from a running index (SplitPointSearch), and the confirmation of a soft second hit from
// sums built up frame by frame while it waits (SecondHitConfirmation). Its tuning is in DetectorTuning.h.
class HitDetector
{
public:
    struct Host
    {
        virtual ~Host() = default;
        // Whether another take could still be stored (counting takes finished but not yet shown).
        virtual bool gridWouldBeFull() const noexcept = 0;
        virtual bool isListeningNow() const noexcept = 0;
        // A recording ended: `length` frames from ring position `ringStart`, whose first frame was input
        // frame `firstInputFrame`. `token` is what resetToken() said when the recording started.
        virtual void recordingEnded (juce::int64 ringStart, int length, juce::int64 firstInputFrame,
                                     int token) noexcept = 0;
        // Changes whenever the message side asks for a reset; a recording started before a change belongs
        // to nobody.
        virtual int resetToken() const noexcept = 0;
    };

    static constexpr int maxChannels = CaptureRing::maxChannels;

    explicit HitDetector (Host& hostToUse)
        : host (hostToUse)
        , splitSearch (ring, quietIndex)
    {
    }

    // Not for the audio thread: sizes everything for the device. The ring must keep finished takes
    // readable for their finisher, so it holds two take lengths. Every channel is recorded; those of
    // `levelMask` (a bit per channel, 0 for all) drive the detection and the loudness.
    void prepare (double sampleRate, int numChannels, int retriggerFrames, juce::uint32 levelMask = 0);
    void setRetriggerFrames (int frames) noexcept { retriggerSamples = frames; }
    // For a tool that feeds a recording faster than real time, never the audio thread: from the next
    // prepare() on, the noise floor's float chains are followed on a worker thread.
    void setOfflineNoiseFloor (bool on) noexcept { offlineNoiseFloor = on; }

    // Drops the recording in progress and the pre-roll.
    void reset() noexcept;
    // After STOP or CLEAR while listening goes on: what was being recorded becomes a tail that is never
    // stored; a new stroke over it still splits off as a take. Drops the pre-roll.
    void followAsTail() noexcept;

    // One block of input, frame by frame.
    void processListening (const juce::AudioBuffer<float>& buffer, int numInputs, int numSamples,
                           juce::int64 blockStartFrame, float& blockPeak) noexcept;
    void processNotListening (const juce::AudioBuffer<float>& buffer, int numInputs, int numSamples,
                              float& blockPeak) noexcept;

    bool isRecording() const noexcept { return recording; }
    const CaptureRing& getRing() const noexcept { return ring; }
    int getMaxTakeSamples() const noexcept { return maxTakeSamples; }
    int getMinTakeSamples() const noexcept { return minTakeSamples; }
    int getPreRollSamples() const noexcept { return preRollSamples; }
    double getSampleRate() const noexcept { return rate; }
    const SecondHitConfirmation& getConfirmation() const noexcept { return confirmation; }

private:
    // Frames are looked at in runs of at most this many, their levels worked out for the whole run first.
    static constexpr int levelRunFrames = QuietestPointIndex::maxRun;

    // The level of each of `count` frames from `startSample` on into `levels`.
    void frameLevels (const juce::AudioBuffer<float>& buffer, int numInputs, int startSample, int count,
                      float* levels) const noexcept;

    // Frames from `first` up to `count` of the run whose levels are `levels` (buffer frame `startSample`
    // the run's first) that can only be recorded, without a look at any rule that could start, split or end
    // a take: their state is followed frame by frame and their samples copied for all of them at once.
    // Return how many frames were taken so; the frame after them needs the full look.
    int idleRun (const juce::AudioBuffer<float>& buffer, int numInputs, int startSample, const float* levels,
                 int first, int count) noexcept;
    int recordingRun (const juce::AudioBuffer<float>& buffer, int numInputs, int startSample,
                      const float* levels, int first, int count, int retrigger) noexcept;

    // Whether the frames from `first` on begin a run long enough to be worth its fixed costs.
    static constexpr int shortestRun = 16;
    bool startsLongRun (const float* levels, int first, int count, int retrigger) const noexcept
    {
        const int end = first + shortestRun;
        if (end > count)
            return false;
        for (int i = first + 1; i < end; ++i)
            if (needsFullLook (levels[i], retrigger))
                return false;
        return true;
    }

    // Whether a frame of `level` could meet a rule that starts, splits or ends a take (or settle a waiting
    // candidate), so that it needs the full look; `retrigger` is the retrigger time in frames.
    bool needsFullLook (float level, int retrigger) const noexcept
    {
        if (!recording)
            return level >= DetectorTuning::startThreshold;
        return confirmation.isWaiting() ||
               ((recordedSamples >= retrigger || followingTail) && level >= DetectorTuning::startThreshold) ||
               recordedSamples + 1 >= maxTakeSamples || silenceRun + 1 >= endSilenceSamples;
    }

    // The steps of one frame.
    void idleFrame (const juce::AudioBuffer<float>& buffer, int sample, int numInputs, float level) noexcept;
    void recordingFrame (const juce::AudioBuffer<float>& buffer, int sample, int numInputs,
                         float level) noexcept;
    bool settleCandidate (const juce::AudioBuffer<float>& buffer, int sample, int numInputs,
                          float level) noexcept;
    bool quietGapSplit (const juce::AudioBuffer<float>& buffer, int sample, int numInputs, float level,
                        bool reachesPeakDecay) noexcept;
    bool jumpSplit (const juce::AudioBuffer<float>& buffer, int sample, int numInputs, float level,
                    bool reachesPeakDecay) noexcept;

    void clearRecordingState() noexcept; // no take records; the pre-roll and the followers stay
    void startRecording (bool withPreRoll) noexcept;
    void rebuildQuietIndex() noexcept;
    void record (const juce::AudioBuffer<float>& buffer, int sample, int numInputs, float level) noexcept;
    void appendSample (const juce::AudioBuffer<float>& buffer, int sample, int numInputs,
                       float level) noexcept;
    void followRecordedFrame (float level) noexcept;
    void finishRecording (int endSample) noexcept;
    void endRecording (int endSample) noexcept; // finishRecording, or drops a tail
    void cutAtLimit() noexcept;
    // Ends the recording at `endSample` (-1: all of it) and starts the next with its frames from `carryFrom`
    // on; false when nothing more can be recorded.
    bool restartFrom (int carryFrom, int endSample) noexcept;
    float followedTakePeak() noexcept;
    int findSplitPoint() noexcept;
    bool landsOnFadedRing (int hit) const noexcept;
    int cutBefore (int hit, int splitPoint) const noexcept;
    bool splitAt (int splitPoint) noexcept; // false when the new hit cannot be recorded
    float earlierPeak() noexcept;

    juce::int64 at (int takeFrame) const noexcept { return takeStart + takeFrame; }

    Host& host;
    CaptureRing ring;
    QuietestPointIndex quietIndex;
    SplitPointSearch splitSearch;
    SecondHitConfirmation confirmation;
    NoiseFloorFollower noiseFloor;
    PeakDecayFollower takePeak;
    PreRollRing preRoll;
    SilenceRunHistory silenceHistory;

    double rate = 44100.0;
    int captureChannels = 2;
    int maxTakeSamples = 0, preRollSamples = 1, endSilenceSamples = 1, minTakeSamples = 1;
    int rearmQuietSamples = 1, splitSearchSamples = 1, confirmSamples = 1, chunkLength = 1,
        tailCarrySamples = 1, fadedRingSamples = 1;
    std::atomic<int> retriggerSamples{1};
    bool offlineNoiseFloor = false;
    float envelopeDecay = 0.995f;

    bool recording = false;
    bool followingTail = false; // the recording is the tail of a sound already taken or cut off: never stored
    int peakFollowedTo = 0;     // frames of the take that `takePeak` has seen
    juce::int64 takeStart = 0;  // ring position of the take's first frame
    int recordedSamples = 0;
    int silenceRun = 0, quietRun = 0;
    float envelope = 0.0f;
    juce::int64 inputFrame = 0; // input frame being looked at
    juce::int64 recordingStartFrame = 0;
    int recordingToken = 0;

    std::array<float, levelRunFrames> runLevels{};
    // The levels a take's start feeds the quietest-point index again, from a block before its window.
    static constexpr int quietBlock = 32;
    juce::HeapBlock<float> rebuildLevels;

    // The level a few milliseconds back, over whole 1 ms chunks of the take; it only changes when the
    // take crosses a chunk boundary.
    int earlierFirstChunk = -1, earlierLastChunk = -1;
    float earlierValue = 0.0f;
};
