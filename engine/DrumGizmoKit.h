#pragma once

#include "SamplerMapping.h"

// A kit for a sampler that has no velocity layers: every take is a sample with its power (its loudness),
// and a note's velocity picks the sample whose power lies nearest to its point on the kit's power range.
// Every channel of a mic is a kit channel, read from the take's one file or, split by mic, from the mic's own
// file (the layers of the mic's output); the detection mics are the main ones.
namespace DrumGizmoKit
{
struct File
{
    juce::String path; // relative to the kit folder
    juce::String text;
};

// The power a take gets from its measured level: the level itself (an RMS gain), never 0.
float powerOf (float level);

// The kit channels of `mic`: its name for a mono mic, NAME-L and NAME-R for a pair, NAME-1... for more.
juce::StringArray channelNames (const SamplerMapping::Mic& mic);

// Why the kit cannot be written, empty when it can: takes split into a file per mic need the mics listed, one
// per output, to say which kit channels each file holds (drums whose mics differ have no such list).
juce::String problem (const juce::Array<SamplerMapping::Instrument>& instruments,
                      const SamplerMapping::KitInfo& info);

// drumkit.xml, midimap.xml and one instrument file per instrument, the samples' paths made to lead from
// the kit folder to the mapping files' folder through `pathToTakes` (such as "../"). Instruments without a
// name (a save's one instrument) are called after the kit and sit on every key.
juce::Array<File> render (const juce::Array<SamplerMapping::Instrument>& instruments,
                          const SamplerMapping::KitInfo& info, const juce::String& pathToTakes);

inline constexpr const char* drumkitFileName = "drumkit.xml";
inline constexpr const char* midimapFileName = "midimap.xml";
} // namespace DrumGizmoKit
