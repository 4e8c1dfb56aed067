// A plug-in on a bus of several microphones: every take holds every channel as it came in, comes back
// bit for bit from the host's project, plays on the channels it was recorded on, and is saved as one
// multichannel WAV that other tools read.
#include "MissingFixture.h"
#include "ProcessorRig.h"
#include "SavedWav.h"

#include <gtest/gtest.h>

using namespace signals;

namespace
{
juce::AudioProcessor::BusesLayout busOf (int channels)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::discreteChannels (channels));
    layout.outputBuses.add (juce::AudioChannelSet::discreteChannels (channels));
    return layout;
}

// Hits as a kit's microphones hear them: on every channel a few samples later and quieter than on the
// one before, each over a noise floor of its own, so that a channel swapped, dropped or shifted shows.
juce::AudioBuffer<float> session (int channels, std::initializer_list<float> levels)
{
    const auto hits = hitsAt (levels);
    const int delayStep = 7;
    juce::AudioBuffer<float> audio (channels, hits.size() + channels * delayStep);
    audio.clear();
    for (int c = 0; c < channels; ++c)
    {
        Signal floor (audio.getNumSamples());
        floor.noiseFloor (-75.0, (unsigned)(100 + c));
        const float gain = 1.0f - 0.04f * (float)c;
        for (int i = 0; i < hits.size(); ++i)
            audio.setSample (c, i + c * delayStep, gain * hits.samples[(size_t)i]);
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.addSample (c, i, floor.samples[(size_t)i]);
    }
    return audio;
}

struct MultiMicRig
{
    TolmarautosamplerAudioProcessor processor;
    int channels;
    juce::AudioBuffer<float> input;
    static constexpr int blockSize = 512;

    MultiMicRig (int numChannels, std::initializer_list<float> levels)
        : channels (numChannels)
        , input (session (numChannels, levels))
    {
        EXPECT_TRUE (processor.setBusesLayout (busOf (channels)));
        processor.prepareToPlay (rate, blockSize);
        processor.getEngine().setListening (true);
        juce::MidiBuffer midi;
        for (int pos = 0; pos < input.getNumSamples() + ms (600); pos += blockSize)
        {
            juce::AudioBuffer<float> block (channels, blockSize);
            block.clear();
            for (int c = 0; c < channels; ++c)
                if (pos < input.getNumSamples())
                    block.copyFrom (c, 0, input, c, pos, std::min (blockSize, input.getNumSamples() - pos));
            const auto sent = block;
            processor.processBlock (block, midi);
            processor.getEngine().moveShownTakes (true);
            for (int c = 0; c < channels; ++c)
                EXPECT_EQ (std::memcmp (block.getReadPointer (c), sent.getReadPointer (c),
                                        sizeof (float) * blockSize),
                           0)
                    << "channel " << c << " changed on its way through, block at " << pos;
        }
        processor.getEngine().setListening (false);
    }

    std::vector<std::pair<int, int>> filledCells()
    {
        std::vector<std::pair<int, int>> cells;
        for (int r = 0; r < processor.getEngine().getLayers(); ++r)
            for (int c = 0; c < processor.getEngine().getVariants(); ++c)
                if (processor.getEngine().getSlotInfo (r, c).hasTake)
                    cells.emplace_back (r, c);
        return cells;
    }

    // The take in a cell, known by its peak (the hits here differ in level).
    juce::AudioBuffer<float> takeAt (int layer, int variant)
    {
        juce::AudioBuffer<float> audio;
        const auto peak = processor.getEngine().getSlotInfo (layer, variant).peak;
        for (const auto& take : processor.getEngine().listShownTakes())
        {
            if (take.peak == peak)
            {
                EXPECT_TRUE (processor.getEngine().copyShownTake (take.id, audio));
            }
        }
        return audio;
    }
};

juce::MemoryBlock stateOf (juce::AudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

std::map<juce::String, juce::MemoryBlock> savedFiles (TolmarautosamplerAudioProcessor& p,
                                                      const juce::File& dir)
{
    const auto saved = p.getEngine().saveTakes (dir, "kit");
    EXPECT_TRUE (saved.ok) << saved.message;
    std::map<juce::String, juce::MemoryBlock> files;
    for (const auto& f : dir.findChildFiles (juce::File::findFiles, false))
        f.loadFileAsData (files[f.getFileName()]);
    return files;
}

class MultiMicBus : public ::testing::TestWithParam<int>
{
};
} // namespace

// Every take on every channel is the input over the same frames, but for the fade at its end, which is
// the same on every channel.
TEST_P (MultiMicBus, EveryTakeHoldsEveryChannelCutAtTheSameFrames)
{
    const int channels = GetParam();
    MultiMicRig rig (channels, {0.3f, 0.8f, 0.5f});
    const auto cells = rig.filledCells();
    ASSERT_EQ (cells.size(), 3u);
    for (const auto& [layer, variant] : cells)
    {
        const auto take = rig.takeAt (layer, variant);
        ASSERT_EQ (take.getNumChannels(), channels);
        const auto onset = rig.processor.getEngine().getSlotOnsetFrame (layer, variant);
        const int fadeFrames = ms (2.0) + 1;
        ASSERT_GT (take.getNumSamples(), fadeFrames);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < take.getNumSamples() - fadeFrames; ++i)
                ASSERT_EQ (take.getSample (c, i), rig.input.getSample (c, (int)onset + i))
                    << "channel " << c << ", frame " << i << " of the take in (" << layer << ", " << variant
                    << ")";
        for (int i = take.getNumSamples() - fadeFrames; i < take.getNumSamples(); ++i)
        {
            const auto gain = take.getSample (0, i) / rig.input.getSample (0, (int)onset + i);
            for (int c = 1; c < channels; ++c)
                ASSERT_NEAR (take.getSample (c, i), gain * rig.input.getSample (c, (int)onset + i), 1.0e-6f)
                    << "fade on channel " << c << ", frame " << i;
        }
    }
}

// The host's project keeps every channel: a reopened session saves the same files and the same state.
TEST_P (MultiMicBus, TakesComeBackFromTheHostsProjectBitForBit)
{
    const int channels = GetParam();
    MultiMicRig rig (channels, {0.3f, 0.8f});
    const auto state = stateOf (rig.processor);

    TolmarautosamplerAudioProcessor reopened;
    ASSERT_TRUE (reopened.setBusesLayout (busOf (channels)));
    reopened.setStateInformation (state.getData(), (int)state.getSize());
    ASSERT_EQ (reopened.getEngine().listShownTakes().size(), 2u);
    for (const auto& take : reopened.getEngine().listShownTakes())
    {
        juce::AudioBuffer<float> audio;
        ASSERT_TRUE (reopened.getEngine().copyShownTake (take.id, audio));
        EXPECT_EQ (audio.getNumChannels(), channels);
    }

    TempDir before, after;
    const auto original = savedFiles (rig.processor, before.dir), restored = savedFiles (reopened, after.dir);
    EXPECT_EQ (original.size(), 4u);
    for (const auto& [name, data] : original)
    {
        ASSERT_EQ (restored.count (name), 1u) << name;
        EXPECT_TRUE (restored.at (name) == data) << name << " differs after the reload";
    }
    EXPECT_TRUE (stateOf (reopened) == state);
}

// The audition plays each channel of the take on its own output.
TEST_P (MultiMicBus, AuditionPlaysEveryChannelOnItsOwnOutput)
{
    const int channels = GetParam();
    MultiMicRig rig (channels, {0.6f});
    const auto take = rig.takeAt (0, 0);
    ASSERT_EQ (take.getNumChannels(), channels);

    rig.processor.getEngine().auditionSlot (0, 0);
    juce::AudioBuffer<float> block (channels, MultiMicRig::blockSize);
    block.clear();
    juce::MidiBuffer midi;
    rig.processor.processBlock (block, midi);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < MultiMicRig::blockSize; ++i)
            ASSERT_EQ (block.getSample (c, i), 0.85f * take.getSample (c, i))
                << "output " << c << ", frame " << i;
}

// SAVE writes one 24-bit WAV per take holding every channel, in the extensible format above two channels,
// as Debian's libsndfile and sox read it.
TEST_P (MultiMicBus, SaveWritesMultichannelWavsOtherToolsRead)
{
    const int channels = GetParam();
    MultiMicRig rig (channels, {0.6f});
    TempDir dir;
    const auto saved = rig.processor.getEngine().saveTakes (dir.dir, "kit");
    ASSERT_TRUE (saved.ok) << saved.message;
    const auto file = dir.dir.getChildFile ("kit_v01_rr01.wav");

    const auto take = rig.takeAt (0, 0);
    ASSERT_EQ (take.getNumChannels(), channels);
    ASSERT_NO_FATAL_FAILURE (expectWavHolds (file, take));

    if (!juce::File ("/usr/bin/sndfile-info").existsAsFile() || !juce::File ("/usr/bin/soxi").existsAsFile())
        VANTREEL_MISSING_FIXTURE ("sndfile-info and soxi (sndfile-programs, sox)");
    expectToolsReadMultichannelWav (file, channels, take.getNumSamples());
}

// A plug-in takes a bus of 1 to 16 channels with the output the input's; the app keeps its mono or stereo
// device.
TEST (MultiMicBusLayouts, PlugInsTakeUpToSixteenChannelsAndTheAppStereo)
{
    TolmarautosamplerAudioProcessor plugIn;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    TolmarautosamplerAudioProcessor app;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    struct Case
    {
        int in, out;
        bool plugIn, app;
    };
    for (const auto& c : {Case{1, 1, true, true}, Case{2, 2, true, true}, Case{3, 3, true, false},
                          Case{16, 16, true, false}, Case{17, 17, false, false}, Case{2, 1, false, false},
                          Case{8, 2, false, false}, Case{16, 8, false, false}})
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (c.in));
        layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (c.out));
        EXPECT_EQ (plugIn.checkBusesLayoutSupported (layout), c.plugIn) << c.in << " in, " << c.out << " out";
        EXPECT_EQ (app.checkBusesLayoutSupported (layout), c.app) << c.in << " in, " << c.out << " out, app";
    }
}

INSTANTIATE_TEST_SUITE_P (Channels, MultiMicBus, ::testing::Values (3, 8, 9, 16),
                          [] (const auto& p) { return std::to_string (p.param); });
