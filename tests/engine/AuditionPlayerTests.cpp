// Audition playback: the take mixed into the output at 0.85, block by block; through the engine, and the
// player alone where its own rules show.
#include "AuditionPlayer.h"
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
    std::vector<float> takeSamples (int layer, int variant)
    {
        const int n = engine.getSlotInfo (layer, variant).numSamples;
        engine.auditionSlot (layer, variant);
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
    for (auto [layer, variant] : {std::pair{1, 0}, {6, 0}, {0, 2}, {-1, 0}})
        rig.engine.auditionSlot (layer, variant);
    const auto out = rig.play (Signal (rig.blockSize));
    for (int i = 0; i < rig.blockSize; ++i)
        ASSERT_NEAR (out[(size_t)i], 0.85f * take[(size_t)(rig.blockSize + i)], 1.0e-6f);
}

TEST (AuditionPlayer, ATakePlaysOnTheChannelsItWasRecordedOnAndAMonoTakeOnEveryOne)
{
    // The same engine, once its takes are in, prepared for a bus of more channels than they have.
    const struct
    {
        const char* what;
        int takeChannels, busChannels, sounding;
    } cases[] = {
        {"a mono take on a stereo device: both channels", 1, 2, 2},
        {"a stereo take on four channels: the first two", 2, 4, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PlaybackRig rig ({0.5f}, c.takeChannels);
        const auto take = rig.takeSamples (0, 0);

        rig.prepare (rate, c.busChannels);
        rig.engine.auditionSlot (0, 0);
        juce::AudioBuffer<float> buffer (c.busChannels, rig.blockSize);
        buffer.clear();
        rig.processBlock (buffer);
        for (int ch = 0; ch < c.busChannels; ++ch)
            for (int i = 0; i < rig.blockSize; ++i)
            {
                if (ch < c.sounding)
                {
                    ASSERT_NEAR (buffer.getSample (ch, i), 0.85f * take[(size_t)i], 1.0e-6f)
                        << ch << " at " << i;
                }
                else
                {
                    ASSERT_EQ (buffer.getSample (ch, i), 0.0f) << ch << " at " << i;
                }
            }
    }
}

namespace
{
// A take whose channel c holds c + 1 at every frame, so that an output shows which channel reached it.
juce::AudioBuffer<float> numberedTake (int channels, int frames)
{
    juce::AudioBuffer<float> take (channels, frames);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (take.getWritePointer (c), (float)(c + 1), frames);
    return take;
}
} // namespace

TEST (AuditionPlayer, EachChannelGoesToItsOwnOutputAndOnlyToTheOutputsGiven)
{
    const struct
    {
        int takeChannels, outputs;
        std::vector<float> heard; // per channel of a four-channel buffer, in units of the gain
    } cases[] = {
        {1, 4, {1, 1, 1, 1}}, // mono on every output
        {1, 2, {1, 1, 0, 0}}, // ... of those given
        {2, 4, {1, 2, 0, 0}}, // fewer channels than outputs: the rest stay as they are
        {4, 2, {1, 2, 0, 0}}, // more: those beyond the outputs are not heard
    };
    for (const auto& c : cases)
    {
        AuditionPlayer player;
        player.play (numberedTake (c.takeChannels, 100));
        juce::AudioBuffer<float> buffer (4, 64);
        buffer.clear();
        player.mixInto (buffer, c.outputs, 64);
        for (int ch = 0; ch < 4; ++ch)
            for (int i = 0; i < 64; ++i)
                ASSERT_FLOAT_EQ (buffer.getSample (ch, i), AuditionPlayer::gain * c.heard[(size_t)ch])
                    << c.takeChannels << " channels on " << c.outputs << " outputs: channel " << ch;
    }
}

TEST (AuditionPlayer, StopSilencesTheNextBlockAndAnEmptyTakeChangesNothing)
{
    AuditionPlayer player;
    juce::AudioBuffer<float> buffer (1, 32);
    auto heard = [&]
    {
        buffer.clear();
        player.mixInto (buffer, 1, 32);
        return buffer.getSample (0, 31);
    };
    player.play (numberedTake (1, 1000));
    EXPECT_FLOAT_EQ (heard(), AuditionPlayer::gain);
    player.play (juce::AudioBuffer<float> (1, 0));
    player.play (juce::AudioBuffer<float> (0, 100));
    EXPECT_FLOAT_EQ (heard(), AuditionPlayer::gain);
    EXPECT_TRUE (player.isPlaying());

    player.stop();
    EXPECT_TRUE (player.isPlaying()); // until the audio thread has taken the stop
    EXPECT_EQ (heard(), 0.0f);
    EXPECT_FALSE (player.isPlaying());
    player.play (numberedTake (1, 1000)); // and plays again from the start
    EXPECT_FLOAT_EQ (heard(), AuditionPlayer::gain);
}
