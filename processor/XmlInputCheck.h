#pragma once

#include <cstddef>

// Whether XML text handed in from outside (a host's state, the app's settings file) may be given to JUCE's
// XML parser. That parser reads past a broken UTF-8 sequence, and loops for ever on a comment or
// processing instruction followed by text inside an element (both found by fuzzing). What JUCE itself
// writes never holds either: well-formed UTF-8, one XML declaration at the start and no other "<?" or
// "<!", and no more than a couple of thousand tags (the parser recurses once per level of nesting).
// Anything else is refused rather than parsed. Reads up to the first NUL or `maxBytes`.
bool isXmlJuceCanRead (const void* text, size_t maxBytes);
