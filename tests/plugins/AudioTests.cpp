// What a strict host checks of the audio side: the buses it offers, and that an idle sampler hands every
// input block back unchanged whatever the rate, the block size and the order of prepare and release.
#include "HostedPlugin.h"
#include "HitsAndNoise.h"

#include <gtest/gtest.h>

namespace
{
using Layout = juce::AudioProcessor::BusesLayout;

Layout layout (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    Layout l;
    l.inputBuses.add (in);
    l.outputBuses.add (out);
    return l;
}

// Block sizes a host may use, in the order it uses them: odd ones, the empty block some hosts send to
// flush parameter changes, and sizes above the maximum announced so far.
const int blockSizes[] = {512, 1,   2,    3,    0,    7,    64,   127, 441, 511,
                          0,   513, 1000, 1024, 2047, 4095, 4096, 1,   256};

// Runs the table through `plugin`, prepared for blocks of up to `announced`, and checks that every block
// comes out as it went in. VST3 and LV2 both forbid blocks above the announced maximum (the wrappers copy
// through buffers of that size), so before a larger block the host prepares again, as it does when its
// buffer size changes.
void expectBlocksPassThrough (juce::AudioPluginInstance& plugin, double rate, int announced,
                              HitsAndNoise& signal)
{
    juce::AudioBuffer<float> input (2, 4096);
    juce::MidiBuffer midi;
    for (const auto size : blockSizes)
    {
        if (size > announced)
        {
            plugin.releaseResources();
            plugin.prepareToPlay (rate, size);
            announced = size;
        }
        signal.fill (input, size);
        juce::AudioBuffer<float> block (2, size);
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, input, ch, 0, size);

        plugin.processBlock (block, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < size; ++i)
                ASSERT_EQ (block.getSample (ch, i), input.getSample (ch, i))
                    << "block of " << size << " (prepared for " << announced << "), channel " << ch
                    << ", sample " << i;
    }
}
} // namespace

TEST (HostedAudio, OffersAStereoEffectWithoutMidiLatencyOrTail)
{
    auto plugin = HostedPlugin::create();
    ASSERT_NE (plugin, nullptr);
    juce::PluginDescription description;
    plugin->fillInPluginDescription (description);

    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 2);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2);
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_EQ (plugin->getLatencySamples(), 0);
    EXPECT_EQ (plugin->getTailLengthSeconds(), 0.0);

    // A host asks about layouts while the plug-in is inactive.
    plugin->releaseResources();
    const auto mono = juce::AudioChannelSet::mono(), stereo = juce::AudioChannelSet::stereo();
    EXPECT_TRUE (plugin->checkBusesLayoutSupported (layout (stereo, stereo)));
    // An LV2 plug-in has a fixed set of ports; only VST3 lets the host pick mono (and more channels, see
    // MultiMicTests).
    if (HostedPlugin::formatName() == "VST3")
        EXPECT_TRUE (plugin->checkBusesLayoutSupported (layout (mono, mono)));
    else
        EXPECT_FALSE (plugin->checkBusesLayoutSupported (
            layout (juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::create5point1())));
}

class HostedPassThrough : public ::testing::TestWithParam<double>
{
};

TEST_P (HostedPassThrough, EveryBlockSizeThroughBufferSizeChangesAndRestarts)
{
    const auto rate = GetParam();
    auto plugin = HostedPlugin::create (rate, 512);
    ASSERT_NE (plugin, nullptr);
    HitsAndNoise signal (rate);

    expectBlocksPassThrough (*plugin, rate, 512, signal);
    // Stopped and started again with a smaller buffer.
    plugin->releaseResources();
    plugin->prepareToPlay (rate, 64);
    expectBlocksPassThrough (*plugin, rate, 64, signal);
}

INSTANTIATE_TEST_SUITE_P (Rates, HostedPassThrough,
                          ::testing::Values (44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0),
                          [] (const auto& info) { return std::to_string ((int)info.param); });
