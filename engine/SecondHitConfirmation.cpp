#include "SecondHitConfirmation.h"

#include "DetectorTuning.h"

using namespace DetectorTuning;

void SecondHitConfirmation::prepare (double sampleRate, int splitSearch, int confirm)
{
    const auto frames = [sampleRate] (double seconds)
    { return std::max (1, juce::roundToInt (sampleRate * seconds)); };
    splitSearchFrames = splitSearch;
    confirmFrames = confirm;
    washHeldFrames = frames (washHeldMs / 1000.0);
    washReferenceGapFrames = frames (washReferenceGapSeconds);
    washReferenceFrames = std::max (washReferenceGapFrames + 1, frames (washReferenceSeconds));
    swellToFrames = frames (swellToSeconds);
    swellFromFrames = std::max (swellToFrames + 1, frames (swellFromSeconds));
    // Enough of each sum before the candidate every frame to have it complete when the wait is over.
    beforeStep = splitSearchFrames / confirmFrames + 1;
    referenceStep = (washReferenceFrames - washReferenceGapFrames) / confirmFrames + 1;
    // A sine's first differences have 2 sin (pi f / rate) times its RMS.
    washDifferenceRatio =
        juce::square (2.0 * std::sin (juce::MathConstants<double>::pi * washBrightnessHz / sampleRate));
    clear();
}

void SecondHitConfirmation::Sums::start (int first, int end) noexcept
{
    from = next = first;
    to = end;
    level = squares = differenceSquares = 0.0;
}

void SecondHitConfirmation::Sums::add (const CaptureRing& ring, juce::int64 takeStart, int frames) noexcept
{
    for (int i = 0; i < frames && next < to; ++i)
    {
        const auto position = takeStart + next++;
        level += ring.levelAt (position);
        if (ring.keepsFrameEnergies())
        {
            squares += ring.energyAt (position);
            differenceSquares += ring.differenceEnergyAt (position);
            continue;
        }
        for (int k = 0; k < ring.getNumLevelChannels(); ++k)
        {
            const int c = ring.getLevelChannel (k);
            const double v = ring.sampleAt (c, position), difference = v - ring.sampleAt (c, position - 1);
            squares += v * v;
            differenceSquares += difference * difference;
        }
    }
}

void SecondHitConfirmation::mark (const CaptureRing& ring, juce::int64 takeStart, int recordedFrames) noexcept
{
    candidate = recordedFrames;
    before.start (std::max (0, candidate - splitSearchFrames), candidate);
    after.start (candidate, candidate + confirmFrames);
    held = heldRatio (ring, takeStart);
    // The ring's own level and brightness before the candidate: the wash's, and what a swell's rise is
    // no brighter than.
    reference.start (std::max (0, candidate - washReferenceFrames),
                     std::max (0, candidate - washReferenceGapFrames));

    heldAtPeak = -1.0;
    if (candidate >= swellFromFrames + swellToFrames)
    {
        const auto to = takeStart + candidate - swellToFrames;
        const float past = ring.maxLevel (takeStart, to);
        heldAtPeak =
            past > 0.0f ? ring.maxLevel (to - (swellFromFrames - swellToFrames), to) / (double)past : 0.0;
    }
}

void SecondHitConfirmation::follow (const CaptureRing& ring, juce::int64 takeStart,
                                    int recordedFrames) noexcept
{
    if (recordedFrames - 1 == after.next)
        after.add (ring, takeStart, 1);
    before.add (ring, takeStart, beforeStep);
    reference.add (ring, takeStart, referenceStep);
}

// The loudest level just before the candidate against the loudest of as long a stretch washHeldMs earlier,
// once the take reaches back that far, and far enough for the wash's own level (-1 before).
double SecondHitConfirmation::heldRatio (const CaptureRing& ring, juce::int64 takeStart) const noexcept
{
    if (candidate - washHeldFrames < splitSearchFrames || candidate < washReferenceFrames)
        return -1.0;
    const auto at = takeStart + candidate;
    const float now = ring.maxLevel (at - splitSearchFrames, at);
    const float earlier = ring.maxLevel (at - washHeldFrames - splitSearchFrames, at - washHeldFrames);
    return earlier > 0.0f ? now / (double)earlier : std::numeric_limits<double>::max();
}

// How far the level and the RMS of the first differences after the candidate rose together above the
// wash's own before it: the product of the two ratios. A ring silent all that time counts as risen without
// bound.
double SecondHitConfirmation::riseOverTheWash() const noexcept
{
    const int measured = after.next - after.from;
    if (reference.level <= 0.0 || reference.differenceSquares <= 0.0 || measured <= 0)
        return std::numeric_limits<double>::max();
    const double levelRise = (after.level / measured) / (reference.level / reference.count());
    const double brightnessRise =
        std::sqrt ((after.differenceSquares / measured) / (reference.differenceSquares / reference.count()));
    return levelRise * brightnessRise;
}

// How much brighter the candidate's frames are than the ring before it: the RMS of their first differences
// against their RMS, over the same of the 50-3 ms before.
double SecondHitConfirmation::brighteningAfter() const noexcept
{
    if (reference.squares <= 0.0 || reference.differenceSquares <= 0.0 || after.squares <= 0.0)
        return std::numeric_limits<double>::max();
    return std::sqrt ((after.differenceSquares / after.squares) /
                      (reference.differenceSquares / reference.squares));
}

bool SecondHitConfirmation::settle (const CaptureRing& ring, juce::int64 takeStart) noexcept
{
    bool confirmed = false;
    const int measured = after.next - candidate;
    if (candidate > before.from && measured > 0)
    {
        before.add (ring, takeStart, before.to - before.next);
        reference.add (ring, takeStart, reference.to - reference.next);

        const double beforeMean = before.level / before.count();
        const double afterMean = after.level / measured;
        const bool bright = before.differenceSquares >= washDifferenceRatio * before.squares;
        const bool overAWash = bright && held >= washHeldRatio;
        const double rise = overAWash ? riseOverTheWash() : -1.0;
        const double brightening = brighteningAfter();
        const bool swell = heldAtPeak >= swellHeldRatio && brightening < swellBrightnessRatio;
        confirmed =
            afterMean >= confirmEnergyRatio * beforeMean && (!overAWash || rise >= washRiseRatio) && !swell;

        ++figures.settled;
        figures.energyRatio = beforeMean > 0.0 ? afterMean / beforeMean : 0.0;
        figures.heldRatio = held;
        figures.rise = rise;
        figures.bright = bright;
        figures.overAWash = overAWash;
        figures.heldAtPeak = heldAtPeak;
        figures.brightening = brightening;
        figures.swell = swell;
        figures.confirmed = confirmed;
    }
    clear();
    return confirmed;
}
