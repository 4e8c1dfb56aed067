// A saved kit played by third-party programs: polyphone turns the .sfz into a SoundFont and fluidsynth
// renders MIDI notes through it, so the mapping is checked by what a sampler actually plays.
#include "Signals.h"

#include <gtest/gtest.h>

using namespace signals;

namespace
{
struct RunResult
{
    bool started = false;
    int exitCode = -1;
    juce::String output;
};

RunResult run (const juce::StringArray& args)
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

bool onPath (const juce::String& program)
{
    return run ({"sh", "-c", "command -v \"$0\" > /dev/null", program}).exitCode == 0;
}

// Energy of `hz` in channel 0 of `audio` over [from, from + length) seconds (Goertzel).
double energyAt (const juce::AudioBuffer<float>& audio, double sampleRate, double hz, double from,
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

struct Note
{
    double startSeconds;
    int key;
    int velocity;
};

// One track at 120 beats per minute: 960 ticks per beat, so one second is 1920 ticks.
void writeMidi (const juce::File& file, const std::vector<Note>& notes)
{
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0.0);
    for (const auto& n : notes)
    {
        track.addEvent (juce::MidiMessage::noteOn (1, n.key, (juce::uint8)n.velocity),
                        n.startSeconds * 1920.0);
        track.addEvent (juce::MidiMessage::noteOff (1, n.key), (n.startSeconds + 0.4) * 1920.0);
    }
    track.updateMatchedPairs();
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (960);
    midi.addTrack (track);
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (midi.writeTo (out));
}
} // namespace

TEST (SamplerRender, EachVelocityPlaysTheTakesOfItsOwnLayerUnpitched)
{
    for (auto* program : {"polyphone", "fluidsynth"})
        ASSERT_TRUE (onPath (program)) << program
                                       << " is missing: install the Debian package of that name "
                                          "(scripts/install-deps.sh test does)";

    // Two soft hits at 220 Hz and two loud ones at 1 kHz fill a 2 x 2 grid: the quiet layer holds only
    // 220 Hz takes, the loud one only 1 kHz takes.
    Rig rig;
    rig.processor.setGridSize (2, 2);
    Signal sig (ms (20));
    const std::pair<float, double> hits[] = {{0.5f, 1000.0}, {0.1f, 220.0}, {0.6f, 1000.0}, {0.15f, 220.0}};
    int at = ms (20);
    for (const auto& [level, hz] : hits)
    {
        sig.sineHit (at, level, hz, 80.0, 400.0);
        at += ms (1000);
    }
    sig.extendTo (at);
    rig.play (sig);
    ASSERT_EQ (rig.takeCount(), 4);

    TempDir temp;
    const auto kit = temp.dir.getChildFile ("kit");
    juce::String message;
    ASSERT_TRUE (rig.processor.saveTakes (kit, "my kit", message)) << message; // a space in every path

    const auto converted = temp.dir.getChildFile ("sf2");
    ASSERT_TRUE (converted.createDirectory().wasOk());
    const auto convert =
        run ({"env", "QT_QPA_PLATFORM=offscreen", "polyphone", "-1", "-i",
              kit.getChildFile ("my kit.sfz").getFullPathName(), "-d", converted.getFullPathName()});
    ASSERT_EQ (convert.exitCode, 0) << convert.output;
    const auto soundFont = converted.getChildFile ("my kit.sf2");
    ASSERT_GT (soundFont.getSize(), 0) << convert.output;

    // Soft middle C, loud middle C, loud C two octaves up (must not be pitched up to 4 kHz).
    const std::vector<Note> notes{{0.0, 60, 30}, {1.0, 60, 110}, {2.0, 84, 110}};
    const auto midi = temp.dir.getChildFile ("notes.mid");
    writeMidi (midi, notes);
    const auto rendered = temp.dir.getChildFile ("render.wav");
    const auto render =
        run ({"fluidsynth", "-ni", "-R", "0", "-C", "0", "-r", "44100", "-F", rendered.getFullPathName(),
              soundFont.getFullPathName(), midi.getFullPathName()});
    ASSERT_EQ (render.exitCode, 0) << render.output;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (new juce::FileInputStream (rendered), true));
    ASSERT_NE (reader, nullptr) << render.output;
    juce::AudioBuffer<float> audio ((int)reader->numChannels, (int)reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    const double sr = reader->sampleRate;

    struct Expectation
    {
        const char* what;
        double wantedHz;
        std::vector<double> unwantedHz;
    };
    const Expectation expected[] = {
        {"soft note", 220.0, {1000.0}},
        {"loud note", 1000.0, {220.0}},
        {"loud high note", 1000.0, {220.0, 4000.0}},
    };
    for (size_t i = 0; i < notes.size(); ++i)
    {
        SCOPED_TRACE (expected[i].what);
        const double from = notes[i].startSeconds + 0.01, length = 0.2;
        const double wanted = energyAt (audio, sr, expected[i].wantedHz, from, length);
        EXPECT_GT (wanted, 0.1) << "silent render";
        for (double hz : expected[i].unwantedHz)
            EXPECT_GT (wanted, 100.0 * energyAt (audio, sr, hz, from, length)) << hz << " Hz";
    }
}
