#pragma once

#include "CaptureRing.h"

// Turns a finished recording into a take in two steps, so that no audio block does work that grows with
// the length of the take:
//
// 1. decide() runs when the recording ends. It finds where the take is cut (its first frame loud enough
//    for the take's peak, its last frame above the end level, plus margins), its fade-out, and its peak,
//    from the capture ring's block maxima and the few frames of the fade: enough to know at once whether
//    the take is kept, so the grid can be counted as before.
// 2. measure() then copies the take out of the ring into its own buffer, fading its end, and sums its
//    energy for the RMS, a bounded number of frames per call; the audio thread gives it a share of every
//    block until the take is ready to be shown.
//
// The arithmetic is the same as one pass over the take would do, in the same order, so the stored audio,
// the peak and the RMS come out bit for bit as they always have.
struct TakeFinisher
{
    struct Cut
    {
        juce::int64 from = 0; // ring position of the take's first frame
        int count = 0;
        int fadeLength = 1;
        float peak = 0.0f;
        int measuredChannels = 0; // the ring's level channels, which the RMS is summed over (0: all)

        float gainAt (int i) const noexcept
        {
            if (i < count - fadeLength)
                return 1.0f;
            if (fadeLength <= 1)
                return 0.0f;
            return (float)(count - 1 - i) / (float)(fadeLength - 1);
        }
    };

    // A take being copied and measured.
    struct Job
    {
        Cut cut;
        int channels = 0;
        int channel = 0, frame = 0; // where the copy has got to
        double sumSquares = 0.0;

        bool isDone() const noexcept { return channel >= channels; }
        juce::int64 samplesLeft() const noexcept
        {
            return (juce::int64) (channels - channel) * cut.count - frame;
        }
        float rms() const noexcept
        {
            const int measured = cut.measuredChannels > 0 ? cut.measuredChannels : channels;
            return (float)std::sqrt (sumSquares / ((double)measured * cut.count));
        }
    };

    // Where the recording of `length` frames from `start` is cut, and whether it is a take at all.
    static bool decide (const CaptureRing& ring, juce::int64 start, int length, double sampleRate,
                        Cut& cut) noexcept;

    // Copies and measures up to `budget` samples (frames of one channel each) of `job` into `destination`,
    // which already has the take's size. Returns what is left of the budget.
    static int measure (const CaptureRing& ring, Job& job, juce::AudioBuffer<float>& destination,
                        int budget) noexcept;
};
