// What an instance of the plug-in holds in memory: real processors on a bus of 2 channels (or as many as
// asked), prepared and idle, then each holding a full grid of twelve drum takes of about 0.5 s, at 48 and
// 192 kHz, beside what the twelve takes need themselves (their frames and channels of 32-bit floats).
//
// Resident memory is read from /proc/self/statm before and after, over several instances at once, and
// divided by their number: what one more instance on a track costs. The hits are played in 512-frame
// blocks as fast as the machine goes, with a pause of 20 ms after each, as a drummer would leave.
//
// Written against the processor's public face only (prepare, process, status), so that the same source
// builds against older trees for a side-by-side run.
//
// With --engine-channels, the capture engine alone is also prepared at each channel count of a multi-mic
// session and left idle: what it holds in all and per channel.
//
// Memory freed by one measurement is reused by the next, so for figures of the engine alone run one rate
// and channel count per process, with --processors 0 to leave the plug-in out.
//
// Usage: VantreelMemoryBench [--instances N] [--rates 48000,192000] [--channels 2,8,16]
//                            [--engine-channels 2,8,16,32] [--processors 0]
#include "PluginProcessor.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace
{
double residentMegabytes()
{
    long pages = 0, resident = 0;
    std::ifstream statm ("/proc/self/statm");
    statm >> pages >> resident;
    return (double)resident * (double)sysconf (_SC_PAGESIZE) / 1.0e6;
}

// A drum-like hit of 0.46 s (a tone with noise, decaying), cut with a 5 ms release so that its take ends
// about 0.5 s after it begins, lead-in and tail included.
juce::AudioBuffer<float> drumHit (double rate, float level, unsigned seed, int channels)
{
    const int length = (int)(0.46 * rate), release = (int)(0.005 * rate);
    juce::AudioBuffer<float> hit (channels, length);
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    for (int i = 0; i < length; ++i)
    {
        const double t = i / rate;
        float envelope = level * (float)std::exp (-t / 0.25);
        if (i > length - release)
            envelope *= (float)(length - i) / (float)release;
        const float tone = (float)std::sin (2.0 * M_PI * 180.0 * t);
        for (int c = 0; c < channels; ++c)
            hit.setSample (c, i, envelope * (0.7f * tone + 0.3f * noise (rng)));
    }
    return hit;
}

void play (TolmarautosamplerAudioProcessor& p, const juce::AudioBuffer<float>* sound, int frames)
{
    const int channels = p.getTotalNumInputChannels();
    juce::AudioBuffer<float> block (channels, 512);
    juce::MidiBuffer midi;
    for (int pos = 0; pos < frames; pos += 512)
    {
        block.clear();
        if (sound != nullptr)
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < 512 && pos + i < sound->getNumSamples(); ++i)
                    block.setSample (c, i, sound->getSample (c, pos + i));
        p.processBlock (block, midi);
    }
}

struct Row
{
    double idle = 0.0, full = 0.0, takes = 0.0;
    int takeCount = 0;
};

Row measure (double rate, int instances, int channels)
{
    std::vector<std::unique_ptr<TolmarautosamplerAudioProcessor>> processors;
    const double before = residentMegabytes();
    for (int i = 0; i < instances; ++i)
    {
        processors.push_back (std::make_unique<TolmarautosamplerAudioProcessor>());
        if (channels != 2)
        {
            juce::AudioProcessor::BusesLayout bus;
            bus.inputBuses.add (juce::AudioChannelSet::discreteChannels (channels));
            bus.outputBuses.add (juce::AudioChannelSet::discreteChannels (channels));
            if (!processors.back()->setBusesLayout (bus))
                return {};
        }
        processors.back()->prepareToPlay (rate, 512);
        processors.back()->getEngine().setListening (true);
    }
    Row row;
    row.idle = (residentMegabytes() - before) / instances;

    const int silence = (int)(0.5 * rate);
    for (int h = 0; h < 12; ++h)
    {
        const auto hit = drumHit (rate, 0.1f + 0.07f * (float)h, (unsigned)h + 1, channels);
        for (auto& p : processors)
            play (*p, &hit, hit.getNumSamples() + silence);
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
    for (auto& p : processors)
        play (*p, nullptr, silence);
    std::this_thread::sleep_for (std::chrono::milliseconds (200));
    for (auto& p : processors)
        play (*p, nullptr, 512);
    row.full = (residentMegabytes() - before) / instances;

    auto& first = processors.front()->getEngine();
    row.takeCount = first.getStatus().takeCount;
    for (int r = 0; r < first.getLayers(); ++r)
        for (int c = 0; c < first.getVariants(); ++c)
            if (const auto info = first.getSlotInfo (r, c); info.hasTake)
                row.takes += (double)info.numSamples * channels * sizeof (float) / 1.0e6;
    return row;
}

double measureEngine (double rate, int channels, int instances)
{
    std::vector<std::unique_ptr<CaptureEngine>> engines;
    const double before = residentMegabytes();
    for (int i = 0; i < instances; ++i)
    {
        engines.push_back (std::make_unique<CaptureEngine>());
        engines.back()->prepare (rate, channels, 512);
        engines.back()->setListening (true);
    }
    return (residentMegabytes() - before) / instances;
}

std::vector<int> parseInts (const juce::String& text)
{
    std::vector<int> values;
    for (const auto& t : juce::StringArray::fromTokens (text, ",", ""))
        values.push_back (t.getIntValue());
    return values;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    int instances = 4;
    std::vector<int> rates{48000, 192000}, channelCounts{2};
    std::vector<int> engineChannels;
    bool processors = true;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const juce::String option (argv[i]), value (argv[i + 1]);
        if (option == "--instances")
            instances = std::max (1, value.getIntValue());
        else if (option == "--rates")
            rates = parseInts (value);
        else if (option == "--channels")
            channelCounts = parseInts (value);
        else if (option == "--engine-channels")
            engineChannels = parseInts (value);
        else if (option == "--processors")
            processors = value.getIntValue() != 0;
    }

    if (processors)
        std::printf ("%-9s %8s %6s %12s %14s %12s %14s\n", "rate", "channels", "takes", "idle MB",
                     "idle MB / ch", "full MB", "the takes MB");
    for (const int rate : processors ? rates : std::vector<int>())
        for (const int channels : channelCounts)
        {
            const auto row = measure ((double)rate, instances, channels);
            std::printf ("%-9s %8d %6d %12.1f %14.2f %12.1f %14.2f\n",
                         (juce::String (rate / 1000.0, 1) + " kHz").toRawUTF8(), channels, row.takeCount,
                         row.idle, row.idle / channels, row.full, row.takes);
        }

    if (!engineChannels.empty())
        std::printf ("\n%-9s %9s %12s %16s\n", "rate", "channels", "idle MB", "idle MB/channel");
    for (const int rate : rates)
        for (const int n : engineChannels)
        {
            const double idle = measureEngine ((double)rate, n, instances);
            std::printf ("%-9s %9d %12.1f %16.2f\n", (juce::String (rate / 1000.0, 1) + " kHz").toRawUTF8(),
                         n, idle, idle / n);
        }
    return 0;
}
