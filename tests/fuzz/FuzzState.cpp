// The state a host restores into the plug-in, both as the block a VST3 host hands over and as the text
// JUCE's LV2 wrapper reads from an LV2 host's project and decodes, through the same check, before the
// plug-in sees it: whatever it holds, the plug-in stays in its ranges and the state it then saves restores
// to itself; a text is decoded only when it is one JUCE's encoder writes, to the block it encodes.
#include "Base64Block.h"
#include "FuzzSupport.h"
#include "PluginProcessor.h"

namespace
{
using P = TolmarautosamplerAudioProcessor;

void restoreAndCheck (P& processor, const void* data, int size)
{
    processor.setStateInformation (data, size);
    fuzz::check (processor.getRows() >= 1 && processor.getRows() <= P::kMaxRows, "rows in range");
    fuzz::check (processor.getColumns() >= 1 && processor.getColumns() <= P::kMaxColumns, "columns in range");
    fuzz::check (processor.getRetriggerMs() >= 20 && processor.getRetriggerMs() <= 500, "retrigger in range");

    juce::MemoryBlock saved, savedAgain;
    processor.getStateInformation (saved);
    processor.setStateInformation (saved.getData(), (int)saved.getSize());
    processor.getStateInformation (savedAgain);
    fuzz::check (saved == savedAgain, "a saved state restores to itself");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    fuzz::setUpJuce();
    static auto* processor = new P();

    restoreAndCheck (*processor, data, (int)size);

    // As the LV2 wrapper reads the string an LV2 host hands over (an atom:String, whose size counts its
    // terminating NUL): up to its first NUL, each byte one character.
    juce::MemoryBlock hostString (data, size);
    hostString.append ("", 1);
    const juce::String text (static_cast<const char*> (hostString.getData()), hostString.getSize());
    juce::MemoryBlock block;
    if (decodeJuceBase64Block (text, block))
    {
        fuzz::check (block.toBase64Encoding() == text, "a decoded block encodes back to its text");
        restoreAndCheck (*processor, block.getData(), (int)block.getSize());
    }
    else
    {
        fuzz::check (block.isEmpty(), "a refused text leaves no block");
    }
    return 0;
}
