#pragma once

#include "AutosampleOptions.h"
#include "AutosampleReport.h"

#include <functional>

// Called with the fraction of the input processed so far; only for inputs long enough to be worth it.
using AutosampleProgress = std::function<void (double fraction)>;

// Reads the input, runs it through the capture engine, saves the takes and reports the outcome.
// Relative paths in the options are taken from `workingFolder`. Needs JUCE to be initialised.
AutosampleReport runAutosample (const AutosampleOptions& options, const juce::File& workingFolder,
                                const AutosampleProgress& progress = {});
