#pragma once

#include <juce_core/juce_core.h>

// JUCE's FLAC and Ogg Vorbis readers fill whatever a cut-off or damaged file fails to decode with
// silence, and say nothing. These run the codec libraries over the whole file instead and return why
// the file cannot be trusted ("is truncated: ..."), or an empty string when it is complete.
juce::String checkFlacIsComplete (juce::InputStream& in);
juce::String checkOggIsComplete (juce::InputStream& in);
