// The state blob a host restores into the plug-in: whatever it holds, the plug-in stays in its ranges,
// and the state it then saves restores to itself.
#include "FuzzSupport.h"
#include "PluginProcessor.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    fuzz::setUpJuce();
    static auto* processor = new TolmarautosamplerAudioProcessor();

    processor->setStateInformation (data, (int)size);
    using P = TolmarautosamplerAudioProcessor;
    fuzz::check (processor->getRows() >= 1 && processor->getRows() <= P::kMaxRows, "rows in range");
    fuzz::check (processor->getColumns() >= 1 && processor->getColumns() <= P::kMaxColumns,
                 "columns in range");
    fuzz::check (processor->getRetriggerMs() >= 20 && processor->getRetriggerMs() <= 500,
                 "retrigger in range");

    juce::MemoryBlock saved, savedAgain;
    processor->getStateInformation (saved);
    processor->setStateInformation (saved.getData(), (int)saved.getSize());
    processor->getStateInformation (savedAgain);
    fuzz::check (saved == savedAgain, "a saved state restores to itself");
    return 0;
}
