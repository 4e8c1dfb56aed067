/*
 * Loads one plug-in through JUCE's host formats and reads or rewrites the plug-in's own data
 * inside the state a host saves. select() must succeed before create(), because it leaves the
 * format object and the plug-in's description in a process-wide Selection that create() uses. The
 * state functions need no selection: they tell the two wrappings apart by the blob itself, trying
 * XML first and Turtle text otherwise. Settings go through the whole-block functions, which undo
 * or redo the wrapping.
 */
#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace HostedPlugin
{
namespace
{
struct Selection
{
    juce::String format;
    juce::String identifier; // bundle path (VST3) or URI (LV2)
    std::unique_ptr<juce::AudioPluginFormat> host;
    juce::PluginDescription description;
    juce::File lv2Home; // kept while the format may load the bundle through it

    ~Selection()
    {
        host.reset();
        // False keeps the deletion from following the .lv2 link, which would empty the folder
        // holding the built bundle.
        lv2Home.deleteRecursively (false);
    }
};

Selection& selection()
{
    static Selection s;
    return s;
}

// The plug-in's block as copyXmlToBinary writes it: a magic number, the text size, the XML.
const char* const blockMagic = "VC2!";

// Needs more than the 8 header bytes. JUCE parses only as much text as the size field gives, so
// data after the XML, such as takes, does not disturb it. Null when the magic is missing or the
// XML does not parse.
std::unique_ptr<juce::XmlElement> settingsIn (const juce::MemoryBlock& block)
{
    return block.getSize() > 8 && std::memcmp (block.getData(), blockMagic, 4) == 0
               ? juce::AudioProcessor::getXmlFromBinary (block.getData(), (int)block.getSize())
               : nullptr;
}

juce::MemoryBlock blockFor (const juce::XmlElement& settings)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (settings, block);
    return block;
}

// VST3: the host keeps the component's stream, in JUCE's base64, in an "IComponent" element.
juce::XmlElement* vst3ComponentElement (juce::XmlElement& hostXml)
{
    // The element belongs to hostXml, so the pointer is good only while that lives.
    return hostXml.hasTagName ("VST3PluginState") ? hostXml.getChildByName ("IComponent") : nullptr;
}

// LV2: the host keeps a Turtle document; the plug-in stores its block, in JUCE's base64, as the string
// value of its "...:StateString" property.
juce::Range<int> lv2StateLiteral (const juce::String& turtle)
{
    // The range leaves out the quotes: in StateString> "1.A" the key is at 0 and the quotes at 13
    // and 17, which gives 14 to 17. An empty literal and a missing one both give an empty range.
    // JUCE's base64 has no quote character, so the next quote ends it.
    const auto key = turtle.indexOf ("StateString>");
    const auto open = key < 0 ? -1 : turtle.indexOfChar (key, '"');
    const auto close = open < 0 ? -1 : turtle.indexOfChar (open + 1, '"');
    return close < 0 ? juce::Range<int>() : juce::Range<int> (open + 1, close);
}
} // namespace

bool select (const juce::StringArray& args, juce::String& error)
{
    auto& s = selection();
    s.format = args[0];
    if (s.format == "VST3" && args.size() == 2)
    {
        s.identifier = juce::File (args[1]).getFullPathName();
        s.host = std::make_unique<juce::VST3PluginFormat>();
    }
#if JUCE_PLUGINHOST_LV2
    else if (s.format == "LV2" && args.size() == 3)
    {
        s.identifier = args[2];
        // The format searches ~/.lv2 and the system folders once, when it is made. A home of its own whose
        // .lv2 is the built bundle's folder makes it find the built bundle rather than an installed copy.
        s.lv2Home = juce::File::createTempFile ("lv2-home");
        if (!s.lv2Home.createDirectory() || !juce::File (args[1]).getParentDirectory().createSymbolicLink (
                                                s.lv2Home.getChildFile (".lv2"), true))
        {
            error = "cannot make a home folder for the LV2 search";
            return false;
        }
        const auto realHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
        setenv ("HOME", s.lv2Home.getFullPathName().toRawUTF8(), 1);
        s.host = std::make_unique<juce::LV2PluginFormat>();
        // The search ended with the constructor, so later code does not see the temporary home.
        setenv ("HOME", realHome.toRawUTF8(), 1);
    }
#endif
    else
    {
        error = "usage: VantreelPluginValidator VST3 <bundle.vst3>"
#if JUCE_PLUGINHOST_LV2
                " | LV2 <bundle.lv2> <uri>"
#endif
            ;
        return false;
    }

    juce::OwnedArray<juce::PluginDescription> found;
    s.host->findAllTypesForFile (found, s.identifier);
    if (found.size() != 1)
    {
        error = "expected one plug-in in " + s.identifier + ", found " + juce::String (found.size());
        return false;
    }
    // A copy, since found deletes its descriptions on return.
    s.description = *found[0];
    return true;
}

juce::String formatName()
{
    return selection().format;
}

std::unique_ptr<juce::AudioPluginInstance> create (double sampleRate, int maximumBlockSize)
{
    auto& s = selection();
    juce::String error;
    auto instance =
        s.host->createInstanceFromDescription (s.description, sampleRate, maximumBlockSize, error);
    // This records the failure but does not stop the test, so callers still have to check for
    // null.
    EXPECT_NE (instance, nullptr) << error;
    if (instance != nullptr)
    {
        instance->enableAllBuses();
        instance->setRateAndBufferSizeDetails (sampleRate, maximumBlockSize);
        instance->prepareToPlay (sampleRate, maximumBlockSize);
    }
    return instance;
}

juce::MemoryBlock pluginBlockIn (const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock block;
    if (auto hostXml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int)hostState.getSize()))
    {
        // XML without a decodable component is a failure here; it is not tried as Turtle.
        if (auto* element = vst3ComponentElement (*hostXml);
            element == nullptr || !block.fromBase64Encoding (element->getAllSubText()))
            return {};
        return block;
    }

    const auto turtle = hostState.toString();
    const auto literal = lv2StateLiteral (turtle);
    if (literal.isEmpty() ||
        !block.fromBase64Encoding (turtle.substring (literal.getStart(), literal.getEnd())))
        return {};
    return block;
}

juce::MemoryBlock withPluginBlock (const juce::MemoryBlock& hostState, const juce::MemoryBlock& block)
{
    const auto encoded = block.toBase64Encoding();
    if (auto hostXml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int)hostState.getSize()))
    {
        auto* element = vst3ComponentElement (*hostXml);
        if (element == nullptr)
            return {};
        // Old text has to go first: pluginBlockIn joins all the text under the element, so
        // leftovers would be decoded with the new block. The rest of the host's XML stays as it
        // was.
        element->deleteAllTextElements();
        element->addTextElement (encoded);
        juce::MemoryBlock result;
        juce::AudioProcessor::copyXmlToBinary (*hostXml, result);
        return result;
    }

    return withLv2StateString (hostState, encoded);
}

juce::MemoryBlock withLv2StateString (const juce::MemoryBlock& hostState, const juce::String& text)
{
    const auto turtle = hostState.toString();
    const auto literal = lv2StateLiteral (turtle);
    if (literal.isEmpty())
        return {};
    // Range positions count characters, as replaceSection expects, while the block below is sized
    // in UTF-8 bytes without a terminator.
    const auto changed = turtle.replaceSection (literal.getStart(), literal.getLength(), text);
    return juce::MemoryBlock (changed.toRawUTF8(), changed.getNumBytesAsUTF8());
}

std::unique_ptr<juce::XmlElement> findSettings (const juce::MemoryBlock& hostState)
{
    const auto block = pluginBlockIn (hostState);
    return block.isEmpty() ? nullptr : settingsIn (block);
}

juce::MemoryBlock withSettings (const juce::MemoryBlock& hostState, const juce::XmlElement& settings)
{
    // The new block holds settings alone, so takes in hostState are not carried over.
    return withPluginBlock (hostState, blockFor (settings));
}
} // namespace HostedPlugin
