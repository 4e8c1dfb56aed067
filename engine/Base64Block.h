#pragma once

#include <juce_core/juce_core.h>

// Blocks in JUCE's base64 form ("<size>.<characters>", as MemoryBlock::toBase64Encoding writes them) read
// from outside: a plug-in state a host stores, the app's settings file. JUCE's decoder
// (MemoryBlock::fromBase64Encoding) sizes its block from the number before the dot without looking at it:
// a negative number becomes a request for nearly all of memory (std::bad_alloc in the host), a large one
// a block of gigabytes; and it skips characters outside its alphabet. Only text JUCE's encoder could have
// written is let through: the size in decimal digits without leading zeros, a dot, then exactly the
// characters of JUCE's alphabet that size takes, the bits past the block's end zero.
bool isJuceBase64Block (juce::StringRef text);

// Decodes text that isJuceBase64Block accepts into `block`; false, with `block` emptied, for any other.
bool decodeJuceBase64Block (juce::StringRef text, juce::MemoryBlock& block);
