// Which close mic claims a hit of a one-recording kit.
#include "SessionSplit.h"

#include <gtest/gtest.h>

using namespace SessionSplit;

TEST (SessionSplit, TheLoudestCloseMicClaimsAHitOnlyByTheMargin)
{
    // Three channels: kick close, snare close (a stereo pair on channels 2-3 for the snare).
    const std::vector<CloseMic> mics{{0, 1}, {1, 2}};
    const struct
    {
        const char* what;
        float kick, snareTop, snareBottom; // constant levels on each channel
        int drum;
    } cases[] = {
        {"kick alone, snare mic 10 dB down", 0.5f, 0.158f, 0.158f, 0},
        {"snare on both its channels", 0.05f, 0.4f, 0.4f, 1},
        {"just over the margin", 0.5f, 0.2500f, 0.2500f, 0}, // 6.02 dB
        {"just under the margin", 0.5f, 0.2530f, 0.2530f, -1},
        {"both alike", 0.3f, 0.3f, 0.3f, -1},
        {"silence", 0.0f, 0.0f, 0.0f, -1},
        // The snare's pair counts as one mic: one loud channel of two is 3 dB below it.
        {"one of the snare's two channels", 0.0f, 0.5f, 0.0f, 1},
    };
    for (const auto& c : cases)
    {
        juce::AudioBuffer<float> take (3, 100);
        for (int i = 0; i < 100; ++i)
        {
            take.setSample (0, i, c.kick);
            take.setSample (1, i, c.snareTop);
            take.setSample (2, i, c.snareBottom);
        }
        const auto claimed = claim (take, mics);
        EXPECT_EQ (claimed.drum, c.drum) << c.what << ", lead " << claimed.leadDb << " dB";
        ASSERT_EQ (claimed.levelsDb.size(), 2u);
    }

    // One close mic alone claims whatever it hears.
    juce::AudioBuffer<float> take (1, 10);
    take.clear();
    take.setSample (0, 3, 0.1f);
    EXPECT_EQ (claim (take, {{0, 1}}).drum, 0);
}
