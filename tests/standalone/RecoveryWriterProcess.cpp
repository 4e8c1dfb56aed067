// A process that records hits into a capture engine whose grid a recovery keeper keeps in a folder, for
// the test that kills it at random moments (RecoveryKeeperTests). It brings back what the folder holds,
// then plays the following hits one at a time, each only once the one before is kept, so that at any
// moment at most one take is on its way to the disk; a full grid is cleared and filled again. It says
// on its output what it restored, showed and kept:
//     restored N / cleared / shown N / kept N / done
// and exits with 3 when the folder cannot be kept (held by another process).
#include "RecoveryHits.h"
#include "RecoveryKeeper.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace
{
void say (const char* what, int count = -1)
{
    if (count >= 0)
        std::printf ("%s %d\n", what, count);
    else
        std::printf ("%s\n", what);
    std::fflush (stdout);
}

// Ends the process (status 1) if the keeper has not kept `count` takes within a minute: the test then
// says what did not happen instead of waiting for its own time limit.
void waitUntilKept (const RecoveryKeeper& keeper, int count)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    while (keeper.getKeptTakeCount() != count)
    {
        if (std::chrono::steady_clock::now() > end)
        {
            std::printf ("not kept: %d of %d takes within 60 s\n", keeper.getKeptTakeCount(), count);
            std::fflush (stdout);
            std::_Exit (1);
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    say ("kept", count);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const juce::File folder (juce::String::fromUTF8 (argv[1]));
    CaptureEngine engine;
    RecoveryHits::prepare (engine);
    std::atomic<bool> refused{false};
    RecoveryKeeper keeper (engine, folder,
                           [&refused] (const juce::String& why)
                           {
                               std::printf ("%s\n", why.toRawUTF8());
                               refused = true;
                           });
    int shown = keeper.restore();
    if (refused)
        return 3; // the folder is another's, or cannot be written
    say ("restored", shown);
    keeper.start();
    if (shown >= GridLimits::maxTakes)
    {
        engine.clearAllTakes();
        say ("cleared");
        shown = 0;
        waitUntilKept (keeper, 0);
    }
    for (; shown < GridLimits::maxTakes; ++shown)
    {
        if (!RecoveryHits::play (engine, shown))
        {
            std::fprintf (stderr, "hit %d gave no take\n", shown);
            return 1;
        }
        say ("shown", shown + 1);
        waitUntilKept (keeper, shown + 1);
    }
    say ("done");
    return 0;
}
