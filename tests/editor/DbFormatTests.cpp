/*
 * Checks gainToDb and formatDb against tables of inputs and expected results, then chains them: a
 * linear peak becomes decibels held within -60 to 12, and decibels become signed text with one
 * decimal.
 */
#include "DbFormat.h"

#include <gtest/gtest.h>

TEST (EditorDbHelpers, GainToDb)
{
    // Doubling gives 20 * log10 (2) = 6.0206. A peak of 0.0005 would be about -66 dB and 10 would
    // be 20 dB, so both stop at a limit; zero and negative peaks have no logarithm and give the
    // floor.
    const struct
    {
        float peak, db;
    } cases[] = {
        {1.0f, 0.0f},     {2.0f, 6.0206f},   {0.5f, -6.0206f},    {0.01f, -40.0f},
        {0.001f, -60.0f}, {0.0005f, -60.0f}, {0.000001f, -60.0f}, {0.0f, -60.0f},
        {-0.5f, -60.0f},  {3.98f, 11.998f},  {10.0f, 12.0f},      {1000.0f, 12.0f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR (gainToDb (c.peak), c.db, 1.0e-3f) << "peak " << c.peak;
}

TEST (EditorDbHelpers, FormatDb)
{
    // The sign follows the unrounded value: 0.04 prints as "+0.0", exactly 0 without a sign.
    const struct
    {
        float db;
        const char* text;
    } cases[] = {
        {-75.0f, "-60.0"}, {-60.0f, "-60.0"}, {-12.5f, "-12.5"}, {-6.02f, "-6.0"}, {0.0f, "0.0"},
        {0.04f, "+0.0"},   {3.2f, "+3.2"},    {6.0206f, "+6.0"}, {12.0f, "+12.0"}, {30.0f, "+12.0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (formatDb (c.db), juce::String (c.text)) << c.db;

    // What the grid prints for a take's peak.
    EXPECT_EQ (formatDb (gainToDb (0.0f)), "-60.0");
    EXPECT_EQ (formatDb (gainToDb (2.0f)), "+6.0");
    EXPECT_EQ (formatDb (gainToDb (100.0f)), "+12.0");
}
