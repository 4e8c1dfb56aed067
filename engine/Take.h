#pragma once

#include "GridLimits.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

// A recorded take, as the grid shows it and a save writes it.
struct Take
{
    juce::AudioBuffer<float> audio;
    float peak = 0.0f;
    float rms = 0.0f;
    double sampleRate = 0.0;
    int sequence = 0;    // order of arrival since the last clear, which breaks ties of loudness
    juce::uint64 id = 0; // never the same for two takes of one store, across clears
};

// The grid as one consistent picture, for checks of its invariants.
struct GridSnapshot
{
    int layers = 0, variants = 0, takeCount = 0;
    bool full = false, listening = false;
    // By GridLimits::slotIndex in the store's shape: the take's place among the shown ones, or -1.
    std::array<int, GridLimits::largestMaxTakes> slotTake{};
};
