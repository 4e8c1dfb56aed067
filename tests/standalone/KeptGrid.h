#pragma once

// The grid as a restart must bring it back, for comparing two engines: the grid's settings, which take
// sits in each cell, and every take's figures and samples in arrival order, bit for bit.
#include "CaptureEngine.h"

#include <cstring>
#include <string>
#include <vector>

struct KeptGrid
{
    int rows = 0, columns = 0, retriggerMs = 0;
    std::vector<int> cellTake; // per cell, the take's place in arrival order or -1
    std::vector<float> peaks, rmss;
    std::vector<juce::AudioBuffer<float>> audio;

    explicit KeptGrid (CaptureEngine& engine)
        : rows (engine.getRows())
        , columns (engine.getColumns())
        , retriggerMs (engine.getRetriggerMs())
    {
        const auto snapshot = engine.getGridSnapshot();
        cellTake.assign (snapshot.slotTake.begin(), snapshot.slotTake.end());
        for (const auto& take : engine.listShownTakes())
        {
            peaks.push_back (take.peak);
            rmss.push_back (take.rms);
            audio.emplace_back();
            engine.copyShownTake (take.id, audio.back());
        }
    }

    // What differs, or nothing.
    std::string differenceFrom (const KeptGrid& o) const
    {
        if (rows != o.rows || columns != o.columns || retriggerMs != o.retriggerMs)
            return "grid settings";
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
