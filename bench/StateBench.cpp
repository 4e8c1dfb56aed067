// What keeping the takes in a host's project costs: the saved state's size and the time the host waits in
// getStateInformation and setStateInformation, for a full grid of drum takes at 48 kHz (Debian's
// hydrogen-data kit, its snares, kicks and toms as the hits) and of 5 s takes at 192 kHz. Beside them, in
// the same run: the state of an empty grid, and a SAVE of the same takes to WAV files, the work a user
// waits for anyway.
//
// Usage: VantreelStateBench [DRUMKIT_FOLDER]   (default /usr/share/hydrogen/data/drumkits/GMRockKit)
#include "PluginProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;

double msSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

template<typename Fn>
double medianMs (int runs, Fn&& fn)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i)
    {
        const auto start = Clock::now();
        fn();
        times.push_back (msSince (start));
    }
    std::sort (times.begin(), times.end());
    return times[times.size() / 2];
}

// Plays each sound, then enough silence for its take to end, through the processor in 512-frame blocks.
void play (TolmarautosamplerAudioProcessor& p, const std::vector<juce::AudioBuffer<float>>& sounds,
           double rate)
{
    p.prepareToPlay (rate, 512);
    p.getEngine().setListening (true);
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    for (const auto& sound : sounds)
    {
        const int total = sound.getNumSamples() + (int)(0.6 * rate);
        for (int pos = 0; pos < total; pos += 512)
        {
            block.clear();
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512 && pos + i < sound.getNumSamples(); ++i)
                    block.setSample (c, i,
                                     sound.getSample (std::min (c, sound.getNumChannels() - 1), pos + i));
            p.processBlock (block, midi);
            p.getEngine().moveShownTakes (true); // faster than real time: no waiting for the worker
        }
    }
}

std::vector<juce::AudioBuffer<float>> drumHits (const juce::File& kit)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::vector<juce::AudioBuffer<float>> hits;
    for (const auto* name :
         {"Snare-Soft", "Kick-Soft", "Snare-Med", "Kick-Med", "Snare-Hard", "Kick-Hard", "Snare-Hardest",
          "Kick-Hardest", "Tom1-Soft", "Tom1-Hard", "Tom2-Soft", "Tom2-Hard"})
    {
        std::unique_ptr<juce::AudioFormatReader> reader (
            formats.createReaderFor (kit.getChildFile (juce::String (name) + ".wav")));
        if (reader == nullptr)
        {
            std::fprintf (stderr, "cannot read %s in %s\n", name, kit.getFullPathName().toRawUTF8());
            std::exit (1);
        }
        juce::AudioBuffer<float> audio ((int)reader->numChannels, (int)reader->lengthInSamples);
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
        hits.push_back (std::move (audio));
    }
    return hits;
}

// Noise swelling and ringing past 5 s: every take runs into the limit.
std::vector<juce::AudioBuffer<float>> longWashes (double rate)
{
    std::mt19937 rng (7);
    std::normal_distribution<float> noise (0.0f, 0.2f);
    std::vector<juce::AudioBuffer<float>> washes;
    for (int h = 0; h < 12; ++h)
    {
        juce::AudioBuffer<float> audio (2, (int)(5.5 * rate));
        const float level = 0.2f + 0.06f * (float)h;
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            const float envelope = level * std::exp (-(float)i / (float)(3.0 * rate));
            for (int c = 0; c < 2; ++c)
                audio.setSample (c, i, juce::jlimit (-1.0f, 1.0f, envelope * noise (rng)));
        }
        washes.push_back (std::move (audio));
    }
    return washes;
}

void row (const char* what, const std::vector<juce::AudioBuffer<float>>& sounds, double rate,
          size_t emptySize)
{
    TolmarautosamplerAudioProcessor p;
    play (p, sounds, rate);
    const auto takes = p.getEngine().getStatus().takeCount;

    // Asked at once, the state encodes whatever the background thread has not encoded yet; asked later,
    // it only gathers. The later figure is taken once the background work is done (the time stops
    // falling), at most a minute on.
    juce::MemoryBlock state;
    const double atOnceMs = medianMs (1, [&] { p.getStateInformation (state); });
    double getMs = atOnceMs;
    for (int second = 0; second < 60; ++second)
    {
        std::this_thread::sleep_for (std::chrono::seconds (1));
        const double now = medianMs (3, [&] { p.getStateInformation (state); });
        const bool settled = now > 0.8 * getMs;
        getMs = std::min (getMs, now);
        if (settled && second > 2)
            break;
    }
    const double setMs = medianMs (3,
                                   [&]
                                   {
                                       TolmarautosamplerAudioProcessor fresh;
                                       fresh.setStateInformation (state.getData(), (int)state.getSize());
                                   });
    double takeBytes = 0.0;
    for (int r = 0; r < p.getEngine().getLayers(); ++r)
        for (int c = 0; c < p.getEngine().getVariants(); ++c)
            if (const auto info = p.getEngine().getSlotInfo (r, c); info.hasTake)
                takeBytes += (double)info.numSamples * 2 * 3; // stereo, 24-bit: what a SAVE writes
    const auto folder = juce::File::createTempFile ("");
    const double saveMs = medianMs (3, [&] { p.getEngine().saveTakes (folder, "bench"); });
    folder.deleteRecursively();

    std::printf ("%-22s %5d %11.1f kB %10.0f x %9.1f ms %9.1f ms %9.1f ms %9.1f ms %11.1f kB\n", what, takes,
                 state.getSize() / 1000.0, (double)state.getSize() / (double)emptySize, atOnceMs, getMs,
                 setMs, saveMs, takeBytes / 1000.0);
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File kit (argc > 1 ? argv[1] : "/usr/share/hydrogen/data/drumkits/GMRockKit");

    juce::MemoryBlock empty;
    TolmarautosamplerAudioProcessor().getStateInformation (empty);

    std::printf ("%-22s %5s %14s %12s %12s %12s %12s %12s %14s\n", "grid", "takes", "state", "of empty",
                 "get at once", "get later", "set state", "SAVE", "24-bit audio");
    std::printf ("%-22s %5d %11.3f kB %10.0f x\n", "empty", 0, empty.getSize() / 1000.0, 1.0);
    row ("drum takes, 48 kHz", drumHits (kit), 48000.0, empty.getSize());
    row ("5 s takes, 192 kHz", longWashes (192000.0), 192000.0, empty.getSize());
    return 0;
}
