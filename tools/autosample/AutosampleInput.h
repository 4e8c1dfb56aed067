#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

// Opens a recording for the tool and checks that it can be run through the capture engine: an existing,
// complete WAV, AIFF, FLAC or Ogg Vorbis file with 1 to 32 channels and some audio in it.
// On failure returns nullptr and sets `reason` to a short phrase that follows the file name.
std::unique_ptr<juce::AudioFormatReader> openAutosampleInput (const juce::File& file, juce::String& reason);
