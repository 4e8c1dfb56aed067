// The state a host restores into the plug-in (StateBlock), both as the block a VST3 host hands over and as
// the text JUCE's LV2 wrapper reads from an LV2 host's project and decodes, through the same check, before
// the plug-in sees it: whatever it holds, the engine it is put into stays in its ranges and the state it
// then saves restores to itself; a text is decoded only when it is one JUCE's encoder writes, to the block
// it encodes.
#include "Base64Block.h"
#include "CaptureEngine.h"
#include "FuzzSupport.h"
#include "StateBlock.h"

namespace
{
// What the plug-in's state keeper saves for the engine's shown takes.
void save (CaptureEngine& engine, juce::MemoryBlock& state)
{
    std::vector<TakeArchive::Entry> entries;
    for (const auto& take : engine.listShownTakes())
    {
        juce::AudioBuffer<float> audio;
        if (!engine.copyShownTake (take.id, audio))
            continue;
        if (auto entry = TakeArchive::entryFor (take, audio); entry.flac->getSize() > 0)
            entries.push_back (std::move (entry));
    }
    StateBlock::encode (state, StateBlock::settingsOf (engine), entries);
}

void restore (CaptureEngine& engine, const void* data, size_t size)
{
    if (auto contents = StateBlock::decode (data, size, true))
        StateBlock::restore (engine, std::move (*contents));
}

void restoreAndCheck (CaptureEngine& engine, const void* data, size_t size)
{
    restore (engine, data, size);
    fuzz::check (engine.getLayers() >= 1 && engine.getLayers() <= GridLimits::maxLayers, "layers in range");
    fuzz::check (engine.getVariants() >= 1 && engine.getVariants() <= GridLimits::maxVariants,
                 "variants in range");
    fuzz::check (engine.getRetriggerMs() >= 20 && engine.getRetriggerMs() <= 500, "retrigger in range");

    juce::MemoryBlock saved, savedAgain;
    save (engine, saved);
    restore (engine, saved.getData(), saved.getSize());
    save (engine, savedAgain);
    fuzz::check (saved == savedAgain, "a saved state restores to itself");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    fuzz::setUpJuce();
    static auto* engine = new CaptureEngine (GridLimits::window, CaptureEngine::TakeMoving::byCaller);

    restoreAndCheck (*engine, data, size);

    // As the LV2 wrapper reads the string an LV2 host hands over (an atom:String, whose size counts its
    // terminating NUL): up to its first NUL, each byte one character.
    juce::MemoryBlock hostString (data, size);
    hostString.append ("", 1);
    const juce::String text (static_cast<const char*> (hostString.getData()), hostString.getSize());
    juce::MemoryBlock block;
    if (decodeJuceBase64Block (text, block))
    {
        fuzz::check (block.toBase64Encoding() == text, "a decoded block encodes back to its text");
        restoreAndCheck (*engine, block.getData(), block.getSize());
    }
    else
    {
        fuzz::check (block.isEmpty(), "a refused text leaves no block");
    }
    return 0;
}
