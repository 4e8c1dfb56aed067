#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// One recording of a whole kit, each drum on a close mic of its own and every drum on every mic: a hit
// belongs to the drum whose close mic holds the most of it, clearly.
namespace SessionSplit
{
struct CloseMic
{
    int firstChannel = 0; // 0-based
    int numChannels = 1;
};

// How far above every other close mic the claiming one must be.
constexpr float defaultMarginDb = 6.0f;

struct Claim
{
    int drum = -1;               // index into the close mics, -1 when none holds the hit clearly
    std::vector<float> levelsDb; // each close mic's RMS over the take
    float leadDb = 0.0f;         // the loudest mic over the next loudest
};

Claim claim (const juce::AudioBuffer<float>& take, const std::vector<CloseMic>& mics,
             float marginDb = defaultMarginDb);
} // namespace SessionSplit
