#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Audio as the bytes of a whole WAV file, made in memory (a take is at most a few MB) so that a single
// write puts it on disk and a file is never left half made: 24-bit integers for a save, 32-bit floats for
// a copy that must hold every sample bit for bit. Empty when the writer fails.
//
// Above two channels (a multi-mic take) the file is WAVE_FORMAT_EXTENSIBLE without speaker positions, and
// each 24-bit sample is the exact inverse of the readers' scaling by 2^23: a sample read from a 24-bit file
// is written back as it was. Mono and stereo keep JUCE's writer, which scales by 2^23 - 1 (a sample above
// half scale comes back one step lower), so that their files stay exactly as they have always been.
juce::MemoryBlock makeWavBytes (const juce::AudioBuffer<float>& audio, double sampleRate, int bitsPerSample);

// The same scaling as above at any channel count: for the mono and stereo files of one mic of a take.
juce::MemoryBlock makeExactWavBytes (const juce::AudioBuffer<float>& audio, double sampleRate,
                                     int bitsPerSample);
