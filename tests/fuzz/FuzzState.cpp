// The state blob a host restores into the plug-in (StateBlock): whatever it holds, the engine it is put
// into stays in its ranges, and the state it then saves restores to itself.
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
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    fuzz::setUpJuce();
    static auto* engine = new CaptureEngine (GridLimits::window, CaptureEngine::TakeMoving::byCaller);

    restore (*engine, data, size);
    fuzz::check (engine->getRows() >= 1 && engine->getRows() <= GridLimits::maxRows, "rows in range");
    fuzz::check (engine->getColumns() >= 1 && engine->getColumns() <= GridLimits::maxColumns,
                 "columns in range");
    fuzz::check (engine->getRetriggerMs() >= 20 && engine->getRetriggerMs() <= 500, "retrigger in range");

    juce::MemoryBlock saved, savedAgain;
    save (*engine, saved);
    restore (*engine, saved.getData(), saved.getSize());
    save (*engine, savedAgain);
    fuzz::check (saved == savedAgain, "a saved state restores to itself");
    return 0;
}
