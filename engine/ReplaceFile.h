#pragma once

#include <juce_core/juce_core.h>

// Writes `data` to `target` through a hidden temporary file in the same folder, which replaces the target
// only once every byte is on disk: a failed write leaves the earlier file as it was and nothing
// half-written behind. Every file a save writes (takes and mapping files) goes through here.
inline bool writeFileReplacing (const juce::File& target, const void* data, size_t numBytes)
{
    juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream stream (temp.getFile());
        if (!stream.openedOk() || !stream.write (data, numBytes))
            return false;
        stream.flush();
        if (stream.getStatus().failed())
            return false;
    }

    // A full disk or a file size limit can cut a file short without every call above noticing.
    if (temp.getFile().getSize() != (juce::int64)numBytes)
        return false;

    return temp.getFile().replaceFileIn (target);
}
