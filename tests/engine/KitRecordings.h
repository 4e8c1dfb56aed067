// The recordings of Debian's GMRockKit (hydrogen-data) that the detector's tests play: real strokes,
// rings and washes, read as the tests need them.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>

namespace drumKit
{
inline juce::File folder()
{
    return juce::File ("/usr/share/hydrogen/data/drumkits/GMRockKit");
}

struct Recording
{
    juce::AudioBuffer<float> audio; // no channels: the recording could not be read
    double sampleRate = 0.0;

    bool isEmpty() const { return audio.getNumChannels() == 0; }
    int size() const { return audio.getNumSamples(); }
};

// One of the kit's recordings (`name` without ".wav"), read whole.
inline Recording read (const juce::String& name)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (
        formats.createReaderFor (folder().getChildFile (name + ".wav")));
    Recording r;
    if (reader == nullptr)
        return r;
    const int n = (int)reader->lengthInSamples;
    r.audio.setSize ((int)reader->numChannels, n);
    reader->read (&r.audio, 0, n, 0, true, true);
    r.sampleRate = reader->sampleRate;
    return r;
}

// The drums the kit tests sample: the name autosample --kit gives each, its recordings' name in the kit and
// its General MIDI key.
struct Drum
{
    const char* name;
    const char* hydrogen;
    int key;
};
inline constexpr Drum drums[] = {{"kick", "Kick", 36},
                                 {"snare", "Snare", 38},
                                 {"hihat-closed", "HatClosed", 42},
                                 {"hihat-open", "HatOpen", 46}};

// The first of `size` samples at `level` or above (`size` if none is).
inline int firstAtLeast (const float* samples, int size, float level)
{
    int i = 0;
    while (i < size && std::abs (samples[i]) < level)
        ++i;
    return i;
}
} // namespace drumKit
