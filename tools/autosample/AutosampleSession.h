#pragma once

#include "AutosampleKit.h"

// A whole kit from one recording: every hit is captured once on every channel, given to the drum whose
// close mic holds it (SessionSplit), and each drum's hits are dealt and saved exactly as `--kit` deals and
// saves the hits of a recording of that drum alone. Hits no close mic claims are listed, not guessed.
AutosampleKitReport runAutosampleSession (const AutosampleOptions& options, const juce::File& workingFolder);
