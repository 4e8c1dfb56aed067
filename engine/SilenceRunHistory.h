#pragma once

#include <juce_core/juce_core.h>

// The end rule's run of silent frames after each of a take's last frames, kept far enough back to judge
// the frames before a waiting candidate's pre-roll. Frames are the take's, counted as the detector counts
// them; the history of a take holds only what was pushed since it started, so after a split the carried
// frames (recorded as the old take's) are not the new one's to ask about.
class SilenceRunHistory
{
public:
    // Not for the audio thread.
    void prepare (int framesToKeep);

    int getLength() const noexcept { return length; }

    // A take starts whose frames from `firstFrame` on will be pushed.
    void takeStarted (int firstFrame) noexcept { from = firstFrame; }

    // The run after the take's newest frame.
    void push (int silenceRun) noexcept
    {
        runs[next] = silenceRun;
        if (++next == length)
            next = 0;
    }

    // The run after take frame `frame`, with `framesRecorded` frames of the take pushed; -1 when the frame
    // came before the take's pushes started or is too far back to be held.
    int runAfter (int frame, int framesRecorded) const noexcept
    {
        jassert (frame < framesRecorded);
        if (frame < from || frame < framesRecorded - length)
            return -1;
        int slot = next - (framesRecorded - frame);
        if (slot < 0)
            slot += length;
        return runs[slot];
    }

private:
    juce::HeapBlock<int> runs;
    int length = 1, from = 0, next = 0; // next: the slot to write
};
