#include "StateBlock.h"

#include "CaptureEngine.h"
#include "StoredNames.h"
#include "XmlInputCheck.h"

#include <climits>

namespace StateBlock
{
namespace
{
namespace Names = StoredNames::PluginState;
constexpr juce::uint32 xmlBlockMagic = 0x21324356; // "VC2!" in the file

juce::int64 declaredTextBytes (const void* data)
{
    return (juce::int64)juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
}

// A host hands back whatever bytes it stored. JUCE's reader hands the text to the XML parser unchecked;
// the text it would read is checked first.
bool textIsReadable (const void* data, int size)
{
    if (size <= 8)
        return true; // the reader refuses these without reading the text
    const auto textBytes = juce::jmin ((juce::int64)size - 8, declaredTextBytes (data));
    return textBytes <= 0 || isXmlJuceCanRead (juce::addBytesToPointer (data, 8), (size_t)textBytes);
}

// JUCE's reader of the block (AudioProcessor::getXmlFromBinary), step for step.
std::unique_ptr<juce::XmlElement> xmlOf (const void* data, int size)
{
    if (size <= 8 || juce::ByteOrder::littleEndianInt (data) != xmlBlockMagic)
        return {};
    const auto textBytes = (int)juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (textBytes <= 0)
        return {};
    return juce::parseXML (
        juce::String::fromUTF8 (static_cast<const char*> (data) + 8, juce::jmin (size - 8, textBytes)));
}
} // namespace

void encode (juce::MemoryBlock& dest, const Settings& settings, const std::vector<TakeArchive::Entry>& takes)
{
    juce::XmlElement xml (Names::tag);
    xml.setAttribute (Names::layers, settings.layers);
    xml.setAttribute (Names::variants, settings.variants);
    xml.setAttribute (Names::retriggerMs, settings.retriggerMs);

    dest.reset();
    {
        juce::MemoryOutputStream out (dest, false);
        out.writeInt ((int)xmlBlockMagic);
        out.writeInt (0); // the text's length, known once it is written
        xml.writeTo (out, juce::XmlElement::TextFormat().singleLine());
        out.writeByte (0);
    }
    const auto textBytes = juce::ByteOrder::swapIfBigEndian ((juce::uint32)dest.getSize() - 9);
    dest.copyFrom (&textBytes, 4, sizeof (textBytes));

    if (takes.empty())
        return;
    juce::MemoryOutputStream out (dest, true);
    out.preallocate (dest.getSize() + TakeArchive::blockSize (takes));
    TakeArchive::writeBlock (out, takes);
}

std::optional<Contents> decode (const void* data, size_t size, bool withTakes)
{
    if (data == nullptr)
        return {};
    // What a host can hand over (an int's worth); JUCE's reader counts in ints.
    const int bytes = (int)std::min<size_t> (size, INT_MAX);
    if (!textIsReadable (data, bytes))
        return {};
    const auto xml = xmlOf (data, bytes);
    if (xml == nullptr || !xml->hasTagName (Names::tag))
        return {};

    Contents contents;
    contents.settings.variants = xml->getIntAttribute (Names::variants, GridLimits::defaultVariants);
    contents.settings.layers = xml->getIntAttribute (Names::layers, GridLimits::defaultLayers);
    contents.settings.retriggerMs = xml->getIntAttribute (Names::retriggerMs, GridLimits::defaultRetriggerMs);

    // The takes start after the text and its terminating zero.
    const auto textEnd = 8 + declaredTextBytes (data) + 1;
    if (withTakes && textEnd < (juce::int64)bytes)
        contents.takes =
            TakeArchive::readBlock (juce::addBytesToPointer (data, textEnd), (size_t)(bytes - textEnd));
    return contents;
}

Settings settingsOf (const CaptureEngine& engine)
{
    return {engine.getLayers(), engine.getVariants(), engine.getRetriggerMs()};
}

void restore (CaptureEngine& engine, Contents&& contents)
{
    engine.setGridSize (contents.settings.layers, contents.settings.variants);
    engine.setRetriggerMs (contents.settings.retriggerMs);
    if (!contents.takes.empty())
        engine.replaceTakes (std::move (contents.takes));
}
} // namespace StateBlock
