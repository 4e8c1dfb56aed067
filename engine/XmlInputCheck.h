#pragma once

#include <cstddef>

// Whether XML text handed in from outside (a host's state, the app's settings file) may be given to JUCE's
// XML parser. That parser reads past a broken UTF-8 sequence, and loops for ever on a comment or
// processing instruction followed by text inside an element, and reads past the end of its text on a
// character reference left open ("&#x7" at the end) or an unknown entity that holds one ("&<a>&#x;",
// parsed again as XML; all found by fuzzing). What JUCE itself writes holds none of these: well-formed
// UTF-8, one XML declaration at the start and no other "<?" or "<!", only the five named entities and
// closed character references, and no more than a couple of thousand tags (the parser recurses once per level
// of nesting). Anything else is refused rather than parsed. Reads up to the first NUL or `maxBytes`.
bool isXmlJuceCanRead (const void* text, size_t maxBytes);

// Whether a value read from outside may be given to JUCE's number parser as a double (getDoubleValue,
// getDoubleAttribute): a decimal number as JUCE writes one. That parser sums the digits of an exponent
// in an int without a bound, an overflow (undefined behaviour) for an exponent of more than nine digits
// (found by fuzzing the app's settings file).
bool isNumberJuceCanRead (const char* text);
