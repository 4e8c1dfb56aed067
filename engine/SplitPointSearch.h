#pragma once

#include "CaptureRing.h"
#include "QuietestPointIndex.h"

// Where a take is cut when a new hit begins inside it: the frame in the window before the hit whose
// neighbourhood (the loudest level within a third of a millisecond either side, not reaching outside the
// window) is quietest; the earliest of equals. Reads the capture ring's block maxima and the running index
// of neighbourhood levels, never the whole window.
class SplitPointSearch
{
public:
    SplitPointSearch (const CaptureRing& ringToSearch, const QuietestPointIndex& indexToUse)
        : ring (ringToSearch)
        , index (indexToUse)
    {
    }

    void setWindow (int frames) noexcept { windowFrames = frames; }

    // The quietest frame of the take (which starts at ring position `takeStart` and has `recordedFrames`
    // frames) in the window before its frame `position`.
    int quietestFrameBefore (juce::int64 takeStart, int position, int recordedFrames) const noexcept;

private:
    const CaptureRing& ring;
    const QuietestPointIndex& index;
    int windowFrames = 1;
};
