/*
 * Joins the shared block rig to a whole plug-in processor: blocks from BlockRig reach the
 * processor through the override, with an empty MIDI buffer each time.
 */
#pragma once

// Plays synthetic signals through a real processor in blocks, listening from the start.

#include "PluginProcessor.h"
#include "engine/EngineRig.h"

namespace signals
{
// A base listed before BlockRig, because bases are built in that order: the processor must exist
// before BlockRig receives its engine.
struct OwnProcessor
{
    TolmarautosamplerAudioProcessor processor;
};

struct ProcessorRig : OwnProcessor, BlockRig
{
    explicit ProcessorRig (int numChannels = 2, double sampleRate = rate, int block = 512)
        : BlockRig (processor.getEngine(), numChannels, block)
    {
        // The layout must be set before prepareToPlay, which prepares for the channels then in
        // force.
        if (numChannels == 1)
        {
            juce::AudioProcessor::BusesLayout mono;
            mono.inputBuses.add (juce::AudioChannelSet::mono());
            mono.outputBuses.add (juce::AudioChannelSet::mono());
            processor.setBusesLayout (mono);
        }
        processor.prepareToPlay (sampleRate, blockSize);
        engine.setListening (true);
    }

    void processBlock (juce::AudioBuffer<float>& buffer) override
    {
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
    }
};
} // namespace signals
