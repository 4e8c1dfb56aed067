// Audition playback: the take mixed into the output at 0.85, block by block.
#include "EngineRig.h"

#include <gtest/gtest.h>

using namespace signals;

namespace
{
// A rig holding takes of the given peaks (quietest in slot (0, 0)), with the input then kept silent.
struct PlaybackRig : Rig
{
    explicit PlaybackRig (std::initializer_list<float> levels, int numChannels = 2)
        : Rig (numChannels)
    {
        play (hitsAt (levels));
        engine.setListening (false);
    }

    // The take's own samples, recovered from a playback of it over silence.
    std::vector<float> takeSamples (int row, int column)
    {
        const int n = engine.getSlotInfo (row, column).numSamples;
        engine.auditionSlot (row, column);
        auto out = play (Signal (n + blockSize));
        for (auto& s : out)
            s /= 0.85f;
        out.resize ((size_t)n);
        return out;
    }
};
} // namespace

TEST (AuditionPlayer, MixesOnTopOfInputAndGoesIdleAtTheEnd)
{
    PlaybackRig rig ({0.5f});
    const auto take = rig.takeSamples (0, 0);
    const int n = (int)take.size();
    ASSERT_GT (n, 1024);

    // Input of constant 0.1 passes through; the take is added once, then nothing.
    rig.engine.auditionSlot (0, 0);
    Signal input (n + 3 * rig.blockSize);
    for (auto& s : input.samples)
        s = 0.1f;
    const auto out = rig.play (input);
    for (int i = 0; i < n; ++i)
        ASSERT_NEAR (out[(size_t)i], 0.1f + 0.85f * take[(size_t)i], 1.0e-6f) << i;
    for (int i = n; i < input.size(); ++i)
        ASSERT_FLOAT_EQ (out[(size_t)i], 0.1f) << i;
    EXPECT_FALSE (rig.engine.isPlayingBack());
}

TEST (AuditionPlayer, ExactMultipleOfTheBlockGoesIdleOneBlockLater)
{
    PlaybackRig rig ({0.5f});
    const int n = rig.engine.getSlotInfo (0, 0).numSamples;
    rig.blockSize = n; // the take fills exactly one block
    rig.engine.auditionSlot (0, 0);
    rig.play (Signal (n));
    EXPECT_TRUE (rig.engine.isPlayingBack());
    const auto out = rig.play (Signal (n));
    EXPECT_FALSE (rig.engine.isPlayingBack());
    for (float s : out)
        ASSERT_EQ (s, 0.0f);
}

TEST (AuditionPlayer, NewAuditionReplacesThePlayingOne)
{
    PlaybackRig rig ({0.2f, 0.6f});
    const auto quiet = rig.takeSamples (0, 0);
    const auto loud = rig.takeSamples (0, 1);

    rig.engine.auditionSlot (0, 0);
    rig.play (Signal (rig.blockSize));
    rig.engine.auditionSlot (0, 1);
    const auto out = rig.play (Signal (rig.blockSize));
    for (int i = 0; i < rig.blockSize; ++i)
        ASSERT_NEAR (out[(size_t)i], 0.85f * loud[(size_t)i], 1.0e-6f) << i;
    (void)quiet;
}

TEST (AuditionPlayer, ClearStopsTheSoundAtTheNextBlock)
{
    PlaybackRig rig ({0.5f});
    rig.engine.auditionSlot (0, 0);
    rig.play (Signal (rig.blockSize));
    rig.engine.clearAllTakes();
    for (float s : rig.play (Signal (rig.blockSize)))
        ASSERT_EQ (s, 0.0f);
}

TEST (AuditionPlayer, EmptyOrOutOfRangeSlotsLeaveThePlayingTakeAlone)
{
    PlaybackRig rig ({0.5f});
    const auto take = rig.takeSamples (0, 0);
    rig.engine.auditionSlot (0, 0);
    rig.play (Signal (rig.blockSize));
    for (auto [row, column] : {std::pair{1, 0}, {6, 0}, {0, 2}, {-1, 0}})
        rig.engine.auditionSlot (row, column);
    const auto out = rig.play (Signal (rig.blockSize));
    for (int i = 0; i < rig.blockSize; ++i)
        ASSERT_NEAR (out[(size_t)i], 0.85f * take[(size_t)(rig.blockSize + i)], 1.0e-6f);
}

TEST (AuditionPlayer, MonoTakeSoundsOnEveryOutputChannel)
{
    PlaybackRig rig ({0.5f}, 1);
    const auto take = rig.takeSamples (0, 0);

    // The same engine, now on a stereo device: the mono take plays on both channels.
    rig.prepare (rate, 2);
    rig.engine.auditionSlot (0, 0);
    juce::AudioBuffer<float> buffer (2, rig.blockSize);
    buffer.clear();
    rig.processBlock (buffer);
    for (int i = 0; i < rig.blockSize; ++i)
    {
        ASSERT_NEAR (buffer.getSample (0, i), 0.85f * take[(size_t)i], 1.0e-6f);
        ASSERT_NEAR (buffer.getSample (1, i), 0.85f * take[(size_t)i], 1.0e-6f);
    }
}

TEST (AuditionPlayer, ATakeOfFewerChannelsThanTheBusPlaysOnlyOnItsOwn)
{
    PlaybackRig rig ({0.5f}, 2);
    const auto take = rig.takeSamples (0, 0);

    // The same engine, now on four channels: the stereo take plays on the first two.
    rig.prepare (rate, 4);
    rig.engine.auditionSlot (0, 0);
    juce::AudioBuffer<float> buffer (4, rig.blockSize);
    buffer.clear();
    rig.processBlock (buffer);
    for (int i = 0; i < rig.blockSize; ++i)
    {
        ASSERT_NEAR (buffer.getSample (0, i), 0.85f * take[(size_t)i], 1.0e-6f);
        ASSERT_NEAR (buffer.getSample (1, i), 0.85f * take[(size_t)i], 1.0e-6f);
        ASSERT_EQ (buffer.getSample (2, i), 0.0f) << i;
        ASSERT_EQ (buffer.getSample (3, i), 0.0f) << i;
    }
}
