/*
 * Takes each close mic's RMS over the whole take in decibels, then gives the hit to the loudest
 * mic only if it leads the next loudest by the margin.
 */
#include "SessionSplit.h"

#include <cmath>

namespace SessionSplit
{
Claim claim (const juce::AudioBuffer<float>& take, const std::vector<CloseMic>& mics, float marginDb)
{
    Claim result;
    for (const auto& mic : mics)
    {
        double sum = 0.0;
        int count = 0;
        // Channels the take lacks are skipped; a mic left without samples reads as silent, -200
        // dB.
        for (int c = mic.firstChannel; c < mic.firstChannel + mic.numChannels && c < take.getNumChannels();
             ++c)
            for (int i = 0; i < take.getNumSamples(); ++i, ++count)
                sum += (double)take.getSample (c, i) * take.getSample (c, i);
        const double rms = count > 0 ? std::sqrt (sum / count) : 0.0;
        result.levelsDb.push_back (rms > 0.0 ? (float)(20.0 * std::log10 (rms)) : -200.0f);
    }
    if (result.levelsDb.empty())
        return result;

    int loudest = 0;
    for (int i = 1; i < (int)result.levelsDb.size(); ++i)
        if (result.levelsDb[(size_t)i] > result.levelsDb[(size_t)loudest])
            loudest = i;
    float next = -200.0f;
    for (int i = 0; i < (int)result.levelsDb.size(); ++i)
        if (i != loudest)
            next = std::max (next, result.levelsDb[(size_t)i]);
    // Mics at -20 and -27 dB give a lead of 7, enough for a 6 dB margin.
    result.leadDb = result.levelsDb.size() == 1 ? 200.0f : result.levelsDb[(size_t)loudest] - next;
    // A lone silent mic also leads by 200 dB, so its level is checked too.
    if (result.leadDb >= marginDb && result.levelsDb[(size_t)loudest] > -200.0f)
        result.drum = loudest;
    return result;
}
} // namespace SessionSplit
