#pragma once

#include "Take.h"

#include <optional>
#include <vector>

// A folder that keeps the grid's takes on disk, so that they outlive the process that recorded them (a
// close, a crash, a power cut): one 32-bit float WAV per take, which holds its samples bit for bit, and a
// manifest "takes.xml" with the grid's settings and, for each take in arrival order, its file, measured
// peak and RMS, rate, shape and the file's checksum.
//
// Every file is written to a hidden temporary file, flushed to the disk and only then renamed over its
// name, and a take's file is always complete on disk before a manifest naming it is written. So a cut at
// any moment leaves either the old manifest or the new one, each naming only complete files; a file lost
// or damaged anyway (a disk that does not keep its promises) costs that take alone, which is checked
// against its checksum when the folder is read.
namespace RecoveryFolder
{
struct GridSettings
{
    int layers = GridLimits::defaultLayers;
    int variants = GridLimits::defaultVariants;
    int retriggerMs = GridLimits::defaultRetriggerMs;
    bool operator== (const GridSettings& o) const noexcept
    {
        return layers == o.layers && variants == o.variants && retriggerMs == o.retriggerMs;
    }
    bool operator!= (const GridSettings& o) const noexcept { return !(*this == o); }
};

struct Entry
{
    juce::String fileName; // "take-<number>.wav", in the folder
    int sequence = 0;      // arrival order
    float peak = 0.0f, rms = 0.0f;
    double sampleRate = 0.0;
    int channels = 0, frames = 0;
    juce::int64 checksum = 0; // of the file's bytes
};

struct Manifest
{
    GridSettings settings;
    std::vector<Entry> takes; // in arrival order
};

extern const char* const manifestFileName;

// Writes `take` (with its audio) as the file `fileName` of `folder`, flushed to the disk, and describes it
// in `entry`. False when it could not be written whole; nothing of it is left behind then.
bool writeTake (const juce::File& folder, const juce::String& fileName, const Take& take, Entry& entry);

// Replaces the manifest; false when it could not be written (the earlier one is then left as it was).
bool writeManifest (const juce::File& folder, const Manifest& manifest);

// The manifest, or none when there is none or it cannot be read safely. An entry that does not describe
// a take the grid could hold is left out on its own.
std::optional<Manifest> readManifest (const juce::File& folder);

// The manifest's takes with their audio, in arrival order, with the entries they were read from. A take
// whose file is missing or does not match its entry is left out.
struct Loaded
{
    std::vector<Take> takes;
    std::vector<Entry> entries;
};
Loaded loadTakes (const juce::File& folder, const Manifest& manifest);

// A take file name the folder does not hold yet, numbered past `lastNumber` (which it updates), so that a
// writer never gives a name twice.
juce::String newTakeFileName (const juce::File& folder, juce::int64& lastNumber);

// Removes what the manifest does not name: takes deleted or cleared, and what a write cut short left.
void removeUnlisted (const juce::File& folder, const Manifest& manifest);

// Whether `name` is one the folder's take files can have (manifests come from a disk, not from us).
bool isTakeFileName (const juce::String& name);
} // namespace RecoveryFolder
