// The audio thread's worst case: the real capture engine, stereo or with the channels of a multi-mic
// session, fed in blocks at every common sample rate and block size, timing every block. What counts is the
// slowest block against the block's period, not the mean, so each row prints the maximum, the 99.9th
// percentile and the median.
//
// Inputs:
//   sustained  sounds that run takes into their 5 s limit (a swelling drone, a slow noise wash), and
//              sounds of about 3.6 s whose takes end by silence 4 s after they began
//   busy       drumming: hits every 60-250 ms at random levels, a third of them flams, noisy decays
//   contended  busy drumming while another thread saves, auditions, clears and polls all the time, each
//              action at a block fixed in advance: the audio thread goes on past that block only once the
//              action has begun, so that every run meets the same ones at the same blocks
//   saving     the sustained input while another thread saves the grid back to back (every take, up to
//              twelve of 5 s), the case where a save outlasts the time the ring keeps a waiting take
//
// Block times are the audio thread's own CPU time (CLOCK_THREAD_CPUTIME_ID, less the cost of reading the
// clock), and each row runs several times over the same input: a block's time is the smallest it took in
// any run. On a shared machine any thread is now and then preempted, or slowed by its neighbours, for
// hundreds of microseconds at random, and the kernel may count the time it spends on interrupts (such as
// a save's writes) to whichever thread they land on; a block the engine makes slow is slow in every run.
// "wall max" is the largest wall-clock time of any block in any run, everything included, for comparison.
// A thread of the benchmark's moves shown takes out of the audio thread's spare buffer as the engine's
// worker would; "late" counts the takes refused over all runs because the spare was not back in time.
//
// With more than two channels each one carries the input's left or right channel at its own level, as
// the mics of one drum do.
//
// Usage: VantreelWorstBlockBench [--runs N] [--seconds S] [--rates 44100,48000,...] [--blocks 32,64,...]
//                                [--inputs sustained,busy,contended,saving] [--channels 2,8,...] [--slowest N]
#include "CaptureEngine.h"

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

double threadCpuMicroseconds()
{
    timespec t{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec * 1.0e6 + (double)t.tv_nsec * 1.0e-3;
}

// What reading the clock twice costs, to take off every measurement.
double clockOverheadMicroseconds()
{
    std::vector<double> samples;
    for (int i = 0; i < 10000; ++i)
    {
        const double a = threadCpuMicroseconds();
        samples.push_back (threadCpuMicroseconds() - a);
    }
    std::sort (samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

struct Options
{
    int runs = 5;
    double seconds = 24.0;
    std::vector<int> rates{44100, 48000, 96000, 192000};
    std::vector<int> blocks{32, 64, 256, 1024};
    juce::StringArray inputs{"sustained", "busy", "contended", "saving"};
    std::vector<int> channels{2};
    int slowest = 0; // also list this many slowest blocks of each row, with where they are in the input
};

std::vector<int> parseInts (const juce::String& text)
{
    std::vector<int> values;
    for (const auto& t : juce::StringArray::fromTokens (text, ",", ""))
        values.push_back (t.getIntValue());
    return values;
}

Options parseOptions (int argc, char** argv)
{
    Options o;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const juce::String key (argv[i]), value (argv[i + 1]);
        if (key == "--runs")
            o.runs = std::max (1, value.getIntValue());
        else if (key == "--seconds")
            o.seconds = std::max (1.0, value.getDoubleValue());
        else if (key == "--rates")
            o.rates = parseInts (value);
        else if (key == "--blocks")
            o.blocks = parseInts (value);
        else if (key == "--slowest")
            o.slowest = std::max (0, value.getIntValue());
        else if (key == "--channels")
            o.channels = parseInts (value);
        else if (key == "--inputs")
            o.inputs = juce::StringArray::fromTokens (value, ",", "");
    }
    return o;
}

// Sounds longer than a take may last, and sounds whose takes end by silence after about 4 s (the most
// audio a take's end hands over, short of the limit), with a second of silence between them so each
// starts a new take.
juce::AudioBuffer<float> makeSustained (double rate, double seconds)
{
    const int length = (int)(rate * seconds);
    juce::AudioBuffer<float> input (2, length);
    input.clear();
    std::mt19937 rng (3);
    std::normal_distribution<float> noise (0.0f, 1.0f);
    const int gap = (int)(rate * 1.0);
    int kind = 0, soundLength = 0;
    for (int at = (int)(rate * 0.2); at + (soundLength = (int)(rate * (kind % 4 < 2 ? 6.5 : 3.6))) < length;
         at += soundLength + gap, ++kind)
        for (int i = 0; i < soundLength; ++i)
        {
            const double t = i / rate;
            const float v = kind % 2 == 0 ? (float)(0.3 * (0.6 + 0.4 * std::sin (2.0 * M_PI * 0.3 * t)) *
                                                    std::sin (2.0 * M_PI * 110.0 * t))
                                          : (float)(0.2 * std::exp (-t / 4.0)) * noise (rng);
            input.setSample (0, at + i, v);
            input.setSample (1, at + i, 0.9f * v);
        }
    return input;
}

// Drumming with flams and noisy decays over a faint noise floor.
juce::AudioBuffer<float> makeBusy (double rate, double seconds)
{
    const int length = (int)(rate * seconds);
    juce::AudioBuffer<float> input (2, length);
    input.clear();
    std::mt19937 rng (11);
    std::uniform_real_distribution<double> uniform (0.0, 1.0);
    std::normal_distribution<float> noise (0.0f, 1.0f);
    for (int at = (int)(0.2 * rate); at < length - (int)rate;)
    {
        const double level = std::pow (10.0, -1.6 * uniform (rng));
        const int strokes = uniform (rng) < 0.3 ? 2 : 1;
        for (int s = 0; s < strokes; ++s)
        {
            const int start = at + (s > 0 ? (int)((0.008 + 0.022 * uniform (rng)) * rate) : 0);
            const double hz = 80.0 + 220.0 * uniform (rng), tauBody = 0.02 + 0.13 * uniform (rng);
            const double tauHiss = 0.03 + 0.17 * uniform (rng);
            for (int i = 0; i < (int)(0.4 * rate) && start + i < length; ++i)
            {
                const double t = i / rate;
                const float v =
                    (float)(level * (0.7 * std::sin (2.0 * M_PI * hz * t) * std::exp (-t / tauBody) +
                                     0.3 * noise (rng) * std::exp (-t / tauHiss)));
                input.addSample (0, start + i, v);
                input.addSample (1, start + i, 0.8f * v);
            }
        }
        at += (int)((0.06 + 0.19 * uniform (rng)) * rate);
    }
    for (int i = 0; i < length; ++i)
        for (int c = 0; c < 2; ++c)
            input.addSample (c, i, 0.0003f * noise (rng));
    return input;
}

struct RowResult
{
    double maxUs = 0.0, p999Us = 0.0, medianUs = 0.0, wallMaxUs = 0.0;
    int lateTakes = 0;
};

struct RunTimes
{
    std::vector<double> cpu;
    double wallMax = 0.0;
    int lateTakes = 0; // since the last clear: takes the mover was too late for
};

enum class Contention
{
    none,
    actions, // the contended input's actions at fixed blocks
    saving   // saves back to back
};

// The contended input's actions, each at the block it begins before: up to 0.3 s of audio apart.
struct Action
{
    int block = 0, kind = 0, layer = 0, variant = 0;
};

std::vector<Action> scheduleActions (int numBlocks, double rate, int block)
{
    std::mt19937 rng (5);
    const int maxGapBlocks = std::max (1, (int)(rate * 0.3 / block));
    std::vector<Action> actions;
    for (int at = 0; at < numBlocks;)
    {
        Action a;
        a.block = at;
        at += (int)(rng() % (unsigned)maxGapBlocks) + 1;
        a.kind = (int)(rng() % 6);
        a.layer = (int)(rng() % 6);
        a.variant = (int)(rng() % 2);
        actions.push_back (a);
    }
    return actions;
}

void perform (CaptureEngine& engine, const Action& a, const juce::File& folder)
{
    switch (a.kind)
    {
        case 0:
            engine.saveTakes (folder, "bench");
            break;
        case 1:
            engine.auditionSlot (a.layer, a.variant);
            break;
        case 2:
            engine.clearAllTakes();
            engine.setListening (true);
            break;
        default:
            engine.getStatus();
            engine.setListening (true);
            break;
    }
}

// One pass over the input; returns the CPU time of every block in microseconds.
RunTimes runOnce (const juce::AudioBuffer<float>& input, double rate, int block, int channels,
                  Contention contention,
                  double overhead)
{
    CaptureEngine engine (GridLimits::window, CaptureEngine::TakeMoving::byCaller);
    engine.prepare (rate, channels, block);
    engine.setListening (true);

    const int numBlocks = input.getNumSamples() / block;
    const auto actions =
        contention == Contention::actions ? scheduleActions (numBlocks, rate, block) : std::vector<Action>{};
    std::atomic<bool> stop{false};
    std::atomic<int> blocksDone{0};
    std::atomic<size_t> actionsBegun{0};
    std::thread messageSide;
    juce::TemporaryFile folder;
    if (contention == Contention::actions)
        messageSide = std::thread (
            [&]
            {
                for (size_t k = 0; k < actions.size() && !stop.load(); ++k)
                {
                    while (!stop.load() && blocksDone.load() < actions[k].block)
                        std::this_thread::yield();
                    actionsBegun = k + 1;
                    if (!stop.load())
                        perform (engine, actions[k], folder.getFile());
                }
            });
    else if (contention == Contention::saving)
        messageSide = std::thread (
            [&]
            {
                while (!stop.load())
                    engine.saveTakes (folder.getFile(), "bench");
            });

    // The engine's worker moves shown takes out of the spare every few milliseconds of real time; the
    // input runs here tens of times faster, so this thread looks every 0.2 ms instead (a few milliseconds of
    // audio) and plays that worker, on another core as in a host.
    std::thread mover (
        [&]
        {
            while (!stop.load())
                if (engine.moveShownTakes() == 0)
                    std::this_thread::sleep_for (std::chrono::microseconds (200));
        });

    RunTimes times;
    times.cpu.reserve ((size_t)numBlocks);
    juce::AudioBuffer<float> buffer (channels, block);
    for (int b = 0; b < numBlocks; ++b)
    {
        for (int c = 0; c < channels; ++c)
            buffer.copyFrom (c, 0, input.getReadPointer (c % 2, b * block), block,
                             c < 2 ? 1.0f : 1.0f - 0.02f * c);

        const auto start = Clock::now();
        const double cpuStart = threadCpuMicroseconds();
        engine.process (buffer, channels, channels);
        const double cpuEnd = threadCpuMicroseconds();
        const auto end = Clock::now();
        times.cpu.push_back (std::max (0.0, cpuEnd - cpuStart - overhead));
        times.wallMax =
            std::max (times.wallMax, std::chrono::duration<double, std::micro> (end - start).count());
        blocksDone = b + 1;
        // Not timed: an action due before the next block has begun by then, in every run.
        for (size_t due = actionsBegun.load(); due < actions.size() && actions[due].block <= b + 1;
             due = actionsBegun.load())
            std::this_thread::yield();

        // Keep capturing instead of filling the grid once (outside the timed call).
        if (contention != Contention::actions && engine.getStatus().full)
        {
            engine.clearAllTakes();
            engine.setListening (true);
        }
    }

    stop = true;
    if (messageSide.joinable())
        messageSide.join();
    mover.join();
    times.lateTakes = engine.getStatus().lateTakes;
    folder.getFile().deleteRecursively();
    return times;
}

RowResult measureRow (const juce::AudioBuffer<float>& input, double rate, int block, int channels,
                      Contention contention, int runs, double overhead, int slowest)
{
    RowResult r;
    std::vector<double> perBlock; // per block: smallest over runs
    for (int run = 0; run < runs; ++run)
    {
        const auto result = runOnce (input, rate, block, channels, contention, overhead);
        r.wallMaxUs = std::max (r.wallMaxUs, result.wallMax);
        r.lateTakes += result.lateTakes;
        if (perBlock.empty())
            perBlock = result.cpu;
        for (size_t i = 0; i < perBlock.size(); ++i)
            perBlock[i] = std::min (perBlock[i], result.cpu[i]);
    }
    std::vector<std::pair<double, size_t>> ranked;
    for (size_t i = 0; i < perBlock.size(); ++i)
        ranked.emplace_back (perBlock[i], i);
    std::sort (ranked.rbegin(), ranked.rend());
    for (size_t i = 0; i < std::min ((size_t)slowest, ranked.size()); ++i)
        std::printf ("    slow block at %.4f s: %.2f µs\n", (double)ranked[i].second * block / rate,
                     ranked[i].first);

    std::sort (perBlock.begin(), perBlock.end());
    r.maxUs = perBlock.back();
    r.p999Us = perBlock[(size_t)((double)(perBlock.size() - 1) * 0.999)];
    r.medianUs = perBlock[perBlock.size() / 2];
    return r;
}
} // namespace

int main (int argc, char** argv)
{
    const auto options = parseOptions (argc, argv);
    const double overhead = clockOverheadMicroseconds();

    std::printf ("| input | channels | rate | block | period µs | max µs | max ÷ period | p99.9 µs | median µs | "
                 "wall max µs | late |\n");
    std::printf ("|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (const auto& name : options.inputs)
        for (int rate : options.rates)
        {
            const bool sustained = name == "sustained" || name == "saving";
            const auto input =
                sustained ? makeSustained (rate, options.seconds) : makeBusy (rate, options.seconds);
            const auto contention = name == "contended" ? Contention::actions
                                    : name == "saving"  ? Contention::saving
                                                        : Contention::none;
            for (int block : options.blocks)
                for (int channels : options.channels)
                {
                    const auto r = measureRow (input, rate, block, channels, contention, options.runs, overhead,
                                               options.slowest);
                    const double period = 1.0e6 * block / rate;
                    std::printf ("| %s | %d | %d | %d | %.1f | %.2f | %.3f | %.2f | %.2f | %.2f | %d |\n",
                                 name.toRawUTF8(), channels, rate, block, period, r.maxUs, r.maxUs / period,
                                 r.p999Us, r.medianUs, r.wallMaxUs, r.lateTakes);
                    std::fflush (stdout);
                }
        }
    return 0;
}
