#pragma once

#include "DrumKit.h"
#include "MicSession.h"

#include "GridLimits.h"
#include "KitFormats.h"

#include <juce_core/juce_core.h>

// Command-line options of the autosample tool, parsed without touching the file system so that every
// combination can be checked in isolation.
struct AutosampleOptions
{
    static constexpr int kDefaultBlockFrames = 512;
    static constexpr int kMaxBlockFrames = 65536;
    static constexpr int kMinRetriggerMs = GridLimits::minRetriggerMs;
    static constexpr int kMaxRetriggerMs = GridLimits::maxRetriggerMs;

    juce::String inputPath;
    juce::String outputFolder; // empty: the current folder
    juce::String baseName;     // empty: the input file's name without its extension
    int layers = GridLimits::defaultLayers;
    int variants = GridLimits::defaultVariants;
    int retriggerMs = GridLimits::defaultRetriggerMs;
    int blockFrames = kDefaultBlockFrames;
    bool json = false;
    bool quiet = false;
    bool showHelp = false;
    bool showVersion = false;

    // --kit: several recordings, one per instrument, made into one drum kit. `inputPath` is then unused.
    bool kit = false;
    juce::Array<KitMember> kitMembers;

    // Mapping files: which formats (KitFormats flags), velocity ranges from measured loudness, and
    // --all-takes, which keeps up to kAllTakesLimit hits in the largest grid instead of layers x variants.
    static constexpr int kAllTakesLimit = GridLimits::library.maxTakes();

    // --session: one recording of the whole kit, NAME=CHANNELS naming each drum's close mic (1-based
    // channels, in `kitMembers[i].inputPath`); `inputPath` is the recording.
    bool session = false;
    int formats = KitFormats::samplerFiles;
    bool measuredVelocity = false;
    bool allTakes = false;

    // A multi-mic session: every input file (`inputPath` first), and what the mics are.
    juce::StringArray inputPaths;
    MicOptions micOptions;
};

struct AutosampleParseResult
{
    AutosampleOptions options;
    juce::String error; // empty when the arguments were understood

    bool ok() const { return error.isEmpty(); }
};

// `args` holds the arguments after the program name.
AutosampleParseResult parseAutosampleArguments (const juce::StringArray& args);

juce::String autosampleUsage();

// "autosample <version>": the project's version, the same as the app's and the plug-ins'.
juce::String autosampleVersionLine();
