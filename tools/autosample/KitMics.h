#pragma once

#include "SamplerMapping.h"

// The mics a kit's channels are named after, from the mics of each drum's recording. The kit formats give
// every drum the same channels by position, so the drums' layouts must agree: a position keeps its name
// when every drum calls it so, becomes "close" when it is each drum's own detection mic under names of
// their own (as --kit with --detect 1 and each drum's close mic first), and is "micN" otherwise.
// Drums whose mics differ in number or width give no list: one mic over every channel.
juce::Array<SamplerMapping::Mic> kitMicsOf (const juce::Array<juce::Array<SamplerMapping::Mic>>& drums);
