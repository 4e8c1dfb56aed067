// The saved settings block: JUCE's XML block layout around one element.
#include "PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
juce::MemoryBlock blockFor (const juce::String& xmlText)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xmlText), block);
    return block;
}

struct Settings
{
    int rows, columns, retriggerMs;
    bool operator== (const Settings& o) const
    {
        return rows == o.rows && columns == o.columns && retriggerMs == o.retriggerMs;
    }
};

Settings restore (const void* data, int size)
{
    TolmarautosamplerAudioProcessor p;
    p.setGridSize (4, 1);
    p.setRetriggerMs (90);
    p.setStateInformation (data, size);
    return {p.getRows(), p.getColumns(), p.getRetriggerMs()};
}

void PrintTo (const Settings& s, std::ostream* os)
{
    *os << s.rows << "x" << s.columns << " " << s.retriggerMs << "ms";
}
} // namespace

TEST (ProcessorState, RoundTripAndLayout)
{
    TolmarautosamplerAudioProcessor p;
    p.setGridSize (3, 1);
    p.setRetriggerMs (120);
    juce::MemoryBlock block;
    block.append ("junk", 4); // replaced, not appended to
    p.getStateInformation (block);

    const auto* bytes = static_cast<const unsigned char*> (block.getData());
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), 0x21324356u);
    EXPECT_EQ ((size_t)juce::ByteOrder::littleEndianInt (bytes + 4), block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int)block.getSize());
    ASSERT_NE (xml, nullptr);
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

TEST (ProcessorState, ForeignOrBrokenDataChangesNothing)
{
    const Settings unchanged{4, 1, 90};
    const auto good = blockFor (R"(<TOLMAR_AUTOSAMPLER_STATE columns="2" rows="1" retriggerMs="100"/>)");

    auto withLength = [&] (juce::int32 length)
    {
        juce::MemoryBlock b (good);
        const auto le = juce::ByteOrder::swapIfBigEndian ((juce::uint32)length);
        b.copyFrom (&le, 4, 4);
        return b;
    };
    juce::MemoryBlock badMagic (good);
    static_cast<char*> (badMagic.getData())[0] = 'X';
    // JUCE's block as a host might hand it back: magic number, length, text as given.
    auto rawBlock = [] (const juce::String& text, const char* tail, size_t tailBytes)
    {
        juce::MemoryBlock b;
        b.append ("VC2!", 4);
        const auto length =
            juce::ByteOrder::swapIfBigEndian ((juce::uint32) (text.getNumBytesAsUTF8() + tailBytes));
        b.append (&length, 4);
        b.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
        b.append (tail, tailBytes);
        return b;
    };
    const juce::String element = R"(<TOLMAR_AUTOSAMPLER_STATE columns="2" rows="1" retriggerMs="100")";
    const juce::MemoryBlock cases[] = {
        juce::MemoryBlock (good.getData(), 8),
        badMagic,
        withLength (0),
        withLength (-5),
        // Found by fuzzing: text cut inside a UTF-8 sequence, which JUCE's parser reads past (and the
        // element before it would still be applied), and a comment or processing instruction followed by
        // text inside the element, on which it loops for ever, a text ending inside a hexadecimal
        // character reference, with or without digits, where it steps over the end of the text, and an
        // unknown entity, which it parses again as XML (here with an open reference at its end).
        rawBlock (element + "/> ", "\xd9", 1),
        rawBlock (element + ">&#x7", "", 0),
        rawBlock (element + ">&#X", "", 0),
        rawBlock (element + "><A>&<B>&#x;</A></TOLMAR_AUTOSAMPLER_STATE>", "", 0),
        rawBlock (element + "><!--c-->x</TOLMAR_AUTOSAMPLER_STATE>", "", 1),
        rawBlock (element + "><?p?>x</TOLMAR_AUTOSAMPLER_STATE>", "", 1),
        blockFor (R"(<OTHER_STATE columns="2" rows="1" retriggerMs="100"/>)"),
    };
    for (const auto& b : cases)
        EXPECT_EQ (restore (b.getData(), (int)b.getSize()), unchanged);
    EXPECT_EQ (restore (nullptr, 0), unchanged);
}
