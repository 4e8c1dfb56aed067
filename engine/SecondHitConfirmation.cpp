#include "SecondHitConfirmation.h"

#include "DetectorTuning.h"

using namespace DetectorTuning;

void SecondHitConfirmation::prepare (double sampleRate, int splitSearch, int confirm)
{
    splitSearchFrames = splitSearch;
    confirmFrames = confirm;
    washHeldFrames = std::max (1, juce::roundToInt (sampleRate * washHeldMs / 1000.0));
    // A sine's first differences have 2 sin (pi f / rate) times its RMS.
    washDifferenceRatio =
        juce::square (2.0 * std::sin (juce::MathConstants<double>::pi * washBrightnessHz / sampleRate));
    clear();
}

void SecondHitConfirmation::mark (int recordedFrames) noexcept
{
    candidate = recordedFrames;
    beforeFrom = beforeNext = std::max (0, candidate - splitSearchFrames);
    beforeSum = afterSum = beforeSquares = beforeDifferenceSquares = 0.0;
}

void SecondHitConfirmation::sumBefore (const CaptureRing& ring, juce::int64 takeStart) noexcept
{
    const auto position = takeStart + beforeNext++;
    beforeSum += ring.levelAt (position);
    for (int c = 0; c < ring.getNumChannels(); ++c)
    {
        const double v = ring.sampleAt (c, position), difference = v - ring.sampleAt (c, position - 1);
        beforeSquares += v * v;
        beforeDifferenceSquares += difference * difference;
    }
}

void SecondHitConfirmation::follow (const CaptureRing& ring, juce::int64 takeStart,
                                    int recordedFrames) noexcept
{
    const int newest = recordedFrames - 1;
    if (newest < candidate + confirmFrames)
        afterSum += ring.levelAt (takeStart + newest);

    // Enough of the sum before the candidate each frame to have it complete when the wait is over.
    const int step = splitSearchFrames / confirmFrames + 1;
    for (int i = 0; i < step && beforeNext < candidate; ++i)
        sumBefore (ring, takeStart);
}

bool SecondHitConfirmation::settle (const CaptureRing& ring, juce::int64 takeStart,
                                    int recordedFrames) noexcept
{
    const int from = beforeFrom;
    const int to = std::min (recordedFrames, candidate + confirmFrames);
    bool confirmed = false;
    if (candidate > from && to > candidate)
    {
        while (beforeNext < candidate)
            sumBefore (ring, takeStart);

        const double before = beforeSum / (candidate - from);
        const double after = afterSum / (to - candidate);
        const bool overAWash = isOverAWash (ring, takeStart);
        confirmed = after >= (overAWash ? washEnergyRatio : confirmEnergyRatio) * before;
        ++figures.settled;
        figures.energyRatio = before > 0.0 ? after / before : 0.0;
        figures.overAWash = overAWash;
        figures.confirmed = confirmed;
    }
    clear();
    return confirmed;
}

bool SecondHitConfirmation::isOverAWash (const CaptureRing& ring, juce::int64 takeStart) noexcept
{
    const int back = candidate - washHeldFrames;
    figures.bright = beforeDifferenceSquares >= washDifferenceRatio * beforeSquares;
    figures.heldRatio = -1.0;
    if (back < splitSearchFrames)
        return false;
    const float now = ring.maxLevel (takeStart + candidate - splitSearchFrames, takeStart + candidate);
    const float earlier = ring.maxLevel (takeStart + back - splitSearchFrames, takeStart + back);
    figures.heldRatio = earlier > 0.0f ? now / earlier : 0.0;
    return figures.bright && now >= washHeldRatio * earlier;
}
