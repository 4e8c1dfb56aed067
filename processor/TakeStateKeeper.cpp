#include "TakeStateKeeper.h"

#include "CaptureEngine.h"

namespace
{
// How often the keeper looks whether the shown takes changed: well within the time a user takes to save a
// project after a hit, and no load worth measuring.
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
    // Looks at the takes again only once they have changed since it last had them all encoded.
    std::optional<juce::uint32> encodedChanges;
    while (!threadShouldExit())
    {
        const auto changes = engine.getShownTakesChanges();
        if (changes != encodedChanges && encodeNewTakes())
            encodedChanges = changes;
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

bool TakeStateKeeper::encodeNewTakes()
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
    bool complete = true;
    for (const auto& take : shown)
    {
        if (threadShouldExit())
            return false;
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
        else
            complete = false; // gone meanwhile (a change to come) or not encodable: tried again later
    }
    return complete;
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
