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
// A layer of a mic's own files (output >= 0) already names that mic's file.
juce::String layerFileName (const juce::String& variantPath, const SamplerMapping::Mic& mic, int numMics);

// The layers component `mic` plays: those of the mic's own files (each on output `mic`), or every layer when
// the takes hold every mic.
juce::Array<SamplerMapping::Layer> componentLayers (const SamplerMapping::Instrument& instrument, int mic);

// Layers one instrument's component holds: every variant of every layer it plays (the most any mic has).
int layersPerComponent (const SamplerMapping::Instrument& instrument);

// The range (0..1) a velocity layer covers: MIDI velocities loVel..hiVel, each read as velocity / 127,
// fall into it and into no earlier layer (the player takes the first layer whose range holds a velocity).
std::pair<float, float> layerRange (const SamplerMapping::Layer& layer);

// How much higher each component's ranges start than the previous component's in a round-robin instrument.
// Hydrogen 1.2.0 keeps one round-robin turn per instrument id * 10 + the range's min (as a float), and every
// component of a note takes the next turn of it (measured: four mics of one note played variants 1, 0, 1, 0
// and every note the same). Ranges a step apart give each mic a turn of its own, so that all mics of a note
// play the same variant and the variants alternate from note to note. The step keeps the turns' keys apart
// for instrument ids up to 100 at least; 0 when the kit's mics would need more than half a MIDI velocity
// step (so that a velocity could change layers), in which case the mics share one turn as before.
float componentRangeStep (int numInstruments, int numMics);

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
// Copies an earlier save left in KIT/ that this kit no longer plays (files named as this kit's takes are, of
// its drums and mics) are removed, so that the folder holds this kit; other files stay where they are.
Written write (const juce::File& takesFolder, const juce::File& parent,
               const juce::Array<SamplerMapping::Instrument>& instruments,
               const SamplerMapping::KitInfo& info);

// The advice a listing gives when a kit has more layers per component than the player keeps by default.
juce::String maxLayersAdvice (int layersPerComponent);

// The advice a listing gives when a kit of several mics has round-robin variants and too many mics for
// componentRangeStep: Hydrogen 1.2.0 then takes a turn per component, so that the mics of one note play
// different variants.
juce::String roundRobinAdvice (const juce::Array<SamplerMapping::Instrument>& instruments,
                               const SamplerMapping::KitInfo& info);
} // namespace HydrogenKit
