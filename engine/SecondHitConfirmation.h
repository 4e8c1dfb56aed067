#pragma once

#include "CaptureRing.h"

// A weak candidate for a second hit inside a take waits a few milliseconds for the energy that follows
// it: it is a hit when the mean level after it is well above the mean level before it, and far above over
// a cymbal's wash. A single noise peak in a ringing decay looks like a weak candidate too, and brings no
// lasting energy.
//
// The mean before the candidate is summed a few frames at a time while it waits, in the order a single
// pass would take, so settling it costs a bounded amount of work. Positions are frames of the take, which
// starts at ring position `takeStart`.
class SecondHitConfirmation
{
public:
    void prepare (double sampleRate, int splitSearchFrames, int confirmFrames);

    void clear() noexcept { candidate = -1; }
    bool isWaiting() const noexcept { return candidate >= 0; }
    int getCandidate() const noexcept { return candidate; }
    bool isDue (int recordedFrames) const noexcept
    {
        return candidate >= 0 && recordedFrames - candidate >= confirmFrames;
    }

    // A candidate at the take's newest frame.
    void mark (int recordedFrames) noexcept;

    // After every frame recorded while a candidate waits.
    void follow (const CaptureRing& ring, juce::int64 takeStart, int recordedFrames) noexcept;

    // Whether the waiting candidate is a hit; it waits no more either way.
    bool settle (const CaptureRing& ring, juce::int64 takeStart, int recordedFrames) noexcept;

    // What the last settled candidate measured, for the tools that measure the rules' margins.
    struct Figures
    {
        int settled = 0;          // candidates settled so far
        double energyRatio = 0.0; // mean level after it against before it
        double heldRatio = -1.0;  // the level before it against 200 ms earlier; -1: the take is younger
        bool bright = false, overAWash = false, confirmed = false;
    };
    const Figures& getLastFigures() const noexcept { return figures; }

private:
    void sumBefore (const CaptureRing& ring, juce::int64 takeStart) noexcept;
    bool isOverAWash (const CaptureRing& ring, juce::int64 takeStart) noexcept;

    int splitSearchFrames = 1, confirmFrames = 1, washHeldFrames = 1;
    double washDifferenceRatio = 0.0016; // squared: a ring at least this bright may be a cymbal's wash

    int candidate = -1;
    int beforeFrom = 0, beforeNext = 0;
    double beforeSum = 0.0, afterSum = 0.0;
    // How bright the ring before the candidate is: the sums of its squares and of its first differences'
    // squares.
    double beforeSquares = 0.0, beforeDifferenceSquares = 0.0;
    Figures figures;
};
