#pragma once

// Third-party programs playing mapping files: polyphone turns an .sfz into a SoundFont and fluidsynth
// renders MIDI notes through it, so a mapping is checked by what a sampler actually plays. polyphone
// keeps keys, velocity ranges and the root key, but drops round-robin (`seq_*`, so all variants of a
// layer sound together), `amp_veltrack` (fluidsynth scales by velocity) and the choke opcodes
// (`group`/`off_by` become no exclusive class).

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <vector>

namespace SamplerRender
{
struct RunResult
{
    bool started = false;
    int exitCode = -1;
    juce::String output;
};

inline RunResult run (const juce::StringArray& args)
{
    RunResult r;
    juce::ChildProcess process;
    r.started = process.start (args, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr);
    if (!r.started)
        return r;
    r.output = process.readAllProcessOutput();
    if (process.waitForProcessToFinish (120000))
        r.exitCode = (int)process.getExitCode();
    return r;
}

inline bool onPath (const juce::String& program)
{
    return run ({"sh", "-c", "command -v \"$0\" > /dev/null", program}).exitCode == 0;
}

// Fails the calling test (use with ASSERT_NO_FATAL_FAILURE) when polyphone or fluidsynth is missing.
inline void requireRenderPrograms()
{
    for (auto* program : {"polyphone", "fluidsynth"})
        ASSERT_TRUE (onPath (program)) << program
                                       << " is missing: install the Debian package of that name "
                                          "(scripts/install-deps.sh test does)";
}

// The SoundFont polyphone makes of `sfz` in `folder` (named after the .sfz).
inline juce::File convertToSoundFont (const juce::File& sfz, const juce::File& folder)
{
    EXPECT_TRUE (folder.createDirectory().wasOk());
    const auto convert = run ({"env", "QT_QPA_PLATFORM=offscreen", "polyphone", "-1", "-i",
                               sfz.getFullPathName(), "-d", folder.getFullPathName()});
    const auto soundFont = folder.getChildFile (sfz.getFileNameWithoutExtension() + ".sf2");
    EXPECT_EQ (convert.exitCode, 0) << convert.output;
    EXPECT_GT (soundFont.getSize(), 0) << convert.output;
    return soundFont;
}

struct Note
{
    double startSeconds;
    int key;
    int velocity;
    double lengthSeconds = 0.4;
};

// One track at 120 beats per minute (960 ticks per beat, so one second is 1920 ticks) on `channel`.
// polyphone puts its SoundFont in bank 0, which General MIDI's drum channel 10 does not play; a bank
// select to 0 at the start lets that channel play it where fluidsynth takes bank selects as XG does
// (synth.midi-bank-select=xg).
inline void writeMidi (const juce::File& file, const std::vector<Note>& notes, int channel = 1)
{
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0.0);
    track.addEvent (juce::MidiMessage::controllerEvent (channel, 0, 0), 0.0);
    track.addEvent (juce::MidiMessage::programChange (channel, 0), 0.0);
    for (const auto& n : notes)
    {
        track.addEvent (juce::MidiMessage::noteOn (channel, n.key, (juce::uint8)n.velocity),
                        n.startSeconds * 1920.0);
        track.addEvent (juce::MidiMessage::noteOff (channel, n.key),
                        (n.startSeconds + n.lengthSeconds) * 1920.0);
    }
    track.updateMatchedPairs();
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (960);
    midi.addTrack (track);
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (midi.writeTo (out));
}

// fluidsynth's render of `midi` through `soundFont` at 44.1 kHz, in 32-bit float, without reverb or
// chorus; empty when it failed (the test has failed then too).
inline juce::AudioBuffer<float> renderMidi (const juce::File& soundFont, const juce::File& midi,
                                            const juce::File& wav, double& sampleRate)
{
    const auto render =
        run ({"fluidsynth", "-ni", "-R", "0", "-C", "0", "-g", "1", "-o", "synth.midi-bank-select=xg", "-o",
              "audio.file.format=float", "-r", "44100", "-F", wav.getFullPathName(),
              soundFont.getFullPathName(), midi.getFullPathName()});
    EXPECT_EQ (render.exitCode, 0) << render.output;

    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (
        format.createReaderFor (new juce::FileInputStream (wav), true));
    EXPECT_NE (reader, nullptr) << render.output;
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> audio ((int)reader->numChannels, (int)reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    sampleRate = reader->sampleRate;
    return audio;
}

// Energy of `hz` in channel 0 of `audio` over [from, from + length) seconds (Goertzel).
inline double energyAt (const juce::AudioBuffer<float>& audio, double sampleRate, double hz, double from,
                        double length)
{
    const int start = (int)(from * sampleRate);
    const int end = std::min (audio.getNumSamples(), start + (int)(length * sampleRate));
    const double coeff = 2.0 * std::cos (2.0 * M_PI * hz / sampleRate);
    double s1 = 0.0, s2 = 0.0;
    for (int i = start; i < end; ++i)
    {
        const double s0 = audio.getSample (0, i) + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - coeff * s1 * s2;
}
} // namespace SamplerRender
