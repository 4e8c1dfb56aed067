#include "TakeStateKeeper.h"

#include "CaptureEngine.h"

namespace
{
// How often the grid is looked at for new takes: well within the time a user takes to save a project
// after a hit, and no load worth measuring.
constexpr int pollMs = 100;
} // namespace

TakeStateKeeper::TakeStateKeeper (CaptureEngine& e)
    : juce::Thread ("take state encoder")
    , engine (e)
{
    startThread (juce::Thread::Priority::low);
}

TakeStateKeeper::~TakeStateKeeper()
{
    stopThread (5000);
}

void TakeStateKeeper::run()
{
    while (!threadShouldExit())
    {
        encodeNewTakes();
        wait (pollMs);
    }
}

bool TakeStateKeeper::encode (const Take& shown, TakeArchive::Entry& entry)
{
    juce::AudioBuffer<float> audio;
    if (!engine.copyShownTake (shown.id, audio))
        return false; // gone meanwhile
    entry = TakeArchive::entryFor (shown, audio);
    return entry.flac->getSize() > 0;
}

void TakeStateKeeper::encodeNewTakes()
{
    const auto shown = engine.listShownTakes();
    {
        const std::lock_guard<std::mutex> sl (cacheLock);
        for (auto it = cache.begin(); it != cache.end();)
        {
            const bool stillShown =
                std::any_of (shown.begin(), shown.end(), [&] (const Take& t) { return t.id == it->first; });
            it = stillShown ? std::next (it) : cache.erase (it);
        }
    }
    for (const auto& take : shown)
    {
        if (threadShouldExit())
            return;
        {
            const std::lock_guard<std::mutex> sl (cacheLock);
            if (cache.count (take.id) != 0)
                continue;
        }
        TakeArchive::Entry entry;
        if (encode (take, entry))
        {
            const std::lock_guard<std::mutex> sl (cacheLock);
            cache[take.id] = std::move (entry);
        }
    }
}

std::vector<TakeArchive::Entry> TakeStateKeeper::entriesForState()
{
    std::vector<TakeArchive::Entry> entries;
    for (const auto& take : engine.listShownTakes())
    {
        {
            const std::lock_guard<std::mutex> sl (cacheLock);
            if (const auto it = cache.find (take.id); it != cache.end())
            {
                entries.push_back (it->second);
                continue;
            }
        }
        TakeArchive::Entry entry;
        if (encode (take, entry))
            entries.push_back (std::move (entry));
    }
    return entries;
}
