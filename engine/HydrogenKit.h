#pragma once

#include "SamplerMapping.h"

// A kit for a drum machine with velocity layers per mic: one component per mic, each velocity layer's
// variants as layers sharing its range (taking turns under round robin), the takes played at their
// recorded level, the hi-hats in one mute group. The kit is a folder holding drumkit.xml and the takes,
// and the same folder as a gzip tar archive (.h2drumkit).
namespace HydrogenKit
{
// What the player keeps per component unless its configuration's maxLayers is raised.
constexpr int defaultMaxLayers = 16;

// The file name a take has in the kit folder: the take file's own name, with "_MIC" before the
// extension when the kit has several mics. The player plays whole files, so each mic needs its own: the
// one a save wrote per mic beside the take, or else the mic's channels cut from the take holding them all.
juce::String layerFileName (const juce::String& variantPath, const SamplerMapping::Mic& mic, int numMics);

// Layers one instrument's component holds: every variant of every layer.
int layersPerComponent (const SamplerMapping::Instrument& instrument);

// The range (0..1) a velocity layer covers: MIDI velocities loVel..hiVel, each read as velocity / 127,
// fall into it and into no earlier layer (the player takes the first layer whose range holds a velocity).
std::pair<float, float> layerRange (const SamplerMapping::Layer& layer);

juce::String renderDrumkit (const juce::Array<SamplerMapping::Instrument>& instruments,
                            const SamplerMapping::KitInfo& info);

struct Written
{
    bool ok = false;
    juce::File folder, archive;
    juce::Array<juce::File> files; // everything written
    juce::String error;            // what could not be written
    int layersPerComponent = 0;    // the most any instrument has
};

// Writes `parent`/KIT/ (drumkit.xml and a copy of every take from `takesFolder`) and `parent`/KIT.h2drumkit.
Written write (const juce::File& takesFolder, const juce::File& parent,
               const juce::Array<SamplerMapping::Instrument>& instruments,
               const SamplerMapping::KitInfo& info);

// The advice a listing gives when a kit has more layers per component than the player keeps by default.
juce::String maxLayersAdvice (int layersPerComponent);

// The advice a listing gives when a kit of several mics has round-robin variants: Hydrogen 1.2.0 takes a
// turn per component (measured), so that the mics of one note play different variants.
juce::String roundRobinAdvice (const juce::Array<SamplerMapping::Instrument>& instruments,
                               const SamplerMapping::KitInfo& info);
} // namespace HydrogenKit
