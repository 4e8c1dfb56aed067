#pragma once

#include <juce_core/juce_core.h>

// Tells the user about a save that did not write every take, in an asynchronous warning box titled
// "Save" with the exporter's message. A complete save is not reported.
void reportSaveOutcome (bool saved, const juce::String& message);
