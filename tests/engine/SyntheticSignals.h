#pragma once

// Synthetic input signals: decaying hits, noise floors and single samples, built up on one another.

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <random>
#include <vector>

namespace signals
{
constexpr double rate = 44100.0;

inline int ms (double milliseconds, double sampleRate = rate)
{
    return (int)std::lround (milliseconds * sampleRate / 1000.0);
}

// A mono signal under construction; hits are added on top of what is there.
struct Signal
{
    std::vector<float> samples;

    explicit Signal (int length = 0)
        : samples ((size_t)length, 0.0f)
    {
    }

    int size() const { return (int)samples.size(); }
    void extendTo (int length)
    {
        if (length > size())
            samples.resize ((size_t)length, 0.0f);
    }

    // Decaying sine: peak `level`, frequency `hz`, time constant `tauMs`, length `lengthMs`.
    // `phase` 0 starts at a zero crossing and rises smoothly; the default starts on a peak.
    Signal& sineHit (int at, float level, double hz = 180.0, double tauMs = 40.0, double lengthMs = 300.0,
                     double riseMs = 0.0, double phase = M_PI / 2.0)
    {
        const int n = ms (lengthMs);
        extendTo (at + n);
        const int rise = ms (riseMs);
        for (int i = 0; i < n; ++i)
        {
            const double t = i / rate;
            double env = std::exp (-t * 1000.0 / tauMs);
            if (i < rise)
                env *= (double)i / rise;
            samples[(size_t)(at + i)] += (float)(level * env * std::sin (2.0 * M_PI * hz * t + phase));
        }
        return *this;
    }

    // Exponentially decaying white noise, peak close to `level` (a hi-hat, snare wires or a crash).
    Signal& noiseHit (int at, float level, double tauMs, double lengthMs, unsigned seed = 1)
    {
        const int n = ms (lengthMs);
        extendTo (at + n);
        std::mt19937 gen (seed);
        std::normal_distribution<float> dist (0.0f, level / 3.5f);
        for (int i = 0; i < n; ++i)
        {
            const double env = std::exp (-(i / rate) * 1000.0 / tauMs);
            samples[(size_t)(at + i)] += juce::jlimit (-1.0f, 1.0f, (float)(dist (gen) * env));
        }
        return *this;
    }

    // Constant-level Gaussian noise over the whole signal, RMS in dBFS.
    Signal& noiseFloor (double rmsDb, unsigned seed = 7)
    {
        std::mt19937 gen (seed);
        std::normal_distribution<float> dist (0.0f, (float)std::pow (10.0, rmsDb / 20.0));
        for (auto& s : samples)
            s += dist (gen);
        return *this;
    }

    Signal& set (int at, float value)
    {
        extendTo (at + 1);
        samples[(size_t)at] = value;
        return *this;
    }
};

// One hit per level, 700 ms apart: every take ends on silence before the next hit.
inline Signal hitsAt (std::initializer_list<float> levels, double tauMs = 20.0)
{
    Signal sig (ms (20));
    int at = ms (20);
    for (float level : levels)
    {
        sig.sineHit (at, level, 180.0, tauMs, 300.0);
        at += ms (700);
    }
    sig.extendTo (at);
    return sig;
}

// A fresh folder path that is removed with everything in it.
struct TempDir
{
    juce::File dir = juce::File::createTempFile ("");
    ~TempDir() { dir.deleteRecursively(); }
};
} // namespace signals
