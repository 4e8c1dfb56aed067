#pragma once

#include "SamplerMapping.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

// A recording made with several microphones: one multichannel file, or several files exported side by
// side from a DAW, their channels taken in the order given. It is read as one input of up to 32 channels,
// and says which of them are which mic and which drive the detection.

// The command line's say about the mics, kept as typed: they can only be checked against the files.
struct MicOptions
{
    juce::String mics;   // --mics: "kick-in,snare,oh=2"; empty: named after the files or ch1, ch2, ...
    juce::String detect; // --detect: "1,2", "3-4" or mic names; empty: every channel
    bool perMic = false; // --per-mic: one file per mic per take

    // Whether any of them was given.
    bool any() const { return mics.isNotEmpty() || detect.isNotEmpty() || perMic; }
};

// Reads the options above from the command line. Returns true when `arg` was one of them; `error` is set
// when its value is missing. `nextValue` gives the option's value (false when there is none) and
// `hasInlineValue` says whether the argument held one after '='.
template<typename NextValue>
bool parseMicOption (const juce::String& arg, bool hasInlineValue, NextValue&& nextValue, MicOptions& options,
                     juce::String& error)
{
    if (arg == "--per-mic")
    {
        if (hasInlineValue)
            error = arg + " takes no value";
        options.perMic = true;
        return true;
    }
    if (arg != "--mics" && arg != "--detect")
        return false;
    juce::String value;
    if (!nextValue (value) || value.trim().isEmpty())
        error = arg + " needs a non-empty value";
    (arg == "--mics" ? options.mics : options.detect) = value.trim();
    return true;
}

struct Mic
{
    juce::String name;
    int firstChannel = 0;
    int numChannels = 1; // one channel or a stereo pair
};

class MicSession
{
public:
    static constexpr int maxChannels = 32;

    // Opens and checks every file (each as the tool checks a recording), then that they belong together:
    // the same sample rate, lengths within `blockFrames` of each other, at most 32 channels in all, and
    // mics and detection channels that name channels the session has. On failure returns false with one
    // line in `error` naming the files or the option at fault.
    bool open (const juce::StringArray& paths, const juce::File& workingFolder, const MicOptions& options,
               int blockFrames, juce::String& error);

    // Reads `count` frames from `position` into the first channels of `buffer`. A file shorter than the
    // longest reads as silence after its end. False on a read error.
    bool read (juce::AudioBuffer<float>& buffer, juce::int64 position, int count);

    // Whether a read at any position gives the frames reading from the start in order gives there, so that
    // copies of the session can read parts of it at once: uncompressed WAV and AIFF, whose reads go straight
    // to the frames' bytes. Not the compressed formats: JUCE's FLAC reader reads silence where a seek fails,
    // where reading on would have decoded the frames, and an Ogg Vorbis decoder's state carries across.
    bool readsAlikeAtAnyPosition() const;
    // Opens the files of `other` again, with readers of their own: a copy for reading on another thread.
    bool openCopyOf (const MicSession& other);

    int getNumChannels() const noexcept { return numChannels; }
    double getSampleRate() const noexcept { return sampleRate; }
    juce::int64 getLength() const noexcept { return length; }
    juce::String getFormatName() const { return readers.getFirst()->getFormatName(); }
    const juce::Array<juce::File>& getFiles() const noexcept { return files; }
    const juce::Array<Mic>& getMics() const noexcept { return mics; }
    // A bit per channel that drives the detection (bit 0: the first); every channel when none was chosen.
    juce::uint32 getDetectionMask() const noexcept { return detectionMask; }
    juce::Array<int> getDetectionChannels() const; // 1-based, ascending

    // Whether this is more than a mono or stereo recording as the tool has always read it (several files,
    // more than two channels, or any of the mic options): then the report shows the mics.
    bool isMultiMic() const noexcept { return multiMic; }

    // The mics as the kit formats write them, those with a detection channel marked; empty for a mono or
    // stereo recording, whose kits keep their one mic over every channel.
    juce::Array<SamplerMapping::Mic> kitMics() const;

private:
    bool assignMics (const MicOptions& options, juce::String& error);
    juce::String unusedName (const juce::String& name) const;
    bool chooseDetection (const juce::String& list, juce::String& error);

    juce::OwnedArray<juce::AudioFormatReader> readers;
    juce::Array<juce::File> files;
    juce::Array<Mic> mics;
    juce::HeapBlock<float*> channelPointers;
    int numChannels = 0;
    double sampleRate = 0.0;
    juce::int64 length = 0;
    juce::uint32 detectionMask = 0;
    bool multiMic = false;
};
