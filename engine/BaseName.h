#pragma once

#include <juce_core/juce_core.h>

// The base name of a save (SAVE's file name, autosample's --base, a kit or drum name) as typed by a user,
// made into one that names files inside the chosen folder on every desktop:
//   - no path separators, control characters or characters Windows forbids, so nothing lands elsewhere;
//   - no leading dot (the files would be hidden) or tilde (JUCE reads "~name" as a home folder), no
//     trailing dot or space (Windows drops them, and the mapping files would name files that do not exist);
//   - never a name Windows keeps for a device, with or without an extension (CON, NUL.txt, COM1, ...),
//     which would send the data to the device instead of a file;
//   - short enough that the longest file made from it still fits the file systems' 255-byte limit.
// Names that were legal already stay as they are; a name with nothing left becomes "autosample".
juce::String makeLegalBaseName (const juce::String& typed);
