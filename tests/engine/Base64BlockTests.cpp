// Blocks in JUCE's base64 form read from outside: what JUCE's encoder writes decodes to the same bytes,
// anything else is refused before JUCE's decoder sizes a block from it.
#include "Base64Block.h"

#include <gtest/gtest.h>

TEST (Base64Block, WhatJuceWritesDecodesToTheSameBytes)
{
    juce::Random random (3);
    // Every remainder of bits the last character holds, and an empty block; random bytes and all bits set.
    for (const int size : {0, 1, 2, 3, 4, 5, 6, 7, 300})
        for (const bool allSet : {false, true})
        {
            juce::MemoryBlock written ((size_t)size);
            for (int i = 0; i < size; ++i)
                written[(size_t)i] = allSet ? (char)0xff : (char)random.nextInt (256);
            const auto text = written.toBase64Encoding();

            juce::MemoryBlock read ("stale", 5);
            EXPECT_TRUE (decodeJuceBase64Block (text, read)) << text;
            EXPECT_EQ (read, written) << text;
        }
}

TEST (Base64Block, AnythingElseIsRefusedAndLeavesTheBlockEmpty)
{
    // "TOLMAR" as JUCE writes it is "6.T8DSMEjT": 6 bytes in 8 characters.
    ASSERT_TRUE (isJuceBase64Block ("6.T8DSMEjT")) << "the fixture itself";
    const char* refused[] = {
        // JUCE's decoder asks for nearly all of memory, and for a block of gigabytes for 8 characters.
        "-75.T8DSMEjT",
        "2000000000.T8DSMEjT",
        // More digits than JUCE's strings could hold characters for.
        "99999999999.",
        // A size the characters do not hold; a character short, one too many.
        "7.T8DSMEjT",
        "5.T8DSMEjT",
        "6.T8DSMEj",
        "6.T8DSMEjTA",
        // Characters outside JUCE's alphabet, which its decoder skips or reads as zero bits.
        "6.T8DS-EjT",
        "6.T8DS/EjT",
        "6.T8DS=EjT",
        "6.T8DS\xc3\xa9"
        "EjT",
        "6.T8DS EjT",
        "6.T8DSMEj\n",
        // Bits past the block's end, which JUCE's encoder leaves zero ("1.AB" is 0x81).
        "1.AE",
        // Never how JUCE writes the size.
        "06.T8DSMEjT",
        "+6.T8DSMEjT",
        " 6.T8DSMEjT",
        "",
        ".",
        "6",
        "T8DSMEjT",
        ".T8DSMEjT",
    };
    for (const auto* text : refused)
    {
        const auto value = juce::String::fromUTF8 (text);
        juce::MemoryBlock block ("stale", 5);
        EXPECT_FALSE (decodeJuceBase64Block (value, block)) << text;
        EXPECT_TRUE (block.isEmpty()) << text;
    }
}
