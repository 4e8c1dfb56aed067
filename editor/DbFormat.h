#pragma once

#include <juce_core/juce_core.h>

// Linear peak to dB for display: limited to -60..+12, and -60 for anything at or below 0.000001.
float gainToDb (float peak);

// One decimal place, "+" before positive values, after limiting to -60..+12 ("-60.0", "0.0", "+3.2").
juce::String formatDb (float db);
