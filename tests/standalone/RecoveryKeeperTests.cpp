// The app's recovery keeper with a real capture engine: the folder follows the grid as takes arrive, are
// deleted, brought back and cleared; a restart brings the grid back as it was left, bit for bit; a folder
// that cannot be written leaves the takes in memory and says so once; a process killed at any moment
// loses at most the take it was writing.
#include "KeptGrid.h"
#include "RecoveryHits.h"
#include "RecoveryKeeper.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <thread>

namespace
{
struct ScratchFolder
{
    juce::File root = juce::File::createTempFile ("keeper");
    juce::File folder = root.getChildFile ("Vantreel Sampler Rado.takes");
    ScratchFolder() { root.createDirectory(); }
    ~ScratchFolder() { root.deleteRecursively(); }
};

// Generous: the keeper's thread writes WAV files, which under the address sanitizer on a loaded machine
// takes many times as long as here.
bool waitFor (const std::function<bool()>& done, int ms = 60000)
{
    for (const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)ms;
         juce::Time::getMillisecondCounter() < end; juce::Thread::sleep (2))
        if (done())
            return true;
    return done();
}

int takeFilesIn (const juce::File& folder)
{
    return (int)folder.findChildFiles (juce::File::findFiles, false, "take-*.wav").size();
}

// An engine with a keeper on `folder`, as the app starts it.
struct KeptEngine
{
    CaptureEngine engine;
    juce::StringArray failures;
    std::mutex failuresLock;
    std::unique_ptr<RecoveryKeeper> keeper;
    int restored = 0;

    explicit KeptEngine (const juce::File& folder)
    {
        RecoveryHits::prepare (engine);
        keeper = std::make_unique<RecoveryKeeper> (engine, folder,
                                                   [this] (const juce::String& why)
                                                   {
                                                       const std::lock_guard<std::mutex> sl (failuresLock);
                                                       failures.add (why);
                                                   });
        restored = keeper->restore();
        keeper->start();
    }

    bool keeps (int takes)
    {
        return waitFor ([&] { return keeper->getKeptTakeCount() == takes; });
    }

    int failureCount()
    {
        const std::lock_guard<std::mutex> sl (failuresLock);
        return failures.size();
    }
};

// The grid an engine shows with the first `count` hits, recorded without any keeper.
KeptGrid expectedGrid (int count, int layers = GridLimits::defaultLayers,
                       int variants = GridLimits::defaultVariants,
                       int retriggerMs = GridLimits::defaultRetriggerMs)
{
    CaptureEngine engine;
    RecoveryHits::prepare (engine);
    engine.setGridSize (layers, variants);
    engine.setRetriggerMs (retriggerMs);
    for (int hit = 0; hit < count; ++hit)
        EXPECT_TRUE (RecoveryHits::play (engine, hit));
    return KeptGrid (engine);
}
} // namespace

TEST (RecoveryKeeper, TheFolderFollowsTheGridAndARestartBringsItBackAsItWasLeft)
{
    ScratchFolder scratch;
    std::optional<KeptGrid> left;
    {
        KeptEngine app (scratch.folder);
        EXPECT_EQ (app.restored, 0);
        app.engine.setGridSize (5, 2);
        app.engine.setRetriggerMs (130);
        for (int hit = 0; hit < 7; ++hit)
            ASSERT_TRUE (RecoveryHits::play (app.engine, hit));
        ASSERT_TRUE (app.keeps (7));
        EXPECT_EQ (takeFilesIn (scratch.folder), 7);
        left.emplace (app.engine);
        EXPECT_EQ (left->differenceFrom (expectedGrid (7, 5, 2, 130)), "") << "the keeper changes nothing";
    }

    // The restart: everything as it was left, and the grid goes on filling from there.
    KeptEngine app (scratch.folder);
    EXPECT_EQ (app.restored, 7);
    EXPECT_EQ (KeptGrid (app.engine).differenceFrom (*left), "");
    ASSERT_TRUE (RecoveryHits::play (app.engine, 7));
    ASSERT_TRUE (app.keeps (8));

    // A deleted take leaves the folder; brought back, it is kept again.
    app.engine.auditionSlot (2, 1);
    ASSERT_TRUE (app.engine.deleteLastAuditionedTake());
    ASSERT_TRUE (app.keeps (7));
    EXPECT_EQ (takeFilesIn (scratch.folder), 7);
    ASSERT_TRUE (app.engine.undoDelete());
    ASSERT_TRUE (app.keeps (8));
    EXPECT_EQ (takeFilesIn (scratch.folder), 8);

    // CLEAR empties it.
    app.engine.clearAllTakes();
    ASSERT_TRUE (app.keeps (0));
    EXPECT_EQ (takeFilesIn (scratch.folder), 0);
    EXPECT_EQ (scratch.folder.getNumberOfChildFiles (juce::File::findFiles), 1) << "the manifest alone";

    // The grid's settings are kept on their own too.
    app.engine.setGridSize (2, 1);
    ASSERT_TRUE (app.keeper->keepNow());
    EXPECT_EQ (RecoveryFolder::readManifest (scratch.folder)->settings,
               (RecoveryFolder::GridSettings{2, 1, 130}));
    EXPECT_EQ (app.failureCount(), 0);
}

TEST (RecoveryKeeper, ARestartAfterAnUndoPairsEveryTakeWithItsOwnFile)
{
    ScratchFolder scratch;
    {
        // The first take deleted and brought back: the grid, and so the manifest, lists it last now.
        KeptEngine app (scratch.folder);
        for (int hit = 0; hit < 5; ++hit)
            ASSERT_TRUE (RecoveryHits::play (app.engine, hit));
        ASSERT_TRUE (app.keeps (5));
        app.engine.auditionSlot (0, 1); // the first hit, the second quietest
        ASSERT_TRUE (app.engine.deleteLastAuditionedTake());
        ASSERT_TRUE (app.keeps (4));
        ASSERT_TRUE (app.engine.undoDelete());
        ASSERT_EQ (app.engine.listShownTakes().back().sequence, 0);
        ASSERT_TRUE (app.keeps (5));
    }

    // After a restart, a delete must take that take's own file with it.
    std::optional<KeptGrid> left;
    {
        KeptEngine app (scratch.folder);
        EXPECT_EQ (app.restored, 5);
        EXPECT_EQ (KeptGrid (app.engine).differenceFrom (expectedGrid (5)), "");
        app.engine.auditionSlot (0, 0);
        ASSERT_TRUE (app.engine.deleteLastAuditionedTake());
        ASSERT_TRUE (app.keeps (4));
        left.emplace (app.engine);
    }
    KeptEngine app (scratch.folder);
    EXPECT_EQ (app.restored, 4);
    EXPECT_EQ (KeptGrid (app.engine).differenceFrom (*left), "");
    EXPECT_EQ (takeFilesIn (scratch.folder), 4);
}

TEST (RecoveryKeeper, AFolderThatCannotBeWrittenLeavesTheTakesInMemoryAndSaysSoOnce)
{
    ScratchFolder scratch;
    // A file where the folder should be: no folder can be made there, whoever runs the test.
    const auto blocker = scratch.root.getChildFile ("blocked");
    ASSERT_TRUE (blocker.replaceWithText ("not a folder"));
    KeptEngine app (blocker.getChildFile ("Vantreel Sampler Rado.takes"));
    for (int hit = 0; hit < 3; ++hit)
        ASSERT_TRUE (RecoveryHits::play (app.engine, hit));
    ASSERT_TRUE (waitFor ([&] { return app.failureCount() > 0; }));
    // It goes on trying (every couple of seconds), and says nothing more.
    ASSERT_TRUE (RecoveryHits::play (app.engine, 3));
    juce::Thread::sleep (2500);
    EXPECT_FALSE (app.keeper->keepNow());
    EXPECT_EQ (app.failureCount(), 1);
    EXPECT_TRUE (app.failures[0].contains (blocker.getFullPathName())) << app.failures[0];
    EXPECT_EQ (app.engine.listShownTakes().size(), 4u);

    // When the disk has room again, the takes are kept after all (and nothing more is said).
    ASSERT_TRUE (blocker.deleteFile());
    ASSERT_TRUE (blocker.createDirectory());
    EXPECT_TRUE (app.keeps (4));
    EXPECT_EQ (app.failureCount(), 1);
}

TEST (RecoveryKeeper, ASecondAppKeepsNothingInTheFolderTheFirstKeeps)
{
    ScratchFolder scratch;
    KeptEngine first (scratch.folder);
    ASSERT_TRUE (RecoveryHits::play (first.engine, 0));
    ASSERT_TRUE (first.keeps (1));
    const auto manifest = scratch.folder.getChildFile (RecoveryFolder::manifestFileName).loadFileAsString();

    juce::ChildProcess second;
    ASSERT_TRUE (
        second.start (juce::StringArray{VANTREEL_RECOVERY_WRITER, scratch.folder.getFullPathName()}));
    const auto said = second.readAllProcessOutput();
    ASSERT_TRUE (second.waitForProcessToFinish (60000)) << "the second app did not end within 60 s";
    EXPECT_TRUE (said.contains ("another Vantreel Sampler Rado keeps its takes there")) << said;
    EXPECT_EQ (second.getExitCode(), 3u) << said;
    EXPECT_EQ (scratch.folder.getChildFile (RecoveryFolder::manifestFileName).loadFileAsString(), manifest);
    EXPECT_EQ (takeFilesIn (scratch.folder), 1);
}

// A process writing the grid is killed at random moments, many times over the same folder, each run
// bringing back what the last left and going on from there (a full grid is cleared and filled again).
// Whatever the moment, the next start shows the first takes recorded, bit for bit and in their cells,
// every one the killed process had finished keeping, and at most the one it was writing fewer than it
// had shown. Every tenth run the newest take's file is also cut short afterwards, as a disk that lost
// its last writes would leave it: that take alone is lost.
TEST (RecoveryKeeper, AProcessKilledAtAnyMomentLosesAtMostTheTakeItWasWriting)
{
    const int runs = juce::jmax (
        1, juce::SystemStats::getEnvironmentVariable ("VANTREEL_POWER_CUT_RUNS", "300").getIntValue());
    std::vector<KeptGrid> expected;
    for (int count = 0; count <= GridLimits::maxTakes; ++count)
        expected.push_back (expectedGrid (count));

    ScratchFolder scratch;
    std::mt19937 random (20261231);
    juce::uint32 fullRunMs = 0;
    int killedWhileWriting = 0, cutShort = 0, lostBeyondTheOneBeingWritten = 0;
    for (int run = 0; run < runs; ++run)
    {
        juce::ChildProcess writer;
        const auto started = juce::Time::getMillisecondCounter();
        ASSERT_TRUE (
            writer.start (juce::StringArray{VANTREEL_RECOVERY_WRITER, scratch.folder.getFullPathName()}));
        // The first run goes to its end, to learn how long a whole run takes; the others die anywhere in it.
        if (run > 0)
        {
            juce::Thread::sleep (std::uniform_int_distribution<int> (0, (int)fullRunMs) (random));
            writer.kill();
        }
        const auto said = juce::StringArray::fromLines (writer.readAllProcessOutput());
        writer.waitForProcessToFinish (10000);
        if (run == 0)
        {
            ASSERT_TRUE (said.contains ("done")) << said.joinIntoString ("\n");
            fullRunMs = juce::Time::getMillisecondCounter() - started;
        }

        // What the killed process had shown and kept. A CLEAR it had not reported kept yet may have
        // reached the folder or not: the grid before it (kept) or the empty one.
        int shown = -1, kept = -1;
        bool clearing = false;
        for (const auto& line : said)
        {
            const auto count = line.fromFirstOccurrenceOf (" ", false, false).getIntValue();
            if (line.startsWith ("restored"))
                shown = kept = count;
            else if (line == "cleared")
                shown = 0, clearing = true;
            else if (line.startsWith ("shown"))
                shown = count;
            else if (line.startsWith ("kept"))
                kept = count, clearing = false;
        }
        if (shown < 0)
            continue; // killed before it had read the folder: nothing changed
        killedWhileWriting += shown > kept || clearing ? 1 : 0;

        int mayLose = 0;
        if (run % 10 == 9)
            if (const auto manifest = RecoveryFolder::readManifest (scratch.folder);
                manifest && !manifest->takes.empty())
            {
                const auto newest = scratch.folder.getChildFile (manifest->takes.back().fileName);
                ASSERT_TRUE (newest.replaceWithText ("RIFF")); // all but the first bytes lost
                mayLose = 1;
                ++cutShort;
            }

        CaptureEngine engine;
        RecoveryHits::prepare (engine);
        RecoveryKeeper keeper (engine, scratch.folder, nullptr);
        const int restored = keeper.restore();
        SCOPED_TRACE ("run " + std::to_string (run) + ": shown " + std::to_string (shown) + ", kept " +
                      std::to_string (kept) + (clearing ? " and clearing" : "") + ", restored " +
                      std::to_string (restored));
        if (clearing && restored == 0)
            kept = shown = 0; // the clear was kept
        ASSERT_GE (restored, 0);
        ASSERT_LE (restored, GridLimits::maxTakes);
        // One more than it said it kept: it may have finished keeping one it had no time to report.
        EXPECT_LE (restored, kept + 1);
        EXPECT_GE (restored, kept - mayLose);
        if (!clearing)
        {
            EXPECT_GE (restored, shown - 1 - mayLose);
        }
        lostBeyondTheOneBeingWritten += restored < std::min (kept, shown - 1) - mayLose ? 1 : 0;
        EXPECT_EQ (KeptGrid (engine).differenceFrom (expected[(size_t)restored]), "");
        if (testing::Test::HasFailure())
            break;
    }
    std::printf (
        "%d runs (a whole run %u ms): killed %d times with a take shown and not yet kept, newest file "
        "cut short %d times, takes lost beyond the one being written: %d\n",
        runs, (unsigned)fullRunMs, killedWhileWriting, cutShort, lostBeyondTheOneBeingWritten);
    // Once a keeper has written, the folder holds nothing but what its manifest names: whatever a killed
    // write left is gone.
    KeptEngine last (scratch.folder);
    ASSERT_TRUE (last.keeps (last.restored));
    EXPECT_EQ (takeFilesIn (scratch.folder), last.restored);
    EXPECT_EQ (scratch.folder.getNumberOfChildFiles (juce::File::findFiles), last.restored + 1);
}
