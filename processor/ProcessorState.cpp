// The saved state: the three settings in JUCE's XML block layout and, in a plug-in, the takes after it
// (TakeArchive), which a version that kept no takes skips over.
#include "PluginProcessor.h"
#include "XmlInputCheck.h"

namespace
{
const char* const stateTag = "TOLMAR_AUTOSAMPLER_STATE";

// A host hands back whatever bytes it stored. JUCE's binary XML block is a magic number, the text's
// length and the text, which its reader hands to the XML parser unchecked; the text it would read is
// checked first.
bool stateTextIsReadable (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return true; // JUCE's reader refuses these without reading the text
    const auto declared = (juce::int64)juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    const auto textBytes = juce::jmin ((juce::int64)sizeInBytes - 8, declared);
    return textBytes <= 0 || isXmlJuceCanRead (juce::addBytesToPointer (data, 8), (size_t)textBytes);
}
} // namespace

void TolmarautosamplerAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // On screen velocity layers run across and variants down, hence the swapped attribute names.
    juce::XmlElement xml (stateTag);
    xml.setAttribute ("columns", engine.getRows());
    xml.setAttribute ("rows", engine.getColumns());
    xml.setAttribute ("retriggerMs", engine.getRetriggerMs());
    destData.reset();
    copyXmlToBinary (xml, destData);

    if (takeKeeper == nullptr)
        return;
    const auto entries = takeKeeper->entriesForState();
    if (entries.empty())
        return; // a state without takes stays as it always was
    juce::MemoryOutputStream out (destData, true);
    out.preallocate ((juce::int64) (destData.getSize() + TakeArchive::blockSize (entries)));
    TakeArchive::writeBlock (out, entries);
}

void TolmarautosamplerAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (!stateTextIsReadable (data, sizeInBytes))
        return;

    const auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || !xml->hasTagName (stateTag))
        return;

    const int variants = xml->getIntAttribute ("rows", GridLimits::defaultColumns);
    const int layers = xml->getIntAttribute ("columns", GridLimits::defaultRows);
    engine.setGridSize (layers, variants);
    engine.setRetriggerMs (xml->getIntAttribute ("retriggerMs", GridLimits::defaultRetriggerMs));

    // The takes start after the text and its terminating zero.
    const auto textEnd =
        8 + (juce::int64)juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)) + 1;
    if (takeKeeper == nullptr || textEnd >= (juce::int64)sizeInBytes)
        return;
    auto takes =
        TakeArchive::readBlock (juce::addBytesToPointer (data, textEnd), (size_t)(sizeInBytes - textEnd));
    if (!takes.empty())
        engine.replaceTakes (std::move (takes));
}
