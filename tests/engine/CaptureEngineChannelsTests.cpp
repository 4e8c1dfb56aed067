// The capture engine with the channels of a multi-mic session: every take holds every channel, cut at the
// same frames; only the detection channels start and end takes and order them by loudness.
#include "CaptureEngine.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
constexpr double rate = 48000.0;
constexpr int channels = 5;
constexpr int block = 256;

// A decaying tone starting at `seconds`, added to one channel.
void addHit (juce::AudioBuffer<float>& audio, int channel, double seconds, float level, double hz)
{
    const int start = (int)(seconds * rate);
    for (int i = 0; i < (int)(0.4 * rate) && start + i < audio.getNumSamples(); ++i)
    {
        const double t = i / rate;
        audio.addSample (channel, start + i,
                         (float)(level * std::exp (-t / 0.05) *
                                 std::sin (2.0 * juce::MathConstants<double>::pi * hz * t)));
    }
}

// The "close mic" (channel 0) hears two hits, the second softer. The other channels carry them at their
// own levels, and channel 3 also a loud sound of its own at 1.5 s, and again with the soft hit: what an
// overhead hears of another drum.
juce::AudioBuffer<float> makeSession()
{
    juce::AudioBuffer<float> audio (channels, (int)(4.0 * rate));
    audio.clear();
    const struct
    {
        double at;
        float level;
    } hits[] = {{0.5, 0.6f}, {2.5, 0.2f}};
    for (const auto& hit : hits)
        for (int c = 0; c < channels; ++c)
            addHit (audio, c, hit.at + 0.0007 * c, hit.level * (1.0f - 0.15f * (float)c), 120.0 + 40.0 * c);
    addHit (audio, 3, 1.5, 0.9f, 410.0);
    addHit (audio, 3, 2.5, 0.9f, 530.0);
    return audio;
}

struct Saved
{
    juce::Array<TakeExporter::Entry> entries;
    juce::Array<juce::int64> onsets;
    juce::Array<juce::AudioBuffer<float>> audio;
};

Saved capture (const juce::AudioBuffer<float>& input, juce::uint32 detection, const juce::File& folder)
{
    CaptureEngine engine (GridLimits::library, CaptureEngine::TakeMoving::byCaller);
    engine.setGridSize (4, 1);
    engine.setDetectionChannels (detection);
    engine.prepare (rate, channels, block);
    engine.setListening (true);
    juce::AudioBuffer<float> buffer (channels, block);
    for (int at = 0; at + block <= input.getNumSamples(); at += block)
    {
        for (int c = 0; c < channels; ++c)
            buffer.copyFrom (c, 0, input, c, at, block);
        engine.process (buffer, channels, channels);
        engine.settleTakesBetweenBlocks();
    }

    Saved saved;
    const auto result = engine.saveTakes (folder, "t");
    juce::WavAudioFormat wav;
    for (const auto& entry : result.entries)
    {
        saved.entries.add (entry);
        saved.onsets.add (engine.getSlotOnsetFrame (entry.layer, entry.variant));
        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (entry.file.createInputStream().release(), true));
        juce::AudioBuffer<float> audio ((int)reader->numChannels, (int)reader->lengthInSamples);
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
        saved.audio.add (audio);
    }
    return saved;
}

class CaptureEngineChannels : public ::testing::Test
{
protected:
    juce::TemporaryFile tempFolder;
    void TearDown() override { tempFolder.getFile().deleteRecursively(); }
};
} // namespace

TEST_F (CaptureEngineChannels, DetectionChannelsAloneStartAndOrderTakesAndEveryChannelIsCutAtTheSameFrames)
{
    const auto input = makeSession();

    // Every channel drives detection: the other sound on channel 3 is a take of its own.
    EXPECT_EQ (capture (input, 0, tempFolder.getFile().getChildFile ("all")).entries.size(), 3);

    // The close mic alone: two takes, the soft hit quieter although channel 3 is loudest there.
    const auto saved = capture (input, 0b1, tempFolder.getFile().getChildFile ("close"));
    ASSERT_EQ (saved.entries.size(), 2);
    EXPECT_NEAR ((double)saved.onsets[0], 2.5 * rate, 0.01 * rate); // quietest first
    EXPECT_NEAR ((double)saved.onsets[1], 0.5 * rate, 0.01 * rate);

    // Each take is every channel of the input over the same frames, faded alike over its last 2 ms.
    const int fade = juce::roundToInt (0.002 * rate);
    for (int t = 0; t < saved.entries.size(); ++t)
    {
        const auto& audio = saved.audio.getReference (t);
        ASSERT_EQ (audio.getNumChannels(), channels);
        const int count = audio.getNumSamples();
        for (int c = 0; c < channels; ++c)
        {
            int off = 0;
            for (int i = 0; i < count; ++i)
            {
                const float gain = i < count - fade ? 1.0f : (float)(count - 1 - i) / (float)(fade - 1);
                const float in = input.getSample (c, (int)saved.onsets[t] + i) * gain;
                const float expected = std::round (in * 8388608.0f) / 8388608.0f; // as 24 bits hold it
                off += audio.getSample (c, i) != expected ? 1 : 0;
            }
            EXPECT_EQ (off, 0) << "take " << t << " channel " << c;
        }
    }
}
