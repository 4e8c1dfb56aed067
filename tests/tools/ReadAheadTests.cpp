// The tool's read-ahead hands the engine the frames a session reads, to the bit, whatever the block size:
// across chunk boundaries, in the short last block, and for several files of different lengths.
#include "ToolTestSupport.h"
#include "ReadAhead.h"

#include <gtest/gtest.h>

#include <random>

using namespace ToolTest;

namespace
{
juce::AudioBuffer<float> noise (int channels, int frames, unsigned seed)
{
    juce::AudioBuffer<float> audio (channels, frames);
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> value (-0.9f, 0.9f);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            audio.setSample (c, i, value (rng));
    return audio;
}
} // namespace

TEST (ReadAhead, GivesTheFramesTheSessionReadsForEveryBlockSize)
{
    juce::TemporaryFile folderFile;
    const auto folder = folderFile.getFile();
    ASSERT_TRUE (folder.createDirectory());
    // One file of three channels, and a mono file a few frames shorter, read together as one session.
    constexpr int frames = 200003;
    writeAudio (folder.getChildFile ("mics.wav"), noise (3, frames, 1), 48000.0, 24);
    writeAudio (folder.getChildFile ("room.wav"), noise (1, frames - 5, 2), 48000.0, 24);

    for (const auto& files : {juce::StringArray ("mics.wav"), juce::StringArray ("mics.wav", "room.wav")})
        for (const int block : {1000, 512, 7, 65536})
        {
            SCOPED_TRACE (files.joinIntoString (" ") + ", blocks of " + juce::String (block));
            MicSession ahead, direct;
            juce::String error;
            ASSERT_TRUE (ahead.open (files, folder, {}, block, error)) << error;
            ASSERT_TRUE (direct.open (files, folder, {}, block, error)) << error;
            const int channels = direct.getNumChannels();

            ReadAhead input (ahead, ahead.getLength(), block);
            juce::AudioBuffer<float> got, expected (channels, block);
            int differing = 0;
            for (juce::int64 position = 0; position < direct.getLength();)
            {
                const int n = (int)std::min<juce::int64> (block, direct.getLength() - position);
                juce::int64 failedAt = -1;
                ASSERT_TRUE (input.next (n, got, failedAt));
                expected.setSize (channels, n, false, false, true);
                ASSERT_TRUE (direct.read (expected, position, n));
                ASSERT_EQ (got.getNumSamples(), n);
                for (int c = 0; c < channels; ++c)
                    differing += std::memcmp (got.getReadPointer (c), expected.getReadPointer (c),
                                              sizeof (float) * (size_t)n) != 0;
                position += n;
            }
            EXPECT_EQ (differing, 0);
        }
}
