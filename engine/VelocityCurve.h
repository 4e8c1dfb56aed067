#pragma once

#include "SamplerMapping.h"

#include <optional>

// Velocity ranges that follow loudness: one velocity-to-dB curve for the whole kit, a straight line from
// the quietest layer of any instrument (velocity 1) to the loudest (127), so that a velocity sounds equally
// loud on every instrument. Each layer's range holds the velocities whose point on the curve is nearer to
// that layer's loudness than to its neighbours'.
namespace VelocityCurve
{
// A layer's loudness in dB: the mean of its variants' RMS levels in dB, or nothing when none was measured.
std::optional<float> layerDb (const SamplerMapping::Layer& layer);

// The velocity (1..127, fractional) where `db` lies on the curve from `quietestDb` to `loudestDb`.
double velocityAt (float db, float quietestDb, float loudestDb);

// Moves every layer's range onto the kit's curve. Ranges still tile 1..127 in layer order with at least one
// velocity each; an instrument with an unmeasured layer keeps its equal split.
void applyMeasured (juce::Array<SamplerMapping::Instrument>& instruments);
} // namespace VelocityCurve
