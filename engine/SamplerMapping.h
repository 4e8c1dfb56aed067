#pragma once

#include <juce_core/juce_core.h>

// Mapping files that let a sampler load saved takes at once: velocity layers become velocity ranges
// that tile 1..127, the round-robin variants of a layer play in turn, and every key of an instrument
// plays the hit unpitched at the level it was recorded with. A save maps one instrument over the whole
// keyboard; a drum kit puts each instrument on a key of its own.
namespace SamplerMapping
{
// A take file as a save wrote it, at its place in the grid (its velocity layer, quietest first, and variant).
struct SampleFile
{
    int layer = 0;
    int variant = 0;
    juce::String fileName; // relative to the mapping files, with '/' between folders
    float level = 0.0f;    // the take's loudness as an RMS gain, 0 when not measured
    int output = -1;       // a mic's file: the output its layers go to (see Layer)
};

struct Layer
{
    int loVel = 1;
    int hiVel = 127;
    juce::StringArray variants; // file names in round-robin order
    juce::Array<float> levels;  // each variant's loudness (RMS gain), in the same order
    int output = -1;            // the player's output for a mic's own files (0: the main one); -1: unrouted
};

// One layer per grid layer that holds files, quietest first, its variants in order; with mics' files, that
// for each output in turn.
juce::Array<Layer> buildLayers (const juce::Array<SampleFile>& files);

struct Instrument
{
    juce::String name;     // empty for a save's one instrument, which needs no label
    juce::String drumName; // what General MIDI calls the drum, empty when it is not a General MIDI drum
    int loKey = 0;
    int hiKey = 127;
    int rootKey = 60;
    // Choke groups, 0 for none: starting an instrument of group g cuts off every instrument whose
    // `cutOffBy` is g (an open hi-hat stops when the hi-hat is closed).
    int chokeGroup = 0;
    int cutOffBy = 0;
    int channels = 1; // of every take file of the instrument
    juce::Array<Layer> layers;
};

// One microphone of a take file: `numChannels` channels from `firstChannel` (0-based). `detection` mics
// are the ones whose loudness ordered the takes.
struct Mic
{
    juce::String name;
    int firstChannel = 0;
    int numChannels = 1;
    bool detection = true;
};

// Where the takes came from, written into each format's own fields.
struct KitInfo
{
    juce::String name;       // the kit, or the save's base name
    double sampleRate = 0.0; // of the recording
    juce::String toolVersion = VANTREEL_VERSION_STRING;
    juce::Array<Mic> mics; // empty: one mic over every channel of a take, as mono and stereo saves are
};

// The mics of `info`, or the one mic that stands for a mono or stereo take without a mic list.
juce::Array<Mic> micsOf (const KitInfo& info, const juce::Array<Instrument>& instruments);

// One line each: "Vantreel Sampler Rado 1.2.3", "kit: NAME", "recorded at 48000 Hz", "kick: Bass Drum 1".
juce::StringArray provenanceLines (const KitInfo& info, const juce::Array<Instrument>& instruments);

// The whole keyboard playing one save's layers.
Instrument wholeKeyboard (const juce::Array<Layer>& layers);

juce::String renderSfz (const juce::Array<Instrument>& instruments, const KitInfo& info = {});
juce::String renderDsPreset (const juce::Array<Instrument>& instruments, const KitInfo& info = {});
inline juce::String renderSfz (const juce::Array<Layer>& layers)
{
    return renderSfz (juce::Array<Instrument>{wholeKeyboard (layers)});
}
inline juce::String renderDsPreset (const juce::Array<Layer>& layers)
{
    return renderDsPreset (juce::Array<Instrument>{wholeKeyboard (layers)});
}

inline juce::String sfzFileName (const juce::String& legalBaseName)
{
    return legalBaseName + ".sfz";
}
inline juce::String dsPresetFileName (const juce::String& legalBaseName)
{
    return legalBaseName + ".dspreset";
}

// Writes base.sfz and base.dspreset into `folder`, each replacing an older file only once it is
// complete. Adds the files written to `written` and returns the names of those that could not be.
juce::StringArray writeMappingFiles (const juce::File& folder, const juce::String& legalBaseName,
                                     const juce::Array<Instrument>& instruments,
                                     juce::Array<juce::File>& written, const KitInfo& info = {});

// Writes `text` as UTF-8, replacing an older file only once the new one is complete.
bool writeTextReplacing (const juce::File& target, const juce::String& text);
} // namespace SamplerMapping
