// What a window shows on the X display, read back from the server: the hosted editor paints in the
// plug-in's own copy of JUCE, so its pixels are the only view a host has of it.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The window's current contents, or an invalid image if it cannot be read.
juce::Image captureWindow (juce::Component& onDesktop);
