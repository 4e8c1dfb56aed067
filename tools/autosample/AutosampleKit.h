#pragma once

#include "AutosampleOptions.h"
#include "AutosampleReport.h"

#include <functional>

// One drum of a kit: its own run, exactly what `autosample FILE -o DIR/NAME --base NAME` reports.
struct AutosampleKitInstrument
{
    KitMember member;
    AutosampleReport run;
    bool mapped = false; // its written takes are in the kit mapping

    int takesWritten() const;
};

struct AutosampleKitReport
{
    AutosampleExit exit = AutosampleExit::filesWritten;
    juce::String error; // one line when a usage or input problem stopped the kit before any recording ran

    juce::String kitName; // the kit mapping files' name, made legal
    juce::File outputFolder;
    int layers = 0;
    int variants = 0;
    int retriggerMs = 0;
    int blockFrames = 0;

    juce::Array<AutosampleKitInstrument> instruments; // in command-line order
    juce::Array<juce::File> mappings;                 // kit mapping files written
    juce::String mappingError;                        // which kit mapping files could not be written
    juce::StringArray mappingNotes;                   // what a player of the kit must be told
    juce::StringArray unclaimed;                      // --session: hits no close mic holds clearly
    juce::String message;                             // what happened to the kit as a whole

    int exitCode() const { return static_cast<int> (exit); }
};

// Called with the member being sampled and the fraction of its recording processed so far.
using AutosampleKitProgress = std::function<void (const KitMember& member, double fraction)>;

// Checks that every recording can be read (nothing is written otherwise), then runs each through the
// capture engine into its own folder and writes the kit mapping over the instruments that gave takes.
// A kit's report before any drum is sampled: the grid, the output folder and the kit's name.
AutosampleKitReport newKitReport (const AutosampleOptions& options, const juce::File& workingFolder);

// Maps the drums' takes into the kit's mapping files, one kit channel or component per mic of `mics` (none:
// one mic over every channel, as for mono and stereo), and sets the report's message and exit status from
// them and from what the drums' runs said.
void writeKitMapping (const AutosampleOptions& options, AutosampleKitReport& report,
                      const juce::Array<KitMemberTakes>& takes, double sampleRate,
                      const juce::Array<SamplerMapping::Mic>& mics, bool writeFailed, bool inputFailed);

AutosampleKitReport runAutosampleKit (const AutosampleOptions& options, const juce::File& workingFolder,
                                      const AutosampleKitProgress& progress = {});

// "kick: key 36, 10 takes in kick/" and the like: how one instrument went, in one line.
juce::String kitInstrumentSummary (const AutosampleKitInstrument& instrument);

juce::String formatAutosampleKitText (const AutosampleKitReport& report);
juce::var autosampleKitReportToJson (const AutosampleKitReport& report);
