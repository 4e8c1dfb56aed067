#pragma once

#include "SamplerMapping.h"

// A drum kit sampled one instrument at a time: which key each instrument sits on, which instruments cut
// others off, and the kit mapping made from the takes of all of them.

// A row of the General MIDI drum table.
struct DrumKind
{
    int key;
    const char* name; // as General MIDI calls it
    int chokeGroup;   // > 0: playing it cuts off the kinds whose `cutOffBy` is this group
    int cutOffBy;     // > 0: stopped by a kind of this choke group
};

// The table row whose names include `instrumentName`, or nullptr. Names are matched by their words,
// whatever the case, separators or word order: "hihat-open", "Open HiHat" and "HatOpen" are one kind.
const DrumKind* findDrumKind (const juce::String& instrumentName);

// One NAME=FILE (or NAME@KEY=FILE) of the command line.
struct KitMember
{
    juce::String name;       // as given
    juce::String folderName; // makeLegalBaseName (name): its folder and the prefix of its takes
    int key = -1;
    const DrumKind* kind = nullptr; // nullptr for a name not in the table
    juce::String inputPath;
    juce::StringArray inputPaths; // a multi-mic session: every file, `inputPath` first
};

struct KitPlan
{
    juce::Array<KitMember> members;
    juce::String error; // empty when every member was understood and no two clash

    bool ok() const { return error.isEmpty(); }
};

// Reads the members and checks them as a whole: every instrument needs a key (from the table or given
// with @KEY), and no two may share a key or a folder.
KitPlan planKit (const juce::StringArray& memberArguments);

// The takes one member's save wrote, as named in its own folder.
struct KitMemberTakes
{
    KitMember member;
    juce::Array<SamplerMapping::SampleFile> files;
    int channels = 1; // of its recording
};

// Each member with takes on its key, its layers and variants mapped as a save maps them, the sample
// paths leading into its folder. Choke groups are set only where both sides are in the kit.
juce::Array<SamplerMapping::Instrument> buildKitMapping (const juce::Array<KitMemberTakes>& members);
