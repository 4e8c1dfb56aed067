#pragma once

// The grid as a restart must bring it back, for comparing two engines: the grid's settings, which take
// (by its place in the order of arrival) sits in each cell, and every take's figures and samples in that
// order, bit for bit.
#include "CaptureEngine.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

struct KeptGrid
{
    int layers = 0, variants = 0, retriggerMs = 0;
    std::vector<int> cellTake; // per cell, the take's place in arrival order or -1
    std::vector<float> peaks, rmss;
    std::vector<juce::AudioBuffer<float>> audio;

    explicit KeptGrid (CaptureEngine& engine)
        : layers (engine.getLayers())
        , variants (engine.getVariants())
        , retriggerMs (engine.getRetriggerMs())
    {
        // The store lists its takes in the order they were shown, which a take brought back by an undo
        // changes; their order of arrival is their sequence.
        const auto snapshot = engine.getGridSnapshot();
        const auto shown = engine.listShownTakes();
        std::vector<size_t> byArrival (shown.size());
        std::iota (byArrival.begin(), byArrival.end(), size_t{0});
        std::sort (byArrival.begin(), byArrival.end(),
                   [&] (size_t a, size_t b) { return shown[a].sequence < shown[b].sequence; });
        std::vector<int> arrivalOf (shown.size());
        for (size_t k = 0; k < byArrival.size(); ++k)
            arrivalOf[byArrival[k]] = (int)k;
        for (const int place : snapshot.slotTake)
            cellTake.push_back (place >= 0 && place < (int)shown.size() ? arrivalOf[(size_t)place] : -1);
        for (const auto k : byArrival)
        {
            peaks.push_back (shown[k].peak);
            rmss.push_back (shown[k].rms);
            audio.emplace_back();
            engine.copyShownTake (shown[k].id, audio.back());
        }
    }

    std::string settingsText() const
    {
        return std::to_string (layers) + " x " + std::to_string (variants) + ", " +
               std::to_string (retriggerMs) + " ms";
    }

    // What differs, or nothing.
    std::string differenceFrom (const KeptGrid& o) const
    {
        if (layers != o.layers || variants != o.variants || retriggerMs != o.retriggerMs)
            return "grid settings " + settingsText() + " vs " + o.settingsText();
        if (cellTake != o.cellTake)
            return "cells";
        if (audio.size() != o.audio.size())
            return "take count " + std::to_string (audio.size()) + " vs " + std::to_string (o.audio.size());
        for (size_t k = 0; k < audio.size(); ++k)
        {
            if (std::memcmp (&peaks[k], &o.peaks[k], sizeof (float)) != 0 ||
                std::memcmp (&rmss[k], &o.rmss[k], sizeof (float)) != 0)
                return "levels of take " + std::to_string (k);
            const auto& a = audio[k];
            const auto& b = o.audio[k];
            if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
                return "shape of take " + std::to_string (k);
            for (int c = 0; c < a.getNumChannels(); ++c)
                if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c),
                                 sizeof (float) * (size_t)a.getNumSamples()) != 0)
                    return "samples of take " + std::to_string (k);
        }
        return {};
    }
};
