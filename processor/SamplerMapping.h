#pragma once

#include <juce_core/juce_core.h>

// Mapping files that let a sampler load a saved kit at once: velocity layers become velocity ranges
// that tile 1..127, the round-robin variants of a layer play in turn, and every key plays the hit
// unpitched at the level it was recorded with.
namespace SamplerMapping
{
// A take file as a save wrote it, at its place in the grid (row = velocity layer, quietest first).
struct SampleFile
{
    int row = 0;
    int column = 0;
    juce::String fileName; // relative to the mapping files, which sit next to the takes
};

struct Layer
{
    int loVel = 1;
    int hiVel = 127;
    juce::StringArray variants; // file names in round-robin order
};

// One layer per row that holds files, quietest first, variants by column.
juce::Array<Layer> buildLayers (const juce::Array<SampleFile>& files);

juce::String renderSfz (const juce::Array<Layer>& layers);
juce::String renderDsPreset (const juce::Array<Layer>& layers);

inline juce::String sfzFileName (const juce::String& legalBaseName)
{
    return legalBaseName + ".sfz";
}
inline juce::String dsPresetFileName (const juce::String& legalBaseName)
{
    return legalBaseName + ".dspreset";
}
} // namespace SamplerMapping
