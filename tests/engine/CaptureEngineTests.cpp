// The engine's count of changes to the shown takes, which the state and recovery keepers follow: every
// change they must write moves it on, at once, and nothing else does.
#include "CaptureEngine.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockFrames = 512;

// An engine that moves its takes between blocks, as autosample drives it.
struct Driven
{
    CaptureEngine engine{GridLimits::window, CaptureEngine::TakeMoving::byCaller};
    std::mt19937 random{5};

    Driven()
    {
        engine.prepare (rate, 1, blockFrames);
        engine.setListening (true);
    }

    // A burst of noise at `level` and the silence its take needs to end (`level` 0: silence alone).
    void play (float level)
    {
        std::uniform_real_distribution<float> noise (-level, level);
        juce::AudioBuffer<float> block (1, blockFrames);
        const int burst = (int)(0.1 * rate);
        for (int pos = 0; pos < (int)(0.7 * rate); pos += blockFrames)
        {
            for (int i = 0; i < blockFrames; ++i)
                block.setSample (0, i, pos + i < burst ? noise (random) : 0.0f);
            engine.process (block, 1, 1);
            engine.settleTakesBetweenBlocks();
        }
    }
};
} // namespace

TEST (CaptureEngineShownTakesChanges, EveryChangeOfTheShownTakesMovesItOnAndNothingElseDoes)
{
    Driven d;
    auto& engine = d.engine;
    std::vector<Take> kept;

    const struct
    {
        const char* what;
        std::function<void()> step;
        bool changes;
        size_t shownAfter;
    } steps[] = {
        {"an empty grid cleared", [&] { engine.clearAllTakes(); }, false, 0},
        {"a hit", [&] { d.play (0.5f); }, true, 1},
        {"another hit", [&] { d.play (0.3f); }, true, 2},
        {"silence", [&] { d.play (0.0f); }, false, 2},
        {"the takes listed, copied, measured",
         [&]
         {
             for (const auto& take : engine.listShownTakes())
             {
                 kept.push_back (take);
                 engine.copyShownTake (take.id, kept.back().audio);
             }
             engine.getStatus();
             engine.getGridSnapshot();
         },
         false, 2},
        {"the grid made smaller, the retrigger time changed",
         [&]
         {
             engine.setGridSize (2, 1);
             engine.setRetriggerMs (200);
         },
         false, 2},
        {"a take auditioned", [&] { engine.auditionSlot (0, 0); }, false, 2},
        {"the auditioned take deleted", [&] { engine.deleteLastAuditionedTake(); }, true, 1},
        {"the delete undone", [&] { engine.undoDelete(); }, true, 2},
        {"an undo with nothing to bring back", [&] { engine.undoDelete(); }, false, 2},
        {"the takes replaced by a state's", [&] { engine.replaceTakes (std::vector<Take> (kept)); }, true, 2},
        {"cleared", [&] { engine.clearAllTakes(); }, true, 0},
    };
    for (const auto& s : steps)
    {
        const auto before = engine.getShownTakesChanges();
        s.step();
        EXPECT_EQ (engine.getShownTakesChanges() != before, s.changes) << s.what;
        EXPECT_EQ (engine.listShownTakes().size(), s.shownAfter) << s.what;
    }
}
