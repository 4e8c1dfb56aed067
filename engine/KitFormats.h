#pragma once

#include "SamplerMapping.h"

// The mapping formats a save can write beside its takes, and where each goes in the save folder:
//   BASE.sfz, BASE.dspreset                  beside the takes
//   drumgizmo/BASE/drumkit.xml, midimap.xml  and one file per instrument, naming the takes in place
//   hydrogen/BASE/ and hydrogen/BASE.h2drumkit  the kit folder (with copies of the takes) and its archive
namespace KitFormats
{
enum Format
{
    sfz = 1,
    dspreset = 2,
    drumgizmo = 4,
    hydrogen = 8
};
constexpr int all = sfz | dspreset | drumgizmo | hydrogen;
constexpr int samplerFiles = sfz | dspreset; // what autosample writes unless told otherwise

// "sfz,dspreset,drumgizmo,hydrogen" (any of them, in any order, or "all"). False with `error` set for an
// empty list or an unknown name.
bool parse (const juce::String& list, int& formats, juce::String& error);
juce::String names (int formats);

struct Options
{
    int formats = all;
    bool measuredVelocity = false; // layer ranges from the kit's loudness curve, not an equal split
    SamplerMapping::KitInfo info;
};

struct Result
{
    juce::Array<juce::File> written;
    juce::StringArray failed; // names of what could not be written
    juce::StringArray notes;  // what a listing should tell the user about the kit written
};

// Writes the chosen formats of `instruments`, whose sample paths are relative to `folder`.
Result write (const juce::File& folder, const juce::String& legalBaseName,
              juce::Array<SamplerMapping::Instrument> instruments, const Options& options);
} // namespace KitFormats
