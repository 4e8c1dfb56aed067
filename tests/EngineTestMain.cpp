#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

// The engine needs no message manager: its tests run on a plain main.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
