// Takes kept in a host's project: what comes back is what a save would write, whatever the channel count,
// and a block whose data does not hold what its header says is refused whole.
#include "TakeArchive.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
constexpr double step = 1.0 / 8388608.0; // one 24-bit step

// A take of noise up to full scale and past it, with both extremes and the values either side of a step's
// middle, where a rounding that differs from a save's shows.
Take makeTake (int channels, int frames, int sequence)
{
    Take take;
    take.audio.setSize (channels, frames);
    std::mt19937 random ((unsigned)(channels * 100 + sequence));
    std::uniform_real_distribution<float> sample (-1.05f, 1.05f);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            take.audio.setSample (c, i, sample (random));
    const float edges[] = {
        1.0f, -1.0f, (float)(0.5 * step), (float)(-0.5 * step), (float)(1000.5 * step), (float)(-7.5 * step),
        0.0f};
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < (int)std::size (edges); ++i)
            take.audio.setSample (c, (c + i * 3) % frames, edges[i]);
    take.peak = 0.9f;
    take.rms = 0.3f;
    take.sampleRate = 48000.0;
    take.sequence = sequence;
    return take;
}

juce::MemoryBlock blockOf (const std::vector<TakeArchive::Entry>& entries)
{
    juce::MemoryOutputStream out;
    TakeArchive::writeBlock (out, entries);
    return out.getMemoryBlock();
}

std::vector<Take> read (const juce::MemoryBlock& block)
{
    return TakeArchive::readBlock (block.getData(), block.getSize());
}
} // namespace

TEST (TakeArchive, TakesComeBackAsASaveWritesThemForOneTwoNineAndSixteenChannels)
{
    for (int channels : {1, 2, 9, 16})
    {
        const auto take = makeTake (channels, 1500, 4);
        const auto entry = TakeArchive::entryFor (take, take.audio);
        ASSERT_FALSE (entry.flac->isEmpty()) << channels;
        const auto block = blockOf ({entry});
        EXPECT_EQ (block.getSize(), TakeArchive::blockSize ({entry})) << channels;

        const auto back = read (block);
        ASSERT_EQ (back.size(), 1u) << channels;
        const auto& got = back[0];
        ASSERT_EQ (got.audio.getNumChannels(), channels);
        ASSERT_EQ (got.audio.getNumSamples(), 1500);
        EXPECT_EQ (got.sequence, 4);
        EXPECT_EQ (got.peak, 0.9f);
        EXPECT_EQ (got.rms, 0.3f);
        EXPECT_EQ (got.sampleRate, 48000.0);

        // Every sample on its own 24-bit step, clipped at full scale as a save clips it ...
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < 1500; ++i)
            {
                const double wanted = juce::jlimit (-1.0, 1.0 - step, (double)take.audio.getSample (c, i));
                ASSERT_NEAR (got.audio.getSample (c, i), wanted, step)
                    << channels << " ch " << c << " at " << i;
            }
        // ... and the same bits again when it is kept a second time: a restored take saves the same file.
        EXPECT_EQ (TakeArchive::encodeAudio (got.audio, got.sampleRate), *entry.flac) << channels;
    }
}

TEST (TakeArchive, SeveralTakesComeBackInTheirOrder)
{
    const auto a = makeTake (2, 800, 7), b = makeTake (1, 1200, 3), c = makeTake (9, 600, 5);
    const auto back = read (blockOf ({TakeArchive::entryFor (a, a.audio), TakeArchive::entryFor (b, b.audio),
                                      TakeArchive::entryFor (c, c.audio)}));
    ASSERT_EQ (back.size(), 3u);
    EXPECT_EQ (back[0].sequence, 7);
    EXPECT_EQ (back[1].sequence, 3);
    EXPECT_EQ (back[2].sequence, 5);
    EXPECT_EQ (back[1].audio.getNumSamples(), 1200);
    EXPECT_EQ (back[2].audio.getNumChannels(), 9);
}

TEST (TakeArchive, DataThatDoesNotHoldWhatItsHeaderSaysIsRefusedWhole)
{
    const auto wide = makeTake (9, 1000, 1), narrow = makeTake (2, 1000, 2);
    const auto good = TakeArchive::entryFor (narrow, narrow.audio);
    const auto base = TakeArchive::entryFor (wide, wide.audio);

    // The data replaced by `data`, its checksum kept true, so that only the decoding can find the fault.
    auto withData = [&] (juce::MemoryBlock data)
    {
        auto e = base;
        e.flacChecksum = TakeArchive::checksum (data);
        e.flac = std::make_shared<juce::MemoryBlock> (std::move (data));
        return e;
    };
    auto withSize = [&] (size_t at, int bytes)
    {
        juce::MemoryBlock data (*base.flac);
        const auto le = juce::ByteOrder::swapIfBigEndian ((juce::uint32)bytes);
        data.copyFrom (&le, (int)at, 4);
        return withData (data);
    };
    auto withTail = [&]
    {
        juce::MemoryBlock data (*base.flac);
        data.append ("\0\0\0\0", 4);
        return withData (data);
    };
    auto withField = [&] (auto change)
    {
        auto e = base;
        change (e);
        return e;
    };
    const auto firstStreamBytes = (int)juce::ByteOrder::littleEndianInt (base.flac->getData());
    const struct
    {
        const char* what;
        TakeArchive::Entry entry;
    } cases[] = {
        {"a checksum that is not the data's", withField ([] (auto& e) { e.flacChecksum ^= 1; })},
        {"a first stream longer than the data", withSize (0, 1 << 30)},
        {"a first stream of no bytes", withSize (0, 0)},
        {"a second stream's size cut short", withSize (4 + (size_t)firstStreamBytes, 100)},
        {"bytes after the last stream", withTail()},
        {"more channels than the streams hold (16)", withField ([] (auto& e) { e.channels = 16; })},
        // The count is outside the checksum: one bit off makes the nine channels' two streams read as one.
        {"fewer channels than the streams hold (8)", withField ([] (auto& e) { e.channels = 8; })},
        {"fewer channels than the streams hold (1)", withField ([] (auto& e) { e.channels = 1; })},
        {"more channels than the streams hold (11)", withField ([] (auto& e) { e.channels = 11; })},
        {"more frames than the streams hold", withField ([] (auto& e) { e.frames = 1001; })},
        {"another sample rate than the streams'", withField ([] (auto& e) { e.take.sampleRate = 44100.0; })},
    };
    ASSERT_EQ (read (blockOf ({good, base})).size(), 2u);
    for (const auto& c : cases)
    {
        EXPECT_TRUE (read (blockOf ({c.entry})).empty()) << c.what;
        // A good take before it does not come back alone.
        EXPECT_TRUE (read (blockOf ({good, c.entry})).empty()) << c.what;
    }
}
