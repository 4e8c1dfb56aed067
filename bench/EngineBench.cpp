// Cost of the capture engine per 512-frame stereo block, in the states a session goes through. The
// pass-through copy is the floor any processor pays; the others are read as multiples of it.
#include "CaptureEngine.h"

#include <benchmark/benchmark.h>

#include <random>

namespace
{
constexpr int blockSize = 512;
constexpr double rate = 44100.0;

// Ten seconds of drum-like input: decaying noisy hits every 300 ms.
juce::AudioBuffer<float> makeHits()
{
    juce::AudioBuffer<float> input (2, (int)rate * 10);
    std::mt19937 rng (1);
    std::normal_distribution<float> noise (0.0f, 0.25f);
    for (int i = 0; i < input.getNumSamples(); ++i)
    {
        const int sinceHit = i % (int)(rate * 0.3);
        const float v =
            std::exp (-sinceHit / (float)(rate * 0.05)) * (0.5f * std::sin (0.02f * sinceHit) + noise (rng));
        input.setSample (0, i, v);
        input.setSample (1, i, v);
    }
    return input;
}

void runBlocks (benchmark::State& state, CaptureEngine* engine, const juce::AudioBuffer<float>& input)
{
    juce::AudioBuffer<float> block (2, blockSize);
    int pos = 0;
    for (auto _ : state)
    {
        if (pos + blockSize > input.getNumSamples())
        {
            pos = 0;
            if (engine != nullptr)
                engine->clearAllTakes(); // keep capturing instead of filling the grid once
        }
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, input, c, pos, blockSize);
        if (engine != nullptr)
            engine->process (block, 2, 2);
        benchmark::DoNotOptimize (block.getReadPointer (0));
        pos += blockSize;
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
}

void BM_PassThroughCopy (benchmark::State& state)
{
    runBlocks (state, nullptr, makeHits());
}

void BM_ProcessBlock (benchmark::State& state)
{
    CaptureEngine engine;
    engine.prepare (rate, 2, blockSize);
    const bool listening = state.range (0) != 0;
    const bool hits = state.range (1) != 0;
    engine.setListening (listening);
    juce::AudioBuffer<float> input = hits ? makeHits() : juce::AudioBuffer<float> (2, (int)rate);
    if (!hits)
        input.clear();
    runBlocks (state, &engine, input);
}
} // namespace

BENCHMARK (BM_PassThroughCopy);
BENCHMARK (BM_ProcessBlock)->ArgNames ({"listening", "hits"})->Args ({0, 1})->Args ({1, 0})->Args ({1, 1});

BENCHMARK_MAIN();
