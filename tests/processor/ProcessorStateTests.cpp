// The saved settings block as the host sees it: JUCE's own XML block functions read what the plug-in
// writes, and the settings it restores are clamped to the grid's ranges (the format on its own:
// tests/engine/StateBlockTests.cpp).
#include "PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
// Needs well-formed XML: parseXML returns null for anything else, and the result is dereferenced
// here.
juce::MemoryBlock blockFor (const juce::String& xmlText)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xmlText), block);
    return block;
}

struct Settings
{
    int layers, variants, retriggerMs;
    bool operator== (const Settings& o) const
    {
        return layers == o.layers && variants == o.variants && retriggerMs == o.retriggerMs;
    }
};

// Starts from 4 x 1 and 90 ms, so a setting the restore leaves untouched shows up as one of these
// values instead of the expected default.
Settings restore (const void* data, int size)
{
    TolmarautosamplerAudioProcessor p;
    p.getEngine().setGridSize (4, 1);
    p.getEngine().setRetriggerMs (90);
    p.setStateInformation (data, size);
    return {p.getEngine().getLayers(), p.getEngine().getVariants(), p.getEngine().getRetriggerMs()};
}

// GoogleTest finds this by its name and argument type, and prints a failed comparison as, say,
// "3x1 120ms".
void PrintTo (const Settings& s, std::ostream* os)
{
    *os << s.layers << "x" << s.variants << " " << s.retriggerMs << "ms";
}
} // namespace

TEST (ProcessorState, RoundTripAndLayout)
{
    TolmarautosamplerAudioProcessor p;
    p.getEngine().setGridSize (3, 1);
    p.getEngine().setRetriggerMs (120);
    juce::MemoryBlock block;
    block.append ("junk", 4); // replaced, not appended to
    p.getStateInformation (block);

    const auto* bytes = static_cast<const unsigned char*> (block.getData());
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), 0x21324356u);
    // Nine bytes surround the text: four of magic number, four of length and a closing zero. A
    // text of 100 bytes makes a block of 109.
    EXPECT_EQ ((size_t)juce::ByteOrder::littleEndianInt (bytes + 4), block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int)block.getSize());
    ASSERT_NE (xml, nullptr);
    // Attributes are looked up by index, so their order is part of what is checked, not just their
    // values.
    EXPECT_EQ (xml->getTagName(), "TOLMAR_AUTOSAMPLER_STATE");
    EXPECT_EQ (xml->getAttributeName (0), "columns");
    EXPECT_EQ (xml->getAttributeValue (0), "3");
    EXPECT_EQ (xml->getAttributeName (1), "rows");
    EXPECT_EQ (xml->getAttributeValue (1), "1");
    EXPECT_EQ (xml->getAttributeName (2), "retriggerMs");
    EXPECT_EQ (xml->getAttributeValue (2), "120");

    EXPECT_EQ (restore (block.getData(), (int)block.getSize()), (Settings{3, 1, 120}));
}

TEST (ProcessorState, AttributesAreReadLikeAtoiAndClamped)
{
    struct Case
    {
        const char* xml;
        Settings expected;
    };
    // A missing attribute gives its default (6, 2 or 70), not the value set before the restore.
    // Numbers out of range go to the nearest limit: 5 rows become 2, 0 columns become 1, 5 ms
    // becomes 20 and 9999 ms becomes 500. Text is read up to its first non-digit after leading
    // spaces, so " 250ms" gives 250, while "abc" gives 0, which is then raised to 20.
    const Case cases[] = {
        {R"(<TOLMAR_AUTOSAMPLER_STATE rows="5"/>)", {6, 2, 70}},
        {R"(<TOLMAR_AUTOSAMPLER_STATE columns="0" rows="1" retriggerMs="5"/>)", {1, 1, 20}},
        {R"(<TOLMAR_AUTOSAMPLER_STATE retriggerMs="9999"/>)", {6, 2, 500}},
        {R"(<TOLMAR_AUTOSAMPLER_STATE retriggerMs=" 250ms"/>)", {6, 2, 250}},
        {R"(<TOLMAR_AUTOSAMPLER_STATE retriggerMs="abc"/>)", {6, 2, 20}},
    };
    for (const auto& c : cases)
    {
        const auto block = blockFor (c.xml);
        EXPECT_EQ (restore (block.getData(), (int)block.getSize()), c.expected) << c.xml;
    }
}
