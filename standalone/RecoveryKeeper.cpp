#include "RecoveryKeeper.h"

namespace
{
// How often the grid is looked at: a take is on disk within a few tens of milliseconds of being shown,
// sooner than a hand can let go of the mouse, and looking costs a handful of integer reads.
constexpr int pollMs = 20;
// After a failed write, how long to wait before trying again (a disk may get room again); the user is
// told only once.
constexpr juce::uint32 retryMs = 2000;
} // namespace

RecoveryKeeper::RecoveryKeeper (CaptureEngine& e, const juce::File& f,
                                std::function<void (const juce::String&)> failureCallback)
    : juce::Thread ("take recovery writer")
    , engine (e)
    , folder (f)
    , onFailure (std::move (failureCallback))
{
}

RecoveryKeeper::~RecoveryKeeper()
{
    stopThread (10000);
    keepNow();
}

juce::File RecoveryKeeper::folderBeside (const juce::File& settingsFile)
{
    return settingsFile.withFileExtension (".takes");
}

bool RecoveryKeeper::claimFolder()
{
    // Named after the folder, so that users and test homes never share one; released by the system
    // when a process dies.
    auto lock = std::make_unique<juce::InterProcessLock> (
        "VantreelSamplerRado-" + juce::String::toHexString (folder.getFullPathName().hashCode64()));
    if (!lock->enter (0))
        return false;
    folderLock = std::move (lock);
    return true;
}

void RecoveryKeeper::fail (const juce::String& why, bool takesAtStake)
{
    failed = true;
    retryAfterMs = juce::Time::getMillisecondCounter() + retryMs;
    // An empty grid loses nothing: the user hears of it with the first take that cannot be kept.
    if (toldFailure || onFailure == nullptr || !takesAtStake)
        return;
    toldFailure = true;
    onFailure ("The takes are not being kept for the next start: " + why + " (" + folder.getFullPathName() +
               "). They stay here until the app closes; save them before you quit.");
}

int RecoveryKeeper::restore()
{
    const std::lock_guard<std::mutex> sl (writeLock);
    // Claimed once: taking over a folder another app gave up later would overwrite the grid it left
    // for its next start.
    if (folderLock == nullptr && !claimFolder())
    {
        fail ("another Vantreel Sampler Rado keeps its takes there", true);
        return 0;
    }
    const auto manifest = RecoveryFolder::readManifest (folder);
    if (!manifest)
        return 0;

    engine.setGridSize (manifest->settings.layers, manifest->settings.variants);
    engine.setRetriggerMs (manifest->settings.retriggerMs);
    auto loaded = RecoveryFolder::loadTakes (folder, *manifest);
    if (loaded.takes.empty())
        return 0;
    engine.replaceTakes (std::move (loaded.takes));

    // The store numbers them anew in the same order; their files stay as they are.
    const auto shown = engine.listShownTakes();
    for (size_t k = 0; k < shown.size() && k < loaded.entries.size(); ++k)
        files[shown[k].id] = loaded.entries[k];
    manifestCurrent = false;
    return (int)shown.size();
}

void RecoveryKeeper::start()
{
    startThread (juce::Thread::Priority::low);
}

bool RecoveryKeeper::keepNow()
{
    const std::lock_guard<std::mutex> sl (writeLock);
    return writeChanges();
}

void RecoveryKeeper::run()
{
    while (!threadShouldExit())
    {
        keepNow();
        wait (pollMs);
    }
}

bool RecoveryKeeper::writeChanges()
{
    if (folderLock == nullptr)
        return false; // held by another app since the start, or restore() not called

    // Read before the takes are listed: a change while they are written shows at the next look.
    const auto changes = engine.getShownTakesChanges();
    const RecoveryFolder::GridSettings settings{engine.getLayers(), engine.getVariants(),
                                                engine.getRetriggerMs()};
    if (manifestCurrent && changes == writtenChanges && settings == written.settings)
        return true;
    if (failed && (juce::int32) (juce::Time::getMillisecondCounter() - retryAfterMs) < 0)
        return false;

    const auto shown = engine.listShownTakes();

    if (!folder.createDirectory())
    {
        fail ("its folder cannot be made", !shown.empty());
        return false;
    }

    RecoveryFolder::Manifest next;
    next.settings = settings;
    std::vector<juce::uint64> nextIds;
    for (const auto& shownTake : shown)
    {
        auto file = files.find (shownTake.id);
        if (file == files.end())
        {
            Take take;
            take.peak = shownTake.peak;
            take.rms = shownTake.rms;
            take.sampleRate = shownTake.sampleRate;
            take.sequence = shownTake.sequence;
            if (!engine.copyShownTake (shownTake.id, take.audio))
                continue; // gone meanwhile; the next look lists the grid without it
            RecoveryFolder::Entry entry;
            if (!RecoveryFolder::writeTake (folder, RecoveryFolder::newTakeFileName (folder, lastFileNumber),
                                            take, entry))
            {
                fail ("a take cannot be written there", true);
                return false;
            }
            file = files.emplace (shownTake.id, entry).first;
        }
        // The grid's own figures: a restored take is numbered anew in the same order.
        auto entry = file->second;
        entry.sequence = shownTake.sequence;
        next.takes.push_back (entry);
        nextIds.push_back (shownTake.id);
    }

    if (!RecoveryFolder::writeManifest (folder, next))
    {
        fail ("the list of takes cannot be written there", !shown.empty());
        return false;
    }
    written = next;
    writtenChanges = changes;
    manifestCurrent = true;
    failed = false;

    // Only now that no manifest names them can the files of takes gone from the grid go.
    for (auto it = files.begin(); it != files.end();)
        it = std::find (nextIds.begin(), nextIds.end(), it->first) == nextIds.end() ? files.erase (it)
                                                                                    : std::next (it);
    RecoveryFolder::removeUnlisted (folder, next);
    keptTakes = (int)next.takes.size();
    return true;
}
