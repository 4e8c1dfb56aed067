// Takes kept in the plug-in's saved state: back in their cells after a reload, saved exactly as before;
// states without takes as they always were (a damaged take block: tests/engine/StateBlockTests.cpp).
#include "ProcessorRig.h"

#include <gtest/gtest.h>

using namespace signals;

namespace
{
juce::MemoryBlock stateOf (juce::AudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

size_t settingsSize (const juce::MemoryBlock& state)
{
    return 9 + juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (state.getData(), 4));
}

// A processor holding four takes at 48 kHz, two of them equally loud and one near full scale, on a 3 x 2
// grid.
struct Recorded
{
    ProcessorRig rig{2, 48000.0};
    Recorded()
    {
        rig.engine.setGridSize (3, 2);
        rig.play (hitsAt ({0.3f, 0.97f, 0.45f, 0.3f}));
        rig.silence (600);
    }
};

std::map<juce::String, juce::MemoryBlock> savedFiles (TolmarautosamplerAudioProcessor& p)
{
    TempDir dir;
    const auto saved = p.getEngine().saveTakes (dir.dir, "kit");
    EXPECT_TRUE (saved.ok) << saved.message;
    std::map<juce::String, juce::MemoryBlock> files;
    for (const auto& f : dir.dir.findChildFiles (juce::File::findFiles, false))
        f.loadFileAsData (files[f.getFileName()]);
    return files;
}

std::vector<std::pair<float, float>> cells (TolmarautosamplerAudioProcessor& p)
{
    std::vector<std::pair<float, float>> levels;
    for (int r = 0; r < p.getEngine().getLayers(); ++r)
        for (int c = 0; c < p.getEngine().getVariants(); ++c)
            if (const auto info = p.getEngine().getSlotInfo (r, c); info.hasTake)
                levels.emplace_back (info.peak, info.rms);
    return levels;
}
} // namespace

TEST (ProcessorStateTakes, TakesComeBackInTheirCellsAndSaveExactlyAsBefore)
{
    Recorded recorded;
    auto& original = recorded.rig.processor;
    ASSERT_EQ (recorded.rig.takeCount(), 4);
    const auto state = stateOf (original);
    EXPECT_GT (state.getSize(), settingsSize (state));

    // Into a new instance, as a host reopening its project: before the device is prepared.
    TolmarautosamplerAudioProcessor reopened;
    reopened.setStateInformation (state.getData(), (int)state.getSize());
    EXPECT_EQ (reopened.getEngine().getLayers(), 3);
    EXPECT_EQ (cells (reopened), cells (original));
    const auto before = savedFiles (original), after = savedFiles (reopened);
    EXPECT_EQ (before.size(), 6u); // four takes and the two mapping files
    for (const auto& [name, data] : before)
    {
        ASSERT_EQ (after.count (name), 1u) << name;
        EXPECT_TRUE (after.at (name) == data) << name << " differs after the reload";
    }

    // Its state holds the same takes, and its grid goes on filling.
    EXPECT_TRUE (stateOf (reopened) == state);
    reopened.prepareToPlay (48000.0, 512);
    reopened.getEngine().setListening (true);
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    const auto hit = hitsAt ({0.8f});
    for (int pos = 0; pos < hit.size() + ms (600); pos += 512)
    {
        block.clear();
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512 && pos + i < hit.size(); ++i)
                block.setSample (c, i, hit.samples[(size_t)(pos + i)]);
        reopened.processBlock (block, midi);
        reopened.getEngine().moveShownTakes (true);
    }
    EXPECT_EQ (reopened.getEngine().getStatus().takeCount, 5);
}

TEST (ProcessorStateTakes, StatesWithoutTakesStayAsTheyWereAndTheAppKeepsNoTakesInIts)
{
    TolmarautosamplerAudioProcessor empty;
    const auto emptyState = stateOf (empty);
    EXPECT_EQ (emptyState.getSize(), settingsSize (emptyState));

    // A state saved before takes were kept, or of an empty grid, leaves the takes as they are.
    Recorded recorded;
    recorded.rig.processor.setStateInformation (emptyState.getData(), (int)emptyState.getSize());
    EXPECT_EQ (recorded.rig.takeCount(), 4);
    EXPECT_EQ (recorded.rig.engine.getLayers(), 6);

    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    ProcessorRig app{2, 48000.0};
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    app.play (hitsAt ({0.3f}));
    app.silence (600);
    ASSERT_EQ (app.takeCount(), 1);
    const auto appState = stateOf (app.processor);
    EXPECT_EQ (appState.getSize(), settingsSize (appState));
}
