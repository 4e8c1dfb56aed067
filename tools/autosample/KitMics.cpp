/*
 * Folds the mic lists of a kit's drums into one: the first drum's list is the base, the others
 * must match it channel for channel, and positions the drums name differently are renamed.
 */
#include "KitMics.h"

namespace
{
bool sameLayout (const juce::Array<SamplerMapping::Mic>& a, const juce::Array<SamplerMapping::Mic>& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (a[i].firstChannel != b[i].firstChannel || a[i].numChannels != b[i].numChannels)
            return false;
    return true;
}
} // namespace

juce::Array<SamplerMapping::Mic> kitMicsOf (const juce::Array<juce::Array<SamplerMapping::Mic>>& drums)
{
    if (drums.isEmpty())
        return {};
    auto kit = drums.getFirst();
    for (const auto& drum : drums)
        if (!sameLayout (drum, kit))
            return {};

    // Counts only the positions renamed to close, so the second of them is close2 wherever it
    // sits.
    int closeMics = 0;
    for (int i = 0; i < kit.size(); ++i)
    {
        bool sameName = true, allDetection = true;
        for (const auto& drum : drums)
        {
            sameName = sameName && drum[i].name == kit[i].name;
            allDetection = allDetection && drum[i].detection;
        }
        // A name every drum shares keeps the first drum's entry whole, its detection flag
        // included.
        if (sameName)
            continue;
        auto& mic = kit.getReference (i);
        mic.detection = allDetection;
        if (!allDetection)
            mic.name = "mic" + juce::String (i + 1);
        else if (++closeMics == 1)
            mic.name = "close";
        else
            mic.name = "close" + juce::String (closeMics);
    }
    return kit;
}
