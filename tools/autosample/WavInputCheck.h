#pragma once

#include <juce_core/juce_core.h>

// JUCE's WAV reader turns an extensible format's speaker mask into a signed integer and negates it: the
// one mask 0x80000000 ("all speakers", never a mono or stereo recording's) overflows there, which is
// undefined behaviour. A WAV file carrying it is refused before JUCE reads it. The chunks are walked as
// JUCE walks them (RIFF or RF64, every format chunk up to the RIFF's end), so that no chunk JUCE would
// read is missed. Returns why, or nothing for a file that is not WAV or carries no such mask.
juce::String checkWavSpeakerMask (juce::InputStream& in);
