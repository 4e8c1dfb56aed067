#pragma once

#include "PluginProcessor.h"

class TolmarautosamplerAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit TolmarautosamplerAudioProcessorEditor (TolmarautosamplerAudioProcessor&);
    ~TolmarautosamplerAudioProcessorEditor() override = default;

    void paint (juce::Graphics&) override;

private:
    TolmarautosamplerAudioProcessor& processor;
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TolmarautosamplerAudioProcessorEditor)
};
