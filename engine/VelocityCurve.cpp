/*
 * Turns measured levels into velocity ranges in two passes over the kit: the first finds the
 * quietest and loudest layer in dB, the second places each instrument's layers between them and
 * cuts halfway between neighbouring centres.
 */
#include "VelocityCurve.h"

#include <cmath>

namespace VelocityCurve
{
std::optional<float> layerDb (const SamplerMapping::Layer& layer)
{
    if (layer.levels.isEmpty())
        return std::nullopt;
    double sum = 0.0;
    for (const auto level : layer.levels)
    {
        // The negated test also catches NaN; zero has no finite logarithm, so one such level
        // leaves the whole layer unmeasured.
        if (!(level > 0.0f))
            return std::nullopt;
        sum += 20.0 * std::log10 ((double)level);
    }
    return (float)(sum / layer.levels.size());
}

double velocityAt (float db, float quietestDb, float loudestDb)
{
    // When all measured layers are equally loud, the division below would be by zero, so they take
    // the middle velocity.
    if (!(loudestDb > quietestDb))
        return 64.0;
    return 1.0 +
           126.0 * juce::jlimit (0.0, 1.0, (double)(db - quietestDb) / (double)(loudestDb - quietestDb));
}

void applyMeasured (juce::Array<SamplerMapping::Instrument>& instruments)
{
    float quietest = 0.0f, loudest = 0.0f;
    bool any = false;
    for (const auto& instrument : instruments)
        for (const auto& layer : instrument.layers)
            if (const auto db = layerDb (layer))
            {
                quietest = any ? std::min (quietest, *db) : *db;
                loudest = any ? std::max (loudest, *db) : *db;
                any = true;
            }
    if (!any)
        return;

    for (auto& instrument : instruments)
    {
        auto& layers = instrument.layers;
        const int n = layers.size();
        std::vector<double> centres;
        for (const auto& layer : layers)
            if (const auto db = layerDb (layer))
                centres.push_back (velocityAt (*db, quietest, loudest));
        // Unmeasured layers add no centre, so centres and layers share indices only when the
        // counts agree.
        if ((int)centres.size() != n || n == 0)
            continue;

        // Layer i ends halfway between its centre and the next one's, kept inside what leaves every layer
        // before and after it at least one velocity.
        int lo = 1;
        for (int i = 0; i < n; ++i)
        {
            int hi = 127;
            if (i + 1 < n)
            {
                const int halfway = (int)std::floor (0.5 * (centres[(size_t)i] + centres[(size_t)i + 1]));
                // Two layers both centred at 127 give halfway 127, capped to 126, so the second
                // still gets 127.
                hi = juce::jlimit (lo, 127 - (n - 1 - i), halfway);
            }
            layers.getReference (i).loVel = lo;
            layers.getReference (i).hiVel = hi;
            lo = hi + 1;
        }
    }
}
} // namespace VelocityCurve
