/*
 * Checks that a newly built processor reports a grid of 6 rows and 2 columns.
 */
#include "PluginProcessor.h"
#include <gtest/gtest.h>

TEST (Processor, FreshState)
{
    TolmarautosamplerAudioProcessor p;
    const auto s = p.getStatus();
    EXPECT_EQ (s.rows, 6);
    EXPECT_EQ (s.columns, 2);
}
