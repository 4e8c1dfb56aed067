#pragma once

#include <juce_core/juce_core.h>

// JUCE's AIFF reader reads as many markers (MARK) and comments (COMT) as a chunk's count says, one at a
// time, whatever the chunk's size or the file's: a header of a few hundred bytes can make it spend many
// seconds reading past the end. An AIFF file whose counts cannot fit in their chunks is refused before
// JUCE reads it. Returns why, or nothing for a file that is not AIFF or whose chunks are sound.
juce::String checkAiffChunkCounts (juce::InputStream& in);
