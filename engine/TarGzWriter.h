#pragma once

#include <juce_core/juce_core.h>

// A gzip-compressed tar archive (POSIX ustar) of one folder's files, as drum kit archives are shipped.
namespace TarGzWriter
{
// Writes `files` (each a plain file) into `target`, each named `rootName` + "/" + its name, after an
// entry for the `rootName` folder itself, without times or owners, so that the same files make the same
// archive. Replaces an older archive only once the new one is complete.
bool write (const juce::File& target, const juce::String& rootName, const juce::Array<juce::File>& files);
} // namespace TarGzWriter
