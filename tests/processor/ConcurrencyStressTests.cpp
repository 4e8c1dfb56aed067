// An audio thread feeding hit-rich input in random block sizes while another thread calls every
// message-side operation at random, and the device restarts now and then. Built with ThreadSanitizer it
// checks the hand-over for races; built with RealtimeSanitizer it checks that processBlock never blocks or
// allocates on any of these paths.
#include "ProcessorTestAccess.h"
#include "RecoveryKeeper.h"
#include "ProcessorRig.h"
#include "standalone/KeptGrid.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <thread>

namespace
{
double stressSeconds()
{
    if (const char* s = std::getenv ("VANTREEL_STRESS_SECONDS"))
        return std::max (0.5, std::atof (s));
    return 20.0;
}

// Endless input made of hits of random kinds, levels and spacing, with the occasional drone that runs a
// take into its 5 s limit and the occasional corrupt sample.
class HitGenerator
{
public:
    explicit HitGenerator (unsigned seed)
        : rng (seed)
    {
    }

    float next()
    {
        if (remaining <= 0)
            startEvent();
        --remaining;
        ++t;
        float v = 0.0f;
        switch (kind)
        {
            case 0:
                v = 0.0f;
                break;
            case 1:
                v = level * std::exp (-t / tau) * std::sin (0.03f * (float)t);
                break;
            case 2:
                v = level * std::exp (-t / tau) * noise (rng);
                break;
            case 3:
                v = level;
                break;
            default:
                break;
        }
        if (uniform (rng) < 1.0e-5f)
            v = std::numeric_limits<float>::quiet_NaN();
        return v;
    }

    // The next event a drone, so that a take can be seen running into the limit when a test needs one
    // (left to chance, one may not come before the grid is full).
    void askForADrone() noexcept { droneWanted = true; }

private:
    void startEvent()
    {
        t = 0;
        const float r = droneWanted.exchange (false) ? 1.0f : uniform (rng);
        if (r < 0.35f)
        {
            kind = 0; // silence long enough to end a take, or not
            remaining = (int)(uniform (rng) * 30000.0f);
        }
        else if (r < 0.65f)
        {
            kind = 1;
            remaining = 2000 + (int)(uniform (rng) * 20000.0f);
        }
        else if (r < 0.98f)
        {
            kind = 2;
            remaining = 1000 + (int)(uniform (rng) * 20000.0f);
        }
        else
        {
            kind = 3; // a drone past the 5 s limit at any of the rates
            remaining = 530000;
        }
        level = 0.01f + uniform (rng) * 0.9f;
        tau = 500.0f + uniform (rng) * 8000.0f;
    }

    std::mt19937 rng;
    std::uniform_real_distribution<float> uniform{0.0f, 1.0f};
    std::normal_distribution<float> noise{0.0f, 0.3f};
    std::atomic<bool> droneWanted{false};
    int kind = 0, remaining = 0, t = 0;
    float level = 0.0f, tau = 1.0f;
};

juce::String checkInvariants (const GridSnapshot& g)
{
    int filled = 0;
    bool shown[GridLimits::maxTakes] = {};
    for (int layer = 0; layer < GridLimits::maxLayers; ++layer)
        for (int variant = 0; variant < GridLimits::maxVariants; ++variant)
        {
            const int index = g.slotTake[(size_t)GridLimits::slotIndex (layer, variant)];
            const bool inGrid = layer < g.layers && variant < g.variants;
            if (!inGrid && index != -1)
                return "slot outside the grid holds a take";
            if (index == -1)
                continue;
            if (index < 0 || index >= g.takeCount)
                return "slot points past the store";
            if (shown[index])
                return "take shown in two slots";
            shown[index] = true;
            ++filled;
        }
    if (g.full != (filled >= g.layers * g.variants))
        return "full flag disagrees with the filled slots";
    if (g.full && g.listening)
        return "listening while full";
    return {};
}

// A take written by a save that was cut at the 5 s limit rather than ended by silence: as long as the
// limit (less at most the pre-roll trimmed off its start), and still loud in its last 10 ms, where a take
// that ends by itself has been quiet for 350 ms.
bool wasCutAtTheLimit (const juce::File& wav)
{
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (
        format.createReaderFor (wav.createInputStream().release(), true));
    if (reader == nullptr)
        return false;
    const auto rate = reader->sampleRate;
    const auto length = reader->lengthInSamples;
    if (length < juce::roundToInt (rate * 5.0) - juce::roundToInt (rate * 0.005) ||
        length > juce::roundToInt (rate * 5.0))
        return false;
    const int last = juce::roundToInt (rate * 0.01);
    juce::AudioBuffer<float> end ((int)reader->numChannels, last);
    reader->read (&end, 0, last, length - last, true, true);
    float peak = 0.0f;
    for (int c = 0; c < end.getNumChannels(); ++c)
        peak = std::max (peak, end.getMagnitude (c, 0, last));
    return peak >= 0.02f;
}
} // namespace

TEST (ConcurrencyStress, AudioAndMessageThreadsKeepTheGridConsistent)
{
    TolmarautosamplerAudioProcessor processor;
    auto& engine = processor.getEngine();
    processor.prepareToPlay (44100.0, 512);
    engine.setListening (true);

    signals::TempDir saveDir;
    // The app's recovery keeper writes the grid as it changes, from a thread of its own.
    signals::TempDir keptDir;
    const auto keptFolder = keptDir.dir.getChildFile ("takes");
    auto keeper = std::make_unique<RecoveryKeeper> (engine, keptFolder, nullptr);
    keeper->restore();
    keeper->start();
    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0};
    std::atomic<juce::int64> framesFed{0};
    std::atomic<int> restartsWithTakesPending{0};
    // Set by the message side while it holds the store's lock over a take that waits for it: the device
    // restarts at the audio thread's next block. Left to chance alone, that meeting may never come on a
    // slow machine (two cores, a sanitizer's build).
    std::atomic<bool> restartRequested{false}, restartStarting{false};
    // While the message side waits for a take under the lock, a restart of the audio thread's own choosing
    // would wait for that lock and no take could come: the wait would only run into its time limit.
    std::atomic<bool> waitingForATake{false};
    // Blocks that copied more of the finished takes than the engine's share of a block.
    std::atomic<int> blocksOverTheCopyBound{0};

    HitGenerator input (11);
    std::thread audio (
        [&]
        {
            std::mt19937 rng (5);
            const int sizes[] = {0, 1, 7, 64, 128, 256, 441, 512, 1024, 4096};
            const double rates[] = {44100.0, 48000.0, 96000.0};
            juce::AudioBuffer<float> buffer (2, 4096);
            juce::MidiBuffer midi;
            while (!stop.load())
            {
                // Now and then the device restarts, more often while takes are still being measured or
                // waiting for the store's lock (which they only do for a few blocks).
                const bool takesPending = engine.getUnpublishedTakeCount() > 0;
                const bool requested = takesPending && restartRequested.load();
                if (requested || (!waitingForATake.load() && rng() % (takesPending ? 300u : 3000u) == 0))
                {
                    if (requested)
                        restartStarting = true;
                    processor.releaseResources();
                    processor.prepareToPlay (rates[rng() % std::size (rates)], 512);
                    if (takesPending)
                        ++restartsWithTakesPending;
                    if (requested)
                        restartRequested = false;
                }
                const int n = sizes[rng() % std::size (sizes)];
                buffer.setSize (2, n, false, false, true);
                for (int i = 0; i < n; ++i)
                {
                    const float v = input.next();
                    buffer.setSample (0, i, v);
                    buffer.setSample (1, i, v * 0.8f);
                }
                const auto copiedBefore = ProcessorTestAccess::copiedSamples (processor);
                processor.processBlock (buffer, midi);
                if (ProcessorTestAccess::copiedSamples (processor) - copiedBefore >
                    ProcessorTestAccess::copyBudgetPerBlock (processor))
                    ++blocksOverTheCopyBound;
                ++blocks;
                framesFed += n;
            }
        });

    std::mt19937 rng (3);
    auto pick = [&] (int lo, int hi) { return lo + (int)(rng() % (unsigned)(hi - lo + 1)); };
    juce::String firstViolation;
    int violations = 0, fullSeen = 0;
    // The situations the run is meant to stress, counted when they really happened (a save of an empty
    // grid or an audition of an empty slot is only a call).
    int savesOfTakes = 0, auditionsOfTakes = 0, takesCutAtTheLimit = 0, takesDeleted = 0,
        takesBroughtBack = 0, takesKept = 0;
    // The run lasts its time, and on a slow machine (a sanitizer's build, other work beside it) longer,
    // until every situation it is meant to stress has come up at least once.
    auto somethingNotYetSeen = [&]
    {
        return fullSeen == 0 || savesOfTakes == 0 || auditionsOfTakes == 0 || takesCutAtTheLimit == 0 ||
               restartsWithTakesPending.load() == 0 || takesDeleted == 0 || takesBroughtBack == 0 ||
               takesKept == 0 || blocks.load() <= 1000;
    };
    auto save = [&]
    {
        // Only this save's files are looked at.
        saveDir.dir.deleteRecursively();
        const auto entries = engine.saveTakes (saveDir.dir, "stress").entries;
        bool wroteTakes = false;
        for (const auto& entry : entries)
            if (entry.written)
            {
                wroteTakes = true;
                takesCutAtTheLimit += wasCutAtTheLimit (entry.file) ? 1 : 0;
            }
        savesOfTakes += wroteTakes ? 1 : 0;
    };
    const auto start = std::chrono::steady_clock::now();
    const auto minimum = start + std::chrono::duration<double> (stressSeconds());
    const auto maximum = start + std::chrono::duration<double> (6.0 * stressSeconds());
    for (auto now = start; now < minimum || (somethingNotYetSeen() && now < maximum);
         now = std::chrono::steady_clock::now())
    {
        switch (pick (0, 13))
        {
            case 0:
            case 1:
                engine.setListening (pick (0, 3) != 0);
                break;
            case 2:
                if (pick (0, 5) == 0)
                    engine.clearAllTakes();
                break;
            case 3:
                engine.setGridSize (pick (0, 7), pick (0, 3));
                break;
            case 4:
                engine.setRetriggerMs (pick (0, 600));
                break;
            case 5:
            {
                const int layer = pick (-1, 6), variant = pick (-1, 2);
                const bool hasTake = engine.getSlotInfo (layer, variant).hasTake;
                engine.auditionSlot (layer, variant);
                auditionsOfTakes += hasTake ? 1 : 0;
                break;
            }
            case 6:
                if (pick (0, 40) == 0)
                    save();
                break;
            case 7:
                engine.getSlotInfo (pick (-1, 6), pick (-1, 2));
                break;
            case 8:
            {
                juce::MemoryBlock state;
                processor.getStateInformation (state);
                processor.setStateInformation (state.getData(), (int)state.getSize());
                break;
            }
            case 9:
            {
                // The store's lock held for a while, as a slow message-side operation would: takes
                // that end meanwhile wait, unpublished, and a device restart may come first. Now and then
                // it is held until two takes wait (for at most a few seconds of audio), and the device
                // restarts before the audio thread can show them: the second cannot have the spare buffer.
                // (A full grid starts no take to wait for.)
                const bool holdForATake = (restartsWithTakesPending.load() == 0 || pick (0, 20) == 0) &&
                                          !engine.getGridSnapshot().full;
                if (!holdForATake)
                {
                    const juce::SpinLock::ScopedLockType held (ProcessorTestAccess::takesLock (processor));
                    std::this_thread::sleep_for (std::chrono::microseconds (pick (0, 2000)));
                    break;
                }
                engine.setListening (true);
                const auto cap = std::chrono::steady_clock::now() + std::chrono::seconds (3);
                waitingForATake = true;
                {
                    const juce::SpinLock::ScopedLockType held (ProcessorTestAccess::takesLock (processor));
                    const auto from = framesFed.load();
                    while (engine.getUnpublishedTakeCount() < 2 && framesFed.load() - from < 3 * 96000 &&
                           std::chrono::steady_clock::now() < cap)
                        std::this_thread::sleep_for (std::chrono::microseconds (200));
                    // Asked for, and begun, while the take still cannot be shown; the restart then waits for
                    // the lock.
                    restartStarting = false;
                    restartRequested = engine.getUnpublishedTakeCount() > 0;
                    while (restartRequested.load() && !restartStarting.load() &&
                           std::chrono::steady_clock::now() < cap)
                        std::this_thread::sleep_for (std::chrono::microseconds (200));
                    waitingForATake = false;
                }
                while (restartRequested.load() && std::chrono::steady_clock::now() < cap)
                    std::this_thread::sleep_for (std::chrono::microseconds (200));
                restartRequested = false;
                break;
            }
            case 10:
                // Now and then (more often until it has worked once) a fresh start (CLEAR, the full grid,
                // LISTEN, a drone coming) and a spell of only watching, long enough for a take to run into
                // the 5 s limit; one that looks cut there is saved at once, before a CLEAR takes it away.
                if (pick (0, takesCutAtTheLimit == 0 ? 10 : 100) == 0)
                {
                    engine.clearAllTakes();
                    engine.setGridSize (GridLimits::maxLayers, GridLimits::maxVariants);
                    engine.setListening (true);
                    input.askForADrone();
                    // Long enough in audio, not in wall time, for a take to run into its limit at any of the
                    // rates: a sanitizer build feeds the audio many times more slowly.
                    const auto spellFrom = framesFed.load();
                    const auto spellCap = std::chrono::steady_clock::now() + std::chrono::seconds (3);
                    while (framesFed.load() - spellFrom < 7 * 96000 &&
                           std::chrono::steady_clock::now() < spellCap)
                    {
                        bool longTake = false;
                        for (int layer = 0; layer < GridLimits::maxLayers; ++layer)
                            for (int variant = 0; variant < GridLimits::maxVariants; ++variant)
                            {
                                const auto info = engine.getSlotInfo (layer, variant);
                                longTake = longTake ||
                                           (info.hasTake &&
                                            info.numSamples >= juce::roundToInt (info.sampleRate * 4.99));
                            }
                        if (longTake)
                        {
                            save();
                            break;
                        }
                        std::this_thread::sleep_for (std::chrono::microseconds (200));
                    }
                }
                break;
            case 11:
            {
                // The take heard last deleted, and deleted takes brought back, while takes arrive. Until
                // one has gone, a take is heard first.
                if (takesDeleted == 0)
                    for (int layer = 0; layer < GridLimits::maxLayers; ++layer)
                        if (engine.getSlotInfo (layer, 0).hasTake)
                        {
                            engine.auditionSlot (layer, 0);
                            break;
                        }
                const bool deleted = engine.deleteLastAuditionedTake();
                takesDeleted += deleted ? 1 : 0;
                // Until one has come back, brought back at once, before a CLEAR or a restored state
                // forgets it.
                if (deleted && takesBroughtBack == 0)
                    takesBroughtBack += engine.undoDelete() ? 1 : 0;
                break;
            }
            case 12:
                takesBroughtBack += engine.undoDelete() ? 1 : 0;
                break;
            default:
                engine.getStatus();
                break;
        }

        const auto snapshot = engine.getGridSnapshot();
        fullSeen += snapshot.full ? 1 : 0;
        takesKept += keeper->getKeptTakeCount() > 0 ? 1 : 0;
        const auto problem = checkInvariants (snapshot);
        if (problem.isNotEmpty() && violations++ == 0)
            firstViolation = problem;
        std::this_thread::sleep_for (std::chrono::microseconds (pick (0, 300)));
    }

    stop = true;
    audio.join();
    std::cout << "after " << std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count()
              << " s: " << blocks.load() << " blocks, full " << fullSeen << ", saves " << savesOfTakes
              << ", auditions " << auditionsOfTakes << ", cut at the limit " << takesCutAtTheLimit
              << ", restarts with takes waiting " << restartsWithTakesPending.load() << ", deleted "
              << takesDeleted << ", brought back " << takesBroughtBack << ", kept " << takesKept << "\n";

    EXPECT_EQ (violations, 0) << firstViolation;
    EXPECT_EQ (blocksOverTheCopyBound.load(), 0);
    EXPECT_GT (blocks.load(), 1000);
    EXPECT_GT (savesOfTakes, 0);
    EXPECT_GT (auditionsOfTakes, 0);
    EXPECT_GT (takesCutAtTheLimit, 0);
    EXPECT_GT (fullSeen, 0); // the grid filled at least once
    EXPECT_GT (restartsWithTakesPending.load(), 0);
    EXPECT_GT (takesDeleted, 0);
    EXPECT_GT (takesBroughtBack, 0);
    EXPECT_GT (takesKept, 0);

    // Once the keeper has caught up, its folder brings back the grid as it was left, bit for bit.
    ASSERT_TRUE (keeper->keepNow());
    keeper = nullptr;
    CaptureEngine restarted;
    restarted.prepare (44100.0, 2, 512);
    RecoveryKeeper back (restarted, keptFolder, nullptr);
    const int restored = back.restore();
    EXPECT_EQ (KeptGrid (restarted).differenceFrom (KeptGrid (engine)), "")
        << restored << " restored from\n"
        << keptFolder.getChildFile (RecoveryFolder::manifestFileName).loadFileAsString();
}
