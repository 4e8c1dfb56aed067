#pragma once

#include <cstddef>

// Whether text handed in from outside (a host's state, a settings file, a command line) is well-formed
// UTF-8 up to its first NUL or `maxBytes`. JUCE's strings step over a multi-byte sequence by its lead byte
// alone, so a broken sequence at the end of a text makes them read past it; such text must be refused
// before it reaches them.
bool isWellFormedUtf8 (const void* text, size_t maxBytes);
