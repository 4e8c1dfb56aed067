/*
 * Connects the host's calls to the capture engine. The constructor decides whether takes go into
 * saved state, and the layout check limits which channel counts can reach the engine. Each audio
 * block is cleared where no input feeds it, then processed in place by the engine.
 */
#include "PluginProcessor.h"
#include "PluginEditor.h"

TolmarautosamplerAudioProcessor::TolmarautosamplerAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    // The base class has already set wrapperType here. In the app the keeper stays null, which the
    // state methods test to leave takes out.
    if (wrapperType != wrapperType_Standalone)
        takeKeeper = std::make_unique<TakeStateKeeper> (engine);
}

// Members are destroyed in reverse order of declaration, so the keeper goes before the engine it
// was given.
TolmarautosamplerAudioProcessor::~TolmarautosamplerAudioProcessor() = default;

const juce::String TolmarautosamplerAudioProcessor::getName() const
{
    return "Vantreel Sampler Rado";
}

bool TolmarautosamplerAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // The input passes through, so the output is the input's layout. A plug-in's bus may bring a
    // microphone per channel, whatever speakers the host names them after; the app keeps its stereo device.
    const auto out = layouts.getMainOutputChannelSet();
    if (layouts.getMainInputChannelSet() != out)
        return false;
    if (wrapperType == wrapperType_Standalone)
        return out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo();
    // A disabled bus has size 0 and is refused; 16 channels pass, 17 do not.
    return out.size() >= 1 && out.size() <= kMaxBusChannels;
}

juce::AudioProcessorEditor* TolmarautosamplerAudioProcessor::createEditor()
{
    return new TolmarautosamplerAudioProcessorEditor (*this);
}

void TolmarautosamplerAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    engine.prepare (sampleRate, getTotalNumInputChannels(), samplesPerBlock);
}

void TolmarautosamplerAudioProcessor::releaseResources()
{
    engine.release();
}

void TolmarautosamplerAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer,
                                                    juce::MidiBuffer&) VANTREEL_NONBLOCKING
{
    const int numInputs = std::min (getTotalNumInputChannels(), buffer.getNumChannels());
    const int numOutputs = std::min (getTotalNumOutputChannels(), buffer.getNumChannels());
    // JUCE does not clear output channels beyond the inputs, so they could hold garbage. With
    // matching layouts this loop runs zero times.
    for (int c = numInputs; c < numOutputs; ++c)
        buffer.clear (c, 0, buffer.getNumSamples());

    engine.process (buffer, numInputs, getTotalNumOutputChannels());
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TolmarautosamplerAudioProcessor();
}
