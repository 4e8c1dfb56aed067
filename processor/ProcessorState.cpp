// The three settings that survive a restart, in JUCE's XML block layout.
#include "PluginProcessor.h"

namespace
{
const char* const stateTag = "TOLMAR_AUTOSAMPLER_STATE";
}

void TolmarautosamplerAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // On screen velocity layers run across and variants down, hence the swapped attribute names.
    juce::XmlElement xml (stateTag);
    xml.setAttribute ("columns", rows.load());
    xml.setAttribute ("rows", columns.load());
    xml.setAttribute ("retriggerMs", retriggerMs.load());
    destData.reset();
    copyXmlToBinary (xml, destData);
}

void TolmarautosamplerAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || !xml->hasTagName (stateTag))
        return;

    const int variants = xml->getIntAttribute ("rows", 2);
    const int layers = xml->getIntAttribute ("columns", 6);
    setGridSize (layers, variants);
    setRetriggerMs (xml->getIntAttribute ("retriggerMs", 70));
}
