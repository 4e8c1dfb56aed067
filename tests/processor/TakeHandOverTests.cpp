// Between a take ending and its cell being shown, and around the things that interrupt capture: a take
// still being copied and measured, the store's lock held by the other side, CLEAR and STOP during a take,
// device restarts and changes, a save holding the message-side lock, and the move out of the spare coming
// late or not at all.
#include "ProcessorTestAccess.h"
#include "ProcessorRig.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <limits>
#include <thread>

using namespace signals;

namespace
{
using Processor = TolmarautosamplerAudioProcessor;

// A steady tone at any rate: long enough, it runs a take into its 5 s limit.
Signal tone (double sampleRate, float level, double seconds)
{
    Signal sig ((int)(sampleRate * seconds));
    for (int i = 0; i < sig.size(); ++i)
        sig.samples[(size_t)i] = level * (float)std::sin (2.0 * M_PI * 220.0 * i / sampleRate);
    return sig;
}

// Plays `sig` into a processor driven directly (for device changes a ProcessorRig cannot make).
void feed (Processor& p, int channels, const Signal& sig, int block)
{
    juce::AudioBuffer<float> buffer (channels, block);
    juce::MidiBuffer midi;
    for (int pos = 0; pos < sig.size(); pos += block)
    {
        const int n = std::min (block, sig.size() - pos);
        buffer.setSize (channels, n, false, false, true);
        for (int c = 0; c < channels; ++c)
            buffer.copyFrom (c, 0, sig.samples.data() + pos, n);
        p.processBlock (buffer, midi);
        p.getEngine().moveShownTakes (true);
    }
}

void setLayout (Processor& p, const juce::AudioChannelSet& set)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    ASSERT_TRUE (p.setBusesLayout (layout));
}

// Plays a 5 s take at 192 kHz in 32-frame blocks on a 1 x 1 grid, up to just after the recording ends:
// far too long to copy and measure inside the block where it ends.
void endLongTake (ProcessorRig& rig)
{
    rig.engine.setGridSize (1, 1);
    const int length = 960000 + 2000; // the recording reaches its limit after 959040 input frames
    Signal sig = tone (192000.0, 0.3f, length / 192000.0);
    rig.play (sig);
    ASSERT_FALSE (rig.engine.isRecording());
}
} // namespace

TEST (TakeHandOver, ClearOrStopDuringATakeDropsItAndItsRemains)
{
    // A hit rings for about half a second above the start threshold; the user acts 60 ms into its take
    // while the input goes on. Then either it dies away and a new hit comes, or a new stroke lands on
    // its ringing remains: only the new hit is taken, from its own start.
    struct Case
    {
        const char* action;
        double newHitAfterMs; // after the action
    };
    for (const Case c : {Case{"clear", 900.0}, Case{"clear", 150.0}, Case{"stop and listen", 900.0},
                         Case{"stop and listen", 150.0}})
    {
        ProcessorRig rig;
        Signal sig (ms (10));
        sig.sineHit (ms (10), 0.5f, 180.0, 100.0, 800.0);
        const int actionAt = ms (70);
        const int newHit = actionAt + ms (c.newHitAfterMs);
        sig.sineHit (newHit, 0.3f, 260.0, 20.0, 300.0);
        sig.extendTo (newHit + ms (800));

        bool acted = false;
        rig.play (sig,
                  [&] (int pos)
                  {
                      if (acted || pos < actionAt)
                          return;
                      acted = true;
                      ASSERT_TRUE (rig.engine.isRecording());
                      if (juce::String (c.action) == "clear")
                          rig.engine.clearAllTakes();
                      else
                      {
                          rig.engine.setListening (false);
                          rig.engine.setListening (true);
                      }
                  });

        ASSERT_EQ (rig.takeCount(), 1) << c.action << ", new hit " << c.newHitAfterMs << " ms after";
        EXPECT_NEAR (rig.engine.getSlotInfo (0, 0).peak, 0.3f, 0.03f) << c.action;
        const auto onset = rig.engine.getSlotOnsetFrame (0, 0);
        EXPECT_GE (onset, newHit - ms (12)) << c.action;
        EXPECT_LE (onset, newHit) << c.action;
    }
}

TEST (TakeHandOver, TakeBeingMeasuredCountsForTheGridAndIsShownWhenReady)
{
    ProcessorRig rig (2, 192000.0, 32);
    endLongTake (rig);

    // Ended, not shown yet: listening has stopped and the grid counts as full, as it would if shown.
    auto status = rig.engine.getStatus();
    EXPECT_EQ (rig.engine.getUnpublishedTakeCount(), 1);
    EXPECT_EQ (status.takeCount, 0);
    EXPECT_FALSE (status.listening);
    EXPECT_TRUE (status.full);
    EXPECT_FALSE (rig.engine.getSlotInfo (0, 0).hasTake);
    rig.engine.setListening (true);
    EXPECT_FALSE (rig.engine.isListening());

    int blocks = 0;
    while (rig.takeCount() == 0 && blocks < 10000)
    {
        rig.play (Signal (32));
        ++blocks;
    }
    EXPECT_GT (blocks, 1);
    const auto info = rig.engine.getSlotInfo (0, 0);
    ASSERT_TRUE (info.hasTake);
    EXPECT_NEAR (info.peak, 0.3f, 0.001f);
    EXPECT_EQ (info.sampleRate, 192000.0);
    EXPECT_GT (info.numSamples, 950000);
    EXPECT_EQ (rig.engine.getUnpublishedTakeCount(), 0);
}

TEST (TakeHandOver, LongTakeMeasuredOverManyBlocksIsSavedWholeOnEveryChannel)
{
    // A 5 s take at 192 kHz, copied and measured over many 32-frame blocks after it ends, must be the
    // input from its onset on, every frame of it on each channel: a frame copied twice, left out or taken
    // from the other channel shows against an input that never repeats (a rising tone on the left, noise
    // on the right).
    Processor processor;
    processor.prepareToPlay (192000.0, 32);
    processor.getEngine().setGridSize (1, 1);
    processor.getEngine().setListening (true);

    const int length = 960000 + 2000; // the recording reaches its limit after 959040 input frames
    juce::AudioBuffer<float> input (2, length);
    juce::Random random (7);
    for (int i = 0; i < length; ++i)
    {
        const double t = i / 192000.0;
        input.setSample (0, i, 0.3f * (float)std::sin (2.0 * M_PI * (200.0 + 150.0 * t) * t));
        input.setSample (1, i, 0.2f * (2.0f * random.nextFloat() - 1.0f));
    }
    juce::AudioBuffer<float> buffer (2, 32);
    juce::MidiBuffer midi;
    for (int pos = 0; pos < length || processor.getEngine().getGridSnapshot().takeCount == 0; pos += 32)
    {
        ASSERT_LT (pos, 4 * length) << "the take was never shown";
        for (int c = 0; c < 2; ++c)
            if (pos < length)
                buffer.copyFrom (c, 0, input, c, pos, std::min (32, length - pos));
            else
                buffer.clear (c, 0, 32);
        processor.processBlock (buffer, midi);
        processor.getEngine().moveShownTakes (true);
    }

    TempDir folder;
    const auto result = processor.getEngine().saveTakes (folder.dir, "long");
    ASSERT_TRUE (result.ok) << result.message;
    const auto& entries = result.entries;
    ASSERT_EQ (entries.size(), 1);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (entries[0].file.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    ASSERT_EQ (reader->numChannels, 2u);
    const auto onset = (int)processor.getEngine().getSlotOnsetFrame (0, 0);
    const auto frames = (int)reader->lengthInSamples;
    EXPECT_EQ (frames, processor.getEngine().getSlotInfo (0, 0).numSamples);
    ASSERT_GT (frames, 950000);
    ASSERT_LE (onset + frames, length);
    juce::AudioBuffer<float> saved (2, frames);
    reader->read (&saved, 0, frames, 0, true, true);

    // The file holds 24-bit samples: each within one step of 24 bits of the input (silence before the
    // input began, in the pre-roll), up to the take's last 2 ms, which fade out: there it may only be
    // quieter than the input, never of another sign.
    const float step = 1.0f / 8388608.0f;
    const int fadeFrom = frames - juce::roundToInt (192000.0 * 0.002);
    for (int c = 0; c < 2; ++c)
    {
        int firstWrong = -1;
        for (int i = 0; i < frames && firstWrong < 0; ++i)
        {
            const float in = onset + i < 0 ? 0.0f : input.getSample (c, onset + i),
                        out = saved.getSample (c, i);
            const bool ok = i < fadeFrom ? std::abs (out - in) <= step
                                         : std::abs (out) <= std::abs (in) + step && out * in >= 0.0f;
            if (!ok)
                firstWrong = i;
        }
        EXPECT_EQ (firstWrong, -1) << "channel " << c << " differs from the input from frame " << firstWrong;
    }
}

TEST (TakeHandOver, ClearWhileATakeIsMeasuredDropsItAndRearmsAtOnce)
{
    ProcessorRig rig (2, 192000.0, 32);
    endLongTake (rig);
    ASSERT_EQ (rig.engine.getUnpublishedTakeCount(), 1);

    rig.engine.clearAllTakes();
    EXPECT_EQ (rig.engine.getUnpublishedTakeCount(), 0);
    EXPECT_FALSE (rig.engine.getStatus().full);
    rig.engine.setListening (true);
    EXPECT_TRUE (rig.engine.isListening());

    rig.play (Signal (192000));
    EXPECT_EQ (rig.takeCount(), 0);
}

TEST (TakeHandOver, DeviceRestartKeepsTakesThatEndedButWereNotShown)
{
    // Not shown because the store's lock was held when the take ended.
    {
        ProcessorRig rig;
        {
            const juce::SpinLock::ScopedLockType held (ProcessorTestAccess::takesLock (rig.processor));
            rig.play (hitsAt ({0.4f}));
            ASSERT_EQ (rig.engine.getUnpublishedTakeCount(), 1);
        }
        rig.processor.releaseResources();
        rig.processor.prepareToPlay (48000.0, 256);
        rig.silence (20);
        ASSERT_EQ (rig.takeCount(), 1);
        EXPECT_NEAR (rig.engine.getSlotInfo (0, 0).peak, 0.4f, 0.01f);
        EXPECT_EQ (rig.engine.getSlotInfo (0, 0).sampleRate, rate);
    }

    // Not shown because it was still being copied and measured.
    {
        ProcessorRig rig (2, 192000.0, 32);
        endLongTake (rig);
        rig.processor.prepareToPlay (44100.0, 512);
        rig.silence (20);
        ASSERT_EQ (rig.takeCount(), 1);
        EXPECT_EQ (rig.engine.getSlotInfo (0, 0).sampleRate, 192000.0);
        EXPECT_GT (rig.engine.getSlotInfo (0, 0).numSamples, 950000);
    }
}

TEST (TakeHandOver, StoreLockHeldForSeveralBlocksDelaysTakesButNotTheCapacity)
{
    ProcessorRig rig;
    rig.engine.setGridSize (1, 2);
    {
        const juce::SpinLock::ScopedLockType held (ProcessorTestAccess::takesLock (rig.processor));
        rig.play (hitsAt ({0.2f}));
        EXPECT_EQ (rig.engine.getUnpublishedTakeCount(), 1);
        EXPECT_TRUE (rig.engine.isListening());

        rig.play (hitsAt ({0.5f}));
        EXPECT_EQ (rig.engine.getUnpublishedTakeCount(), 2);
        EXPECT_FALSE (rig.engine.isListening()); // two of two, counting takes not yet shown

        rig.play (hitsAt ({0.8f})); // no room: never recorded
        EXPECT_EQ (rig.engine.getUnpublishedTakeCount(), 2);
        EXPECT_FALSE (rig.engine.isRecording());
    }

    rig.silence (20);
    EXPECT_EQ (rig.takeCount(), 2);
    EXPECT_EQ (rig.peaksInGridOrder().size(), 2u);
    EXPECT_NEAR (rig.peaksInGridOrder()[0], 0.2f, 0.01f);
    EXPECT_NEAR (rig.peaksInGridOrder()[1], 0.5f, 0.01f);
    EXPECT_TRUE (rig.engine.getStatus().full);
}

TEST (TakeHandOver, SaveInProgressDoesNotHoldUpADeviceRestart)
{
    ProcessorRig rig;
    std::future<void> restart;
    {
        // What a save holds while it writes its files.
        const std::lock_guard<std::mutex> saving (ProcessorTestAccess::messageThreadLock (rig.processor));
        restart = std::async (std::launch::async, [&] { rig.processor.prepareToPlay (48000.0, 256); });
        // Not a timing check: a restart that waits for the save never finishes while the lock is held.
        EXPECT_EQ (restart.wait_for (std::chrono::seconds (60)), std::future_status::ready);
    }
    restart.wait();
}

TEST (TakeHandOver, DeviceChangeMidTakeThenHigherRateAndMoreChannels)
{
    ProcessorRig rig (1); // mono at 44.1 kHz
    rig.play (hitsAt ({0.2f, 0.4f}));
    ASSERT_EQ (rig.takeCount(), 2);

    Signal hit (ms (10));
    hit.sineHit (ms (10), 0.3f, 180.0, 40.0, 300.0);
    hit.samples.resize ((size_t)ms (100)); // the device changes 90 ms into the take
    rig.play (hit);
    ASSERT_TRUE (rig.engine.isRecording());

    auto& p = rig.processor;
    p.releaseResources();
    setLayout (p, juce::AudioChannelSet::stereo());
    p.prepareToPlay (96000.0, 256);
    EXPECT_FALSE (p.getEngine().isRecording());

    // 4.9 s of tone and the silence after it: a take that reaches the 5 s limit.
    Signal longTake (9600);
    const auto sustained = tone (96000.0, 0.25f, 4.9);
    longTake.samples.insert (longTake.samples.end(), sustained.samples.begin(), sustained.samples.end());
    longTake.extendTo (longTake.size() + 96000);
    feed (p, 2, longTake, 256);
    ASSERT_EQ (p.getEngine().getStatus().takeCount, 3); // the interrupted take is gone, the others kept

    // The new take is stereo at 96 kHz and 5 s long; the older ones keep their rate and channels.
    TempDir temp;
    const auto saved = p.getEngine().saveTakes (temp.dir, "change");
    ASSERT_TRUE (saved.ok) << saved.message;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::vector<std::pair<int, double>> files;
    for (const auto& f : temp.dir.findChildFiles (juce::File::findFiles, false, "*.wav"))
    {
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (f));
        ASSERT_NE (reader, nullptr);
        files.emplace_back ((int)reader->numChannels, reader->sampleRate);
        if (reader->sampleRate == 96000.0)
        {
            EXPECT_NEAR ((double)reader->lengthInSamples, 480000.0, 5000.0);
        }
    }
    std::sort (files.begin(), files.end());
    const std::vector<std::pair<int, double>> expected{{1, 44100.0}, {1, 44100.0}, {2, 96000.0}};
    EXPECT_EQ (files, expected);

    // CLEAR makes every buffer fit the new device: two more 5 s stereo takes fit.
    p.getEngine().clearAllTakes();
    p.getEngine().setListening (true);
    feed (p, 2, longTake, 256);
    feed (p, 2, longTake, 256);
    ASSERT_EQ (p.getEngine().getStatus().takeCount, 2);
    for (int variant = 0; variant < 2; ++variant)
        EXPECT_NEAR (p.getEngine().getSlotInfo (0, variant).numSamples, 480000, 5000);
}

namespace
{
// Plays `sig` with nothing but the processor's own worker to move takes out of the spare.
void feedWithoutMoves (Processor& p, const Signal& sig)
{
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (int pos = 0; pos < sig.size(); pos += 512)
    {
        const int n = std::min (512, sig.size() - pos);
        buffer.setSize (2, n, false, false, true);
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, sig.samples.data() + pos, n);
        p.processBlock (buffer, midi);
    }
}

// The shown takes' audio in arrival order.
std::vector<juce::AudioBuffer<float>> shownAudio (Processor& p)
{
    std::vector<juce::AudioBuffer<float>> audio;
    for (const auto& take : p.getEngine().listShownTakes())
    {
        audio.emplace_back();
        EXPECT_TRUE (p.getEngine().copyShownTake (take.id, audio.back()));
    }
    return audio;
}

bool sameAudio (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int c = 0; c < a.getNumChannels(); ++c)
        if (!std::equal (a.getReadPointer (c), a.getReadPointer (c) + a.getNumSamples(),
                         b.getReadPointer (c)))
            return false;
    return true;
}
} // namespace

TEST (TakeHandOver, TheEngineMovesTakesOutOfTheSpareWithNoOneLooking)
{
    // No window, no state keeper, no poll of the grid: only the engine's own worker.
    CaptureEngine engine;
    engine.prepare (rate, 2, 512);
    engine.setListening (true);
    juce::AudioBuffer<float> buffer (2, 512);
    for (int hit = 0; hit < 3; ++hit)
    {
        const auto sig = hitsAt ({0.2f + 0.2f * (float)hit});
        for (int pos = 0; pos < sig.size(); pos += 512)
        {
            const int n = std::min (512, sig.size() - pos);
            buffer.setSize (2, n, false, false, true);
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, sig.samples.data() + pos, n);
            engine.process (buffer, 2, 2);
        }
        ASSERT_EQ (engine.getGridSnapshot().takeCount, hit + 1); // a look that moves nothing itself
        // Not a timing check: a worker that never runs leaves the spare out for good.
        for (int waited = 0; engine.hasTakeToMove() && waited < 60000; waited += 5)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        ASSERT_FALSE (engine.hasTakeToMove()) << "no take was moved in 60 s";
    }
}

TEST (TakeHandOver, AStalledMoverCostsTheTakesTheRingCannotKeepButNeverTheirAudio)
{
    // Three hits; after the second, a stretch of silence while nothing can move takes out of the spare
    // (another thread holds the mover's lock). The first take is shown from the spare, the second waits in
    // the capture ring (11.9 s at 44.1 kHz); the third comes after the stall.
    struct Case
    {
        const char* what;
        double stallSeconds;
        int late;
    };
    const Case cases[] = {{"a stall the ring outlasts: the second take waits, whole", 2.0, 0},
                          {"a stall past the ring: the second take is refused", 14.0, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto before = hitsAt ({0.3f, 0.5f});
        const Signal stall (ms (1000.0 * c.stallSeconds));
        const auto after = hitsAt ({0.7f});

        ProcessorRig reference;
        reference.play (before);
        reference.play (stall);
        reference.play (after);
        const auto expected = shownAudio (reference.processor);
        ASSERT_EQ (expected.size(), 3u);

        Processor p;
        p.prepareToPlay (rate, 512);
        p.getEngine().setListening (true);
        {
            std::promise<void> held, release;
            std::thread saving (
                [&]
                {
                    const std::lock_guard<std::mutex> stalled (ProcessorTestAccess::moveLock (p));
                    held.set_value();
                    release.get_future().wait();
                });
            held.get_future().wait();
            feedWithoutMoves (p, before);
            feedWithoutMoves (p, stall);
            const auto status = p.getEngine().getStatus();
            EXPECT_EQ (status.takeCount, 1);
            EXPECT_EQ (p.getEngine().getUnpublishedTakeCount(), 1 - c.late);
            EXPECT_EQ (status.lateTakes, c.late);
            EXPECT_TRUE (p.getEngine().hasTakeToMove());
            release.set_value();
            saving.join();
        }
        p.getEngine().moveShownTakes (true);
        feedWithoutMoves (p, after);
        p.getEngine().moveShownTakes (true);
        feedWithoutMoves (p, Signal (ms (50)));

        const auto shown = shownAudio (p);
        ASSERT_EQ (shown.size(), 3u - (size_t)c.late);
        EXPECT_TRUE (sameAudio (shown.front(), expected.front())) << "first take";
        if (c.late == 0)
        {
            EXPECT_TRUE (sameAudio (shown[1], expected[1])) << "the take that waited";
        }
        EXPECT_TRUE (sameAudio (shown.back(), expected.back())) << "the take after the stall";
        EXPECT_EQ (p.getEngine().getStatus().lateTakes, c.late);
    }
}

TEST (TakeHandOver, ASaveSlowerThanTheRingNeverHoldsUpTheMover)
{
    // A save stuck on its first file (a slow disk) for longer than the capture ring keeps a take, while hits
    // go on: each new take is still moved out of the spare, none is refused, and the save reads the take
    // it began with, whole.
    const std::vector<Signal> input{hitsAt ({0.3f}), hitsAt ({0.5f}), hitsAt ({0.7f}), Signal (ms (14000.0))};
    ProcessorRig reference;
    for (const auto& sig : input)
        reference.play (sig);
    const auto expected = shownAudio (reference.processor);
    ASSERT_EQ (expected.size(), 3u);

    Processor p;
    p.prepareToPlay (rate, 512);
    p.getEngine().setListening (true);
    feedWithoutMoves (p, input[0]);
    ASSERT_EQ (p.getEngine().getGridSnapshot().takeCount, 1);

    std::promise<void> writing, diskDone;
    auto done = diskDone.get_future().share();
    juce::AudioBuffer<float> saved;
    int saveCount = 0;
    std::thread saving (
        [&]
        {
            // What a save holds while it writes (TakeExporter), its write stuck until the test lets it go.
            saveCount = ProcessorTestAccess::store (p).forEachShownTake (
                [&] (int, int, const Take& take)
                {
                    writing.set_value();
                    done.wait();
                    saved.makeCopyOf (take.audio);
                });
        });
    writing.get_future().wait();

    bool moved = true;
    for (size_t k = 1; k < input.size(); ++k)
    {
        feedWithoutMoves (p, input[k]);
        // Not a timing check: a mover the save holds up never moves the take while the save writes.
        for (int waited = 0; p.getEngine().hasTakeToMove() && waited < 60000; waited += 5)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        moved = moved && !p.getEngine().hasTakeToMove();
    }
    const auto counts = ProcessorTestAccess::store (p).getCounts();
    diskDone.set_value();
    saving.join();

    EXPECT_TRUE (moved) << "a take stayed in the spare while the save wrote";
    EXPECT_EQ (counts.lateTakes, 0);
    EXPECT_EQ (counts.takeCount, 3);
    EXPECT_EQ (saveCount, 1);
    EXPECT_TRUE (sameAudio (saved, expected.front())) << "the take the save wrote";
    const auto shown = shownAudio (p);
    ASSERT_EQ (shown.size(), 3u);
    for (size_t k = 0; k < shown.size(); ++k)
        EXPECT_TRUE (sameAudio (shown[k], expected[k])) << "take " << k;
}

namespace
{
// Two takes at 192 kHz that run into the 5 s limit, 0.5 s apart, then 12 s of silence, longer than the
// capture ring keeps the second. The second is a rising tone on the left and noise on the right, so that a
// frame copied twice, left out or taken from the other channel shows.
juce::AudioBuffer<float> twoLongTakes()
{
    constexpr double sr = 192000.0;
    const int takeLength = 960000 + 2000, lead = 19200, gap = 96000;
    juce::AudioBuffer<float> input (2, lead + 2 * takeLength + gap + (int)(12.0 * sr));
    input.clear();
    juce::Random random (7);
    const int second = lead + takeLength + gap;
    for (int i = 0; i < takeLength; ++i)
    {
        const double t = i / sr;
        const float first = 0.3f * (float)std::sin (2.0 * M_PI * 220.0 * t);
        input.setSample (0, lead + i, first);
        input.setSample (1, lead + i, 0.8f * first);
        input.setSample (0, second + i, 0.4f * (float)std::sin (2.0 * M_PI * (200.0 + 150.0 * t) * t));
        input.setSample (1, second + i, 0.2f * (2.0f * random.nextFloat() - 1.0f));
    }
    return input;
}

struct DeadlineRun
{
    std::vector<juce::AudioBuffer<float>> shown;
    juce::int64 mostCopiedInABlock = 0;
    int budget = 0;
    int refusedAtBlock = -1; // the block in which the waiting take was refused
    int lateTakes = 0;
};

constexpr int moverNeverHeld = -1, moverHeldThroughout = std::numeric_limits<int>::max();

// Plays `input` in 32-frame blocks on a 3 x 1 grid (still listening after two takes, so the ring goes on
// filling) while the mover is held from the start until after block
// `releaseAfter` (the first take stays in the spare, the second waits in the ring), counting the samples the
// audio thread copies in each block.
DeadlineRun playHoldingTheMover (const juce::AudioBuffer<float>& input, int releaseAfter)
{
    Processor p;
    p.prepareToPlay (192000.0, 32);
    p.getEngine().setGridSize (3, 1);
    p.getEngine().setListening (true);
    DeadlineRun run;
    run.budget = ProcessorTestAccess::copyBudgetPerBlock (p);

    std::promise<void> held, release;
    std::thread mover;
    if (releaseAfter != moverNeverHeld)
    {
        mover = std::thread (
            [&]
            {
                const std::lock_guard<std::mutex> holding (ProcessorTestAccess::moveLock (p));
                held.set_value();
                release.get_future().wait();
            });
        held.get_future().wait();
    }
    auto letGo = [&]
    {
        if (!mover.joinable())
            return;
        release.set_value();
        mover.join();
    };

    juce::AudioBuffer<float> buffer (2, 32);
    juce::MidiBuffer midi;
    for (int b = 0; (b + 1) * 32 <= input.getNumSamples(); ++b)
    {
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, input, c, b * 32, 32);
        const auto before = ProcessorTestAccess::copiedSamples (p);
        p.processBlock (buffer, midi);
        run.mostCopiedInABlock =
            std::max (run.mostCopiedInABlock, ProcessorTestAccess::copiedSamples (p) - before);
        if (run.refusedAtBlock < 0 && ProcessorTestAccess::store (p).getCounts().lateTakes > 0)
            run.refusedAtBlock = b;
        if (releaseAfter == moverNeverHeld || b >= releaseAfter)
        {
            letGo();
            p.getEngine().moveShownTakes (true); // the spare is back before the next block
        }
    }
    letGo();
    run.lateTakes = p.getEngine().getStatus().lateTakes;
    run.shown = shownAudio (p);
    return run;
}
} // namespace

TEST (TakeHandOver, ATakeThatWaitsForTheSpareToItsDeadlineCostsNoLongerBlock)
{
    // The mover held while the second of two 5 s takes at 192 kHz waits in the ring: held throughout, the
    // take is refused, with nothing copied at once; let go in the last block in which the take can still be
    // copied at the pace of every block, it is kept whole. Either way no block copies more than its share.
    const auto input = twoLongTakes();
    const auto reference = playHoldingTheMover (input, moverNeverHeld);
    ASSERT_EQ (reference.shown.size(), 2u);
    EXPECT_EQ (reference.lateTakes, 0);
    EXPECT_LE (reference.mostCopiedInABlock, reference.budget);

    const auto throughout = playHoldingTheMover (input, moverHeldThroughout);
    EXPECT_EQ (throughout.lateTakes, 1);
    ASSERT_GT (throughout.refusedAtBlock, 1);
    EXPECT_LE (throughout.mostCopiedInABlock, throughout.budget);
    ASSERT_EQ (throughout.shown.size(), 1u);
    EXPECT_TRUE (sameAudio (throughout.shown[0], reference.shown[0]));

    // The spare back for the block before the one that refused it: the take starts there.
    const auto lastChance = playHoldingTheMover (input, throughout.refusedAtBlock - 2);
    EXPECT_EQ (lastChance.lateTakes, 0);
    EXPECT_LE (lastChance.mostCopiedInABlock, lastChance.budget)
        << "samples copied in one block, with " << lastChance.budget << " per block the bound";
    ASSERT_EQ (lastChance.shown.size(), 2u);
    for (size_t k = 0; k < 2; ++k)
        EXPECT_TRUE (sameAudio (lastChance.shown[k], reference.shown[k])) << "take " << k;
}
