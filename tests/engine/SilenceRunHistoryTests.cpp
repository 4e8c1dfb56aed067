// The end rule's runs of silent frames, looked up by take frame: the run after each of the take's newest
// frames as long as it is held, nothing for frames before the take's own pushes began (a split's carried
// frames), and the lookup across the wrap.
#include "SilenceRunHistory.h"

#include <gtest/gtest.h>

TEST (SilenceRunHistory, GivesTheRunAfterEachFrameItStillHolds)
{
    SilenceRunHistory history;
    history.prepare (4);
    EXPECT_EQ (history.getLength(), 4);
    history.takeStarted (0);
    // Frame f is followed by a run of 10 * f + 1, for frames 0..9: the ring of 4 wraps twice.
    for (int f = 0; f < 10; ++f)
        history.push (10 * f + 1);

    struct Case
    {
        int frame, run;
    };
    for (const auto c : {Case{9, 91}, Case{8, 81}, Case{7, 71}, Case{6, 61}, Case{5, -1}, Case{0, -1}})
        EXPECT_EQ (history.runAfter (c.frame, 10), c.run) << c.frame;
}

TEST (SilenceRunHistory, HoldsNothingForFramesBeforeTheTakesPushesBegan)
{
    SilenceRunHistory history;
    history.prepare (8);
    history.takeStarted (0);
    for (int f = 0; f < 6; ++f)
        history.push (100 + f);

    // A split carries the old take's last 3 frames into a new one, which then records 2 of its own: frames
    // 0-2 of the new take were pushed as the old one's and are not its to ask about.
    history.takeStarted (3);
    history.push (7);
    history.push (8);
    EXPECT_EQ (history.runAfter (0, 5), -1);
    EXPECT_EQ (history.runAfter (2, 5), -1);
    EXPECT_EQ (history.runAfter (3, 5), 7);
    EXPECT_EQ (history.runAfter (4, 5), 8);
}
