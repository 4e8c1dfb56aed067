#include "PluginEditor.h"

TolmarautosamplerAudioProcessorEditor::TolmarautosamplerAudioProcessorEditor (TolmarautosamplerAudioProcessor& p)
    : juce::AudioProcessorEditor (p)
    , processor (p)
{
    setSize (700, 304);
}

void TolmarautosamplerAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}
