/*
 * Turns linear peaks into limited decibels and decibels into text.
 */
#include "DbFormat.h"

#include <cmath>

float gainToDb (float peak)
{
    // The negated test also catches NaN.
    if (!(peak > 0.000001f))
        return -60.0f;
    return juce::jlimit (-60.0f, 12.0f, 20.0f * std::log10 (peak));
}

juce::String formatDb (float db)
{
    const float limited = juce::jlimit (-60.0f, 12.0f, db);
    const juce::String text (limited, 1);
    return limited > 0.0f ? "+" + text : text;
}
