// The tool's read-ahead hands the engine the frames a session reads, to the bit, whatever the block size:
// across chunk boundaries, in the short last block, for several files of different lengths, and with
// several readers taking the chunks in turn. A read error stops it at the block whose read failed.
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

class ReadAheadTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (folder.createDirectory()); }

    // A session of `files`; false (and a failure) when it does not open.
    bool open (MicSession& session, const juce::StringArray& files, int block)
    {
        juce::String error;
        EXPECT_TRUE (session.open (files, folder, {}, block, error)) << error;
        return error.isEmpty();
    }

    // Sources on `count` sessions of their own, each as the session constructor's copies are.
    std::vector<ReadAhead::Source> sourcesOn (const juce::StringArray& files, int block, int count)
    {
        std::vector<ReadAhead::Source> sources;
        for (int i = 0; i < count; ++i)
        {
            auto& s = *sessions.emplace_back (std::make_unique<MicSession>());
            if (!open (s, files, block))
                return {};
            sources.push_back ([&s] (juce::AudioBuffer<float>& b, juce::int64 p, int n)
                               { return s.read (b, p, n); });
        }
        return sources;
    }

    // Takes every block from `input` and compares it with `direct`'s read of it. Returns the frame `next`
    // reported a failure at, or -1 when every block came; counts the blocks whose channels differ.
    static juce::int64 takeAll (ReadAhead& input, MicSession& direct, int block, int& differing)
    {
        const int channels = direct.getNumChannels();
        juce::AudioBuffer<float> got, expected (channels, block);
        differing = 0;
        for (juce::int64 position = 0; position < direct.getLength();)
        {
            const int n = (int)std::min<juce::int64> (block, direct.getLength() - position);
            juce::int64 failedAt = -1;
            if (!input.next (n, got, failedAt))
                return failedAt;
            expected.setSize (channels, n, false, false, true);
            EXPECT_TRUE (direct.read (expected, position, n));
            EXPECT_EQ (got.getNumSamples(), n);
            for (int c = 0; c < channels; ++c)
                differing += std::memcmp (got.getReadPointer (c), expected.getReadPointer (c),
                                          sizeof (float) * (size_t)n) != 0;
            position += n;
        }
        return -1;
    }

    juce::TemporaryFile folderFile;
    const juce::File folder = folderFile.getFile();
    std::vector<std::unique_ptr<MicSession>> sessions;
};
} // namespace

TEST_F (ReadAheadTest, GivesTheFramesTheSessionReadsForEveryBlockSizeAndReaderCount)
{
    // A 16-channel file (chunks of 16384 frames), three channels in one file and a mono file a few frames
    // shorter (chunks of 65536 frames), and a mono AIFF (chunks of 262144 frames), each read as a session.
    constexpr int frames = 600003;
    writeAudio (folder.getChildFile ("mics.wav"), noise (3, frames, 1), 48000.0, 24);
    writeAudio (folder.getChildFile ("room.wav"), noise (1, frames - 5, 2), 48000.0, 24);
    writeAudio (folder.getChildFile ("kit.wav"), noise (16, frames, 3), 48000.0, 16);
    writeAudio (folder.getChildFile ("snare.aiff"), noise (1, frames, 4), 48000.0, 24);

    for (const auto& files : {juce::StringArray ("mics.wav"), juce::StringArray ("mics.wav", "room.wav"),
                              juce::StringArray ("kit.wav"), juce::StringArray ("snare.aiff")})
        for (const int block : {1000, 512, 7, 65536})
            for (const int readers : {1, 2, 3, 5})
            {
                SCOPED_TRACE (files.joinIntoString (" ") + ", blocks of " + juce::String (block) + ", " +
                              juce::String (readers) + " readers");
                MicSession direct;
                ASSERT_TRUE (open (direct, files, block));
                auto sources = sourcesOn (files, block, readers);
                ASSERT_EQ ((int)sources.size(), readers);
                ReadAhead input (std::move (sources), direct.getNumChannels(), direct.getLength(), block);
                ASSERT_LT (input.getChunkFrames(), frames / 2) << "the session must span several chunks";

                int differing = 0;
                EXPECT_EQ (takeAll (input, direct, block, differing), -1);
                EXPECT_EQ (differing, 0);
            }
}

TEST_F (ReadAheadTest, ASessionOfUncompressedFilesIsReadByItsCopiesAsItselfReadsIt)
{
    constexpr int frames = 300001;
    writeAudio (folder.getChildFile ("close.wav"), noise (2, frames, 5), 48000.0, 24);
    writeAudio (folder.getChildFile ("room.aiff"), noise (2, frames, 6), 48000.0, 16);
    writeAudio (folder.getChildFile ("close.flac"), noise (2, frames, 7), 48000.0, 24);
    writeAudio (folder.getChildFile ("close.ogg"), noise (2, frames, 8), 48000.0, 16);

    struct Case
    {
        juce::StringArray files;
        bool readAlike;
    };
    for (const auto& [files, readAlike] :
         {Case{{"close.wav"}, true}, Case{{"close.wav", "room.aiff"}, true}, Case{{"close.flac"}, false},
          Case{{"close.wav", "close.ogg"}, false}})
    {
        SCOPED_TRACE (files.joinIntoString (" "));
        MicSession session, direct;
        ASSERT_TRUE (open (session, files, 256));
        ASSERT_TRUE (open (direct, files, 256));
        EXPECT_EQ (session.readsAlikeAtAnyPosition(), readAlike);

        ReadAhead input (session, session.getLength(), 256);
        EXPECT_EQ (input.getNumReaders(), ReadAhead::readersFor (session));
        EXPECT_TRUE (readAlike || input.getNumReaders() == 1);
        int differing = 0;
        EXPECT_EQ (takeAll (input, direct, 256, differing), -1);
        EXPECT_EQ (differing, 0);
    }
}

TEST_F (ReadAheadTest, AFailedReadStopsItAtTheBlockWhoseReadFailed)
{
    constexpr int frames = 200000, block = 500;
    writeAudio (folder.getChildFile ("kit.wav"), noise (16, frames, 9), 48000.0, 24);
    const juce::StringArray files ("kit.wav");

    // Frames in the first block, inside a chunk, the first frame of a later chunk (16000 frames of 16
    // channels in blocks of 500) and in the last block.
    for (const juce::int64 bad : {0, 70123, 48000, frames - 1})
        for (const int readers : {1, 2, 3})
        {
            SCOPED_TRACE ("frame " + juce::String (bad) + ", " + juce::String (readers) + " readers");
            MicSession direct;
            ASSERT_TRUE (open (direct, files, block));
            auto sources = sourcesOn (files, block, readers);
            ASSERT_EQ ((int)sources.size(), readers);
            for (auto& source : sources)
                source = [read = source, bad] (juce::AudioBuffer<float>& b, juce::int64 p, int n)
                { return (bad < p || bad >= p + n) && read (b, p, n); };
            ReadAhead input (std::move (sources), 16, frames, block);
            ASSERT_EQ (input.getChunkFrames(), 16000);

            int differing = 0;
            EXPECT_EQ (takeAll (input, direct, block, differing), bad / block * block);
            EXPECT_EQ (differing, 0);
        }
}

TEST_F (ReadAheadTest, AFileGoneSinceTheSessionOpenedLeavesItToTheSessionsOwnReader)
{
    constexpr int frames = 300001;
    const auto file = folder.getChildFile ("close.wav");
    writeAudio (file, noise (4, frames, 10), 48000.0, 24);
    MicSession session, direct;
    ASSERT_TRUE (open (session, {"close.wav"}, 256));
    ASSERT_TRUE (open (direct, {"close.wav"}, 256));
    ASSERT_TRUE (file.deleteFile());

    ReadAhead input (session, session.getLength(), 256);
    EXPECT_EQ (input.getNumReaders(), 1);
    int differing = 0;
    EXPECT_EQ (takeAll (input, direct, 256, differing), -1);
    EXPECT_EQ (differing, 0);
}
