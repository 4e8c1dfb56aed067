#pragma once

#include "CaptureEngine.h"
#include "SamplerMapping.h"
#include "TakeExporter.h"
#include "MicSession.h"

#include <juce_core/juce_core.h>

// Exit status of the tool; scripts rely on these values.
enum class AutosampleExit
{
    filesWritten = 0,
    noTake = 1,
    badInput = 2,
    writeFailed = 3
};

struct AutosampleTakeReport
{
    int layer = 0; // grid position as the engine counts it, from 0
    int variant = 0;
    juce::File file;
    bool written = false;
    float peakDb = -100.0f;
    float rmsDb = -100.0f;
    int frames = 0;
    double lengthMs = 0.0;
    juce::int64 onsetFrame = 0; // input frame of the take's first frame
    double onsetSeconds = 0.0;
    juce::Array<juce::File> micFiles; // with --per-mic: a file per mic
    juce::Array<float> micPeakDb;     // of a multi-mic session: the take's peak on each mic
};

// Everything one run found out, whatever the outcome; the text and JSON forms are both made from it.
struct AutosampleReport
{
    AutosampleExit exit = AutosampleExit::filesWritten;
    juce::String error; // one line for exit statuses 2 and 3

    juce::File input;
    juce::String formatName;
    double sampleRate = 0.0;
    int channels = 0;
    juce::int64 inputFrames = 0;
    // Of a multi-mic session only (several files, more than two channels, or mics named): empty otherwise,
    // so that a mono or stereo run reports exactly what it always has.
    juce::Array<juce::File> inputs;
    juce::Array<Mic> mics;
    juce::Array<int> detectChannels;          // 1-based
    juce::Array<SamplerMapping::Mic> kitMics; // the same mics as the kit formats write them

    int layers = 0;
    int variants = 0;
    int retriggerMs = 0;
    int blockFrames = 0;

    juce::File outputFolder;
    juce::Array<AutosampleTakeReport> takes; // in grid order: layer by layer, quietest first
    int dropped = 0;                         // takes refused by the engine's store
    int notShown = 0;                        // takes captured but outside the grid
    double gridFullAtSeconds = -1.0;         // where a full grid stopped listening, -1 if it never did
    juce::String message;                    // what the save said
    juce::Array<juce::File> mappings;        // sampler mapping files the save wrote
    // The takes whose files the save wrote, as its mapping (and a kit's) names them.
    juce::Array<SamplerMapping::SampleFile> writtenTakes;
    juce::StringArray mappingNotes; // what a player of those files must be told

    int exitCode() const { return static_cast<int> (exit); }
    bool inputWasRead() const { return sampleRate > 0.0; }
};

juce::String formatAutosampleText (const AutosampleReport& report);

// A gain in dB as the reports give it, silence as -100.
float reportedDb (float gain);
// A saved take as the reports show it: its place, its files and what the engine measured of it. Its onset
// and its level on each mic are the caller's to add.
AutosampleTakeReport takeReportOf (const TakeExporter::Entry& entry, const CaptureEngine::SlotInfo& info);
juce::var autosampleReportToJson (const AutosampleReport& report);

// What the JSON of a run and of a kit both show of their settings: the grid, the retrigger time and the
// block.
template<typename Report>
void addSettingsToJson (juce::DynamicObject& root, const Report& report)
{
    auto* grid = new juce::DynamicObject();
    grid->setProperty ("layers", report.layers);
    grid->setProperty ("variants", report.variants);
    root.setProperty ("grid", juce::var (grid));
    root.setProperty ("retriggerMs", report.retriggerMs);
    root.setProperty ("blockFrames", report.blockFrames);
}
