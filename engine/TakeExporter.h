#pragma once

#include "KitFormats.h"
#include "SamplerMapping.h"
#include "TakeStore.h"

// Writes the takes shown in the grid as 24-bit WAV files named after their place, and mapping files for
// samplers beside them.
namespace TakeExporter
{
// A take a save tried to write, in file order.
struct Entry
{
    int layer = 0;
    int variant = 0;
    juce::File file; // the take's file; split by mic, its first mic's
    bool written = false;
    // What a mapping needs of the take beside its file.
    float level = 0.0f; // its loudness as an RMS gain
    int channels = 1;
    double sampleRate = 0.0;
    juce::Array<juce::File> micFiles; // split by mic: one file per mic, in their order
    juce::Array<float> channelPeaks;  // the take's peak on each channel
};

// Channels written to files of their own, such as a mic or a stereo pair of a multi-mic session.
struct ChannelGroup
{
    juce::String name; // legal in a file name
    int firstChannel = 0;
    int numChannels = 1;
};

struct Result
{
    bool ok = false;
    juce::String message; // one line for the user
    juce::Array<Entry> entries;
    juce::Array<juce::File> mappingFiles; // the mapping files written
    juce::StringArray notes;              // what the user should know about the mapping files
};

// What the mapping files map of a take: its file, or each mic's on that mic's output.
juce::Array<SamplerMapping::SampleFile> mappedFiles (const Entry& entry);

// base + "_v" + two-digit layer + "_rr" + two-digit variant + ".wav", for a base already made legal; split
// by mic, "_" + the mic's name before ".wav".
juce::String takeFileName (const juce::String& legalBaseName, int layer, int variant);
juce::String takeFileName (const juce::String& legalBaseName, int layer, int variant,
                           const juce::String& mic);

// The takes of a save whose files were written, as a mapping names them. A take whose file failed is left
// out rather than pointing at an older file of that name (which would mix takes of different sessions) or
// at none.
juce::Array<SamplerMapping::SampleFile> writtenTakes (const juce::Array<Entry>& entries);

// Writes every take the store shows into `folder`, named after `baseName` made legal. Each file replaces an
// older one only once it is complete. `fallbackSampleRate` is for takes that do not know theirs. The
// mapping files are the formats `mapping` chooses (all of them unless told otherwise), named after the save.
// With `splitByMic`, each take becomes one file per group of channels instead of one with all of them, and
// the mapping files give each group a sampler group and an output of its own. The takes' files are written
// by up to `writers` threads (this one among them); the entries keep the grid's order whatever the number.
Result save (TakeStore& store, const juce::File& folder, const juce::String& baseName,
             double fallbackSampleRate, const KitFormats::Options& mapping = {},
             const juce::Array<ChannelGroup>& splitByMic = {}, int writers = 1);
} // namespace TakeExporter
