#pragma once

#include "TakeArchive.h"

#include <optional>

class CaptureEngine;

// The plug-in's saved state, as a host stores it in its project: the grid's settings as one XML element
// in JUCE's binary XML block layout (the magic number "VC2!", the text's length, the text and its
// terminating zero, as AudioProcessor::copyXmlToBinary writes it), then, in a plug-in that keeps its
// takes, the take block (TakeArchive), which a version that kept no takes skips over. A state without
// takes is the settings block alone, as it always was.
namespace StateBlock
{
struct Settings
{
    int layers = GridLimits::defaultLayers;
    int variants = GridLimits::defaultVariants;
    int retriggerMs = GridLimits::defaultRetriggerMs;
};

// Replaces `dest` with the state of these settings and takes.
void encode (juce::MemoryBlock& dest, const Settings& settings, const std::vector<TakeArchive::Entry>& takes);

struct Contents
{
    Settings settings;       // as written, not clamped; a missing attribute at its default
    std::vector<Take> takes; // none when not asked for, not there or damaged
};

// What a host handed back; nothing when it is not a state of ours or its text is one JUCE's parser must
// not be given (XmlInputCheck). The take block is decoded only when `withTakes` is set.
std::optional<Contents> decode (const void* data, size_t size, bool withTakes);

// The engine's side: its settings, and a decoded state put into it (the settings clamped to its ranges;
// its takes replaced only when the state holds some).
Settings settingsOf (const CaptureEngine& engine);
void restore (CaptureEngine& engine, Contents&& contents);
} // namespace StateBlock
