#pragma once

#include "TakeFinisher.h"

#include <atomic>
#include <limits>
#include <vector>

// The takes that have ended but are not shown yet, oldest first, and the buffers they are copied into:
// one spare, sized for the longest take of the current device and touched up front, which the take store
// lends to the entry that shows a take until that take is moved out; and buffers of their own that a
// device restart makes for takes the spare could not hold. The audio thread copies takes into the spare a
// share of each block (measure), refuses those the ring would overwrite before that share could copy them
// (keepBefore), and hands finished ones to the store (publish).
//
// Audio thread only, except where said. Each take carries the store generation (clear count) it ended in:
// a take of a store cleared since belongs to nobody.
class PendingTakes
{
public:
    // The pace at which the audio thread copies pending takes (measure's budget), and how fast the ring can
    // fill meanwhile: each block (call) brings at most `blockFrames` frames, and a take that starts adds at
    // most `preRollFrames` more, no sooner than `startSpacingFrames` after the last one that did.
    struct CopyPace
    {
        int samplesPerBlock = std::numeric_limits<int>::max();
        int blockFrames = 1;
        int preRollFrames = 0;
        int startSpacingFrames = 1;
    };

    struct Take
    {
        bool hasSpare = false;
        int ownBuffer = -1; // index into `restartBuffers`
        int generation = 0;
        juce::int64 onsetFrame = -1;
        double sampleRate = 0.0;
        TakeFinisher::Job job;
    };

    // Room for `maxTakes` takes at once.
    explicit PendingTakes (int maxTakes);

    //==============================================================================
    // Message side.

    // What the spare must hold for the current device. It is sized at once if no take uses it (under the
    // store's lock), else when it comes back.
    void setTakeSize (int channels, int maxTakeFrames);
    // Under the store's lock: the entry the spare is lent to, or -1; and it being lent at all, at any time.
    int spareLentTo() const noexcept { return spare.lentTo; }
    bool isSpareLentOut() const noexcept { return spareLentOut.load(); }
    // Under the store's lock: the entry's take leaves the spare, and `entryAudio` (the spare's, lent to
    // it) gets the empty buffer the spare held meanwhile.
    void takeSpareBack (juce::AudioBuffer<float>& entryAudio);

    // Takes that have ended in store generation `generation` and are not shown yet.
    int countUnpublished (int generation) const noexcept;
    // Refused because the spare was not back in time; reset by a clear.
    int getLateCount() const noexcept { return lateTakes.load(); }
    void resetLateCount() noexcept { lateTakes = 0; }
    // Every sample `measure` has copied out of the ring, for the tests' check of the bound per block.
    juce::int64 getCopiedSamples() const noexcept { return copiedSamples.load(); }

    //==============================================================================
    // Audio thread.

    int count() const noexcept { return numTakes; }
    // Whether a take of this size fits the buffers prepared for the device.
    bool fits (int channels, int frames) const noexcept
    {
        return channels <= takeBufferChannels.load() && frames <= takeBufferFrames.load();
    }
    // A take that has ended, to be copied out of the ring.
    void add (const TakeFinisher::Cut& cut, int channels, juce::int64 onsetFrame, double sampleRate,
              int generation) noexcept;
    // Drops the takes of any generation but `generation`, giving back what they held.
    void dropStale (int generation) noexcept;

    // Copies and measures takes out of `ring`, up to `budget` samples, oldest first, as long as the spare
    // is there for them.
    void measure (const CaptureRing& ring, int budget) noexcept;

    // Refuses every take that the ring would overwrite before it is copied: one still waiting for the spare
    // as soon as `pace` could no longer copy it (and those ahead of it) in time, one being copied only if
    // the ring reaches its first frame before position `reach` (which the pace makes impossible). Copies
    // nothing itself: all copying is measure's, within its budget per block.
    void keepBefore (const CaptureRing& ring, juce::int64 reach, const CopyPace& pace,
                     int generation) noexcept;

    // Finishes every take now, before the ring is made again (a device restart). Not real-time: a take that
    // would wait for the spare gets a buffer of its own.
    void finishNow (const CaptureRing& ring, int generation);

    // Under the store's lock: hands the finished takes of `generation` to `show (const Take&, audio)`,
    // oldest first, up to the first still being copied, and drops those of other generations. `show`
    // swaps `audio` into an entry and returns it, or -1 when it cannot (the rest wait); a take shown from
    // the spare lends it to that entry.
    template<typename Show>
    void publish (int generation, Show&& show) noexcept
    {
        int done = 0;
        for (; done < numTakes; ++done)
        {
            auto& p = takes[(size_t)done];
            if (p.generation != generation)
            {
                release (p); // a take of a store cleared since it ended
                continue;
            }
            if (!p.job.isDone())
                break;
            const int entry = show (static_cast<const Take&> (p), audioOf (p));
            if (entry < 0)
                break;
            if (p.ownBuffer >= 0)
                restartBufferInUse[(size_t)p.ownBuffer] = 0;
            else
            {
                spare.lentTo = entry;
                spareLentOut = true;
            }
        }
        remove (0, done);
        noteUnpublished (generation);
    }

private:
    // The spare: written by the audio thread once it has claimed it, lent to the entry that shows its
    // take, handed back by takeSpareBack().
    struct Spare
    {
        juce::AudioBuffer<float> audio;
        int capacityFrames = 0, capacityChannels = 0;
        int lentTo = -1;              // the entry showing a take from it; under the store's lock
        std::atomic<bool> free{true}; // the audio thread claims it by clearing this
    };

    void sizeSpare(); // caller makes sure the audio thread cannot use it
    bool claimSpare (int index) noexcept;
    void release (Take& p) noexcept;
    void refuse (int index, int generation) noexcept;
    void remove (int first, int count) noexcept;
    void noteUnpublished (int generation) noexcept;
    juce::AudioBuffer<float>& audioOf (Take& p) noexcept
    {
        return p.ownBuffer >= 0 ? restartBuffers[(size_t)p.ownBuffer] : spare.audio;
    }

    std::vector<Take> takes;
    int numTakes = 0;
    Spare spare;
    std::atomic<bool> spareLentOut{false};
    std::atomic<int> takeBufferFrames{0}; // what the spare should hold for the current device
    std::atomic<int> takeBufferChannels{2};
    // Buffers finishNow made for takes the spare could not take before a restart; emptied as they are
    // shown. Never touched by the audio thread except to swap a buffer out while publishing.
    std::vector<juce::AudioBuffer<float>> restartBuffers; // one per place, empty when unused
    std::vector<char> restartBufferInUse;
    // How many takes are pending, and in which generation: a clear empties the count at once.
    std::atomic<juce::uint64> unpublishedTakes{0};
    std::atomic<int> lateTakes{0};
    std::atomic<juce::int64> copiedSamples{0}; // written by the audio thread only

    JUCE_DECLARE_NON_COPYABLE (PendingTakes)
};
