#pragma once

#include "CaptureRing.h"

// A weak candidate for a second hit inside a take waits a few milliseconds for the energy that follows
// it: it is a hit when the mean level after it is well above the mean level before it. A single noise
// peak in a ringing decay looks like a weak candidate too, and brings no lasting energy.
//
// Over a bright ring that has held its level (a cymbal's wash) that is not enough: a wash swells by
// itself, by as much as three times over a few milliseconds, while a soft stroke may bring no more. What
// a stroke brings and a swell mostly lacks is a rise of level and of brightness together: there a
// candidate is a hit when its level and the RMS of its first differences after it, each against the
// ring's own over the 50 ms before it, rise far enough together.
//
// A swell (a cymbal's wash rising under a mallet roll) brings the energy too, in a take too young for the
// wash's test. It has no attack: its take has been rising all along, and its rise makes the same sound
// louder, no brighter. Such a candidate is no hit.
//
// Every sum before the candidate is built a few frames at a time while it waits, in the order a single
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
    void mark (const CaptureRing& ring, juce::int64 takeStart, int recordedFrames) noexcept;

    // After every frame recorded while a candidate waits.
    void follow (const CaptureRing& ring, juce::int64 takeStart, int recordedFrames) noexcept;

    // Whether the waiting candidate is a hit; it waits no more either way.
    bool settle (const CaptureRing& ring, juce::int64 takeStart) noexcept;

    // What the last settled candidate measured, for the tools that measure the rules' margins.
    struct Figures
    {
        int settled = 0;          // candidates settled so far
        double energyRatio = 0.0; // mean level after it against before it
        double heldRatio = -1.0;  // the level before it against 200 ms earlier; -1: the take is younger
        double rise = -1.0;       // the wash's test (washRiseRatio); -1: not put to it
        // The swell's test: the take's loudest 30-10 ms before against its loudest before that (-1: the
        // take is younger), and how much brighter the 5 ms after are than the 50-3 ms before.
        double heldAtPeak = -1.0, brightening = 0.0;
        bool bright = false, overAWash = false, swell = false, confirmed = false;
    };
    const Figures& getLastFigures() const noexcept { return figures; }

private:
    // Sums over take frames [from, to), added a few frames at a time.
    struct Sums
    {
        int from = 0, next = 0, to = 0;
        double level = 0.0, squares = 0.0, differenceSquares = 0.0;

        void start (int first, int end) noexcept;
        void add (const CaptureRing& ring, juce::int64 takeStart, int frames) noexcept;
        int count() const noexcept { return to - from; }
    };

    double heldRatio (const CaptureRing& ring, juce::int64 takeStart) const noexcept;
    double riseOverTheWash() const noexcept;
    double brighteningAfter() const noexcept;

    int splitSearchFrames = 1, confirmFrames = 1;
    int washHeldFrames = 1, washReferenceFrames = 1, washReferenceGapFrames = 0;
    int swellFromFrames = 1, swellToFrames = 1;
    int beforeStep = 1, referenceStep = 1;
    double washDifferenceRatio = 0.0016; // squared: a ring at least this bright may be a cymbal's wash

    int candidate = -1;
    double held = -1.0;       // heldRatio() of the candidate
    double heldAtPeak = -1.0; // the swell's held ratio of the candidate
    // The level just before the candidate (with how bright it is: its squares and its first differences'
    // squares), the wash's own level and brightness further back, and what came from the candidate on.
    Sums before, reference, after;
    Figures figures;
};
