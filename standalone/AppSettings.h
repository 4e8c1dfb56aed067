#pragma once

#include <juce_data_structures/juce_data_structures.h>

// Where and how the app keeps its settings file (audio setup, the plug-in's state, the window position):
// one definition for the app and for the checks that read hostile settings files through it.
juce::PropertiesFile::Options appSettingsOptions();

// Whether JUCE's reader can be given the file: not absurdly large, no NUL, and XML of the plain kind JUCE
// writes (see isXmlJuceCanRead: its parser reads past broken UTF-8 and can loop for ever).
bool settingsFileIsReadable (const juce::File& file);

// A settings file that cannot be read is moved aside (to "<name>.unreadable", replacing an older one)
// so that the app starts with its defaults and the user's file is not lost; it returns the file moved
// to, or none.
juce::File setAsideUnreadableSettings (const juce::File& file);
