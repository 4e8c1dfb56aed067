#pragma once

#include "TakeArchive.h"

#include <map>
#include <mutex>
#include <optional>

class CaptureEngine;

// Keeps each shown take encoded for the plug-in's saved state, so that a host asking for the state (which
// it may do often, and on its message thread) only gathers what is ready. A background thread encodes a
// take soon after it is shown and forgets it once it is gone from the grid.
class TakeStateKeeper : private juce::Thread
{
public:
    explicit TakeStateKeeper (CaptureEngine& engine);
    ~TakeStateKeeper() override;

    // The shown takes with their FLAC data; a take shown too recently to be encoded yet is encoded here.
    std::vector<TakeArchive::Entry> entriesForState();

private:
    void run() override;
    bool encodeNewTakes(); // whether every shown take is encoded
    bool encode (const Take& shown, TakeArchive::Entry& entry);

    CaptureEngine& engine;
    std::mutex cacheLock;
    std::map<juce::uint64, TakeArchive::Entry> cache; // by take id

    JUCE_DECLARE_NON_COPYABLE (TakeStateKeeper)
};
