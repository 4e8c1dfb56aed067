#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Audio as the bytes of a whole WAV file, made in memory (a take is at most a few MB) so that a single
// write puts it on disk and a file is never left half made: 24-bit integers for a save, 32-bit floats for
// a copy that must hold every sample bit for bit; WAVE_FORMAT_EXTENSIBLE above two channels, with no speaker
// positions. Empty when the writer fails.
juce::MemoryBlock makeWavBytes (const juce::AudioBuffer<float>& audio, double sampleRate, int bitsPerSample);
