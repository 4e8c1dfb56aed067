#pragma once

#include "CaptureEngine.h"
#include "RecoveryFolder.h"

#include <atomic>
#include <functional>
#include <map>
#include <mutex>

// Keeps the app's grid in a recovery folder (see RecoveryFolder) as it changes, so that a close, a crash
// or a power cut loses no take that was shown: a background thread looks at the grid every few
// milliseconds and writes what changed, never the audio thread and never the message thread. At start
// the folder's grid is brought back.
//
// One process keeps a folder at a time; a second app of the same user goes on without keeping its takes.
// When the folder cannot be written (full disk, no permission, held by another app), the takes stay in
// memory and `onFailure` is told once, on the keeper's thread, with a line for the user, as soon as a
// take is not kept.
class RecoveryKeeper : private juce::Thread
{
public:
    RecoveryKeeper (CaptureEngine& engine, const juce::File& folder,
                    std::function<void (const juce::String&)> onFailure);
    // Writes what changed last, then stops.
    ~RecoveryKeeper() override;

    // Claims the folder and brings back the grid it holds (its settings and takes) into the engine; the
    // keeper writes nothing before it. Returns how many takes came back.
    int restore();
    void start();

    // Writes what changed since the last write, at once; returns whether the folder is up to date.
    bool keepNow();
    // How many takes the folder's manifest lists since the last write, or -1 before the first.
    int getKeptTakeCount() const noexcept { return keptTakes.load(); }

    // The folder beside the app's settings file.
    static juce::File folderBeside (const juce::File& settingsFile);

private:
    void run() override;
    bool claimFolder();
    bool writeChanges();
    void fail (const juce::String& why, bool takesAtStake);

    CaptureEngine& engine;
    const juce::File folder;
    std::function<void (const juce::String&)> onFailure;
    std::unique_ptr<juce::InterProcessLock> folderLock;

    std::mutex writeLock; // the thread and keepNow
    // What is on disk: the manifest last written, the engine's count of changes to the shown takes it
    // was written for and, by take id, the files of takes shown now.
    RecoveryFolder::Manifest written;
    juce::uint32 writtenChanges = 0;
    bool manifestCurrent = false;
    std::map<juce::uint64, RecoveryFolder::Entry> files;
    juce::int64 lastFileNumber = 0;
    bool failed = false, toldFailure = false;
    juce::uint32 retryAfterMs = 0;
    std::atomic<int> keptTakes{-1};

    JUCE_DECLARE_NON_COPYABLE (RecoveryKeeper)
};
