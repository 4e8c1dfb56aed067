#pragma once

#include "DetectorTuning.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

// What a take kept outside the grid (a host's project, the app's recovery folder) can be, so that a
// damaged count, length or level is refused before anything is allocated for it or dealt by it.
namespace KeptTake
{
constexpr double lowestRate = 1000.0, highestRate = 768000.0;
// At most the longest take, at the highest rate the tool accepts.
constexpr int mostFrames = (int)(DetectorTuning::maxTakeSeconds * highestRate) + 1;
// The app records a stereo device; a plug-in's bus brings up to all the channels the engine keeps.
constexpr int mostChannels = 2, mostPluginChannels = 32;

inline bool plausibleLevel (float v) noexcept
{
    return std::isfinite (v) && v >= 0.0f && v <= 1000.0f;
}

inline bool plausibleShape (double sampleRate, int channels, int frames,
                            int channelLimit = mostChannels) noexcept
{
    return sampleRate >= lowestRate && sampleRate <= highestRate && channels >= 1 &&
           channels <= channelLimit && frames >= 1 && frames <= mostFrames;
}

// FNV-1a over a file's or a block's bytes, kept beside them: neither FLAC's checks nor a WAV header see
// bytes changed or lost in the middle.
inline juce::int64 checksum (const void* data, size_t size) noexcept
{
    juce::uint64 h = 14695981039346656037ull;
    const auto* bytes = static_cast<const juce::uint8*> (data);
    for (size_t i = 0; i < size; ++i)
        h = (h ^ bytes[i]) * 1099511628211ull;
    return (juce::int64)h;
}
} // namespace KeptTake
