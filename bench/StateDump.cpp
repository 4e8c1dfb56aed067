// Writes the plug-in's saved state for a few fixed sessions (empty, settings changed, takes recorded, a
// take deleted, the app's instance that keeps no takes) and the state each given file restores to, one
// file each, so that two builds can be compared byte for byte (bench/state-identity.sh). It only uses what
// every version of the processor has: the host's calls and getEngine().
//
// Usage: VantreelStateDump OUT_FOLDER [STATE_FILE...]
#include "PluginProcessor.h"

#include <cmath>
#include <cstdio>
#include <random>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockFrames = 512;

// Decaying noise bursts of rising loudness, each followed by enough silence for its take to end.
void playHits (TolmarautosamplerAudioProcessor& p, int hits)
{
    std::mt19937 rng (11);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    juce::AudioBuffer<float> block (2, blockFrames);
    juce::MidiBuffer midi;
    for (int h = 0; h < hits; ++h)
    {
        const float level = 0.15f + 0.07f * (float)h;
        const int ring = (int)(0.2 * rate), total = (int)(0.8 * rate);
        for (int pos = 0; pos < total; pos += blockFrames)
        {
            for (int i = 0; i < blockFrames; ++i)
            {
                const int n = pos + i;
                const float v =
                    n < ring ? level * std::exp (-8.0f * (float)n / (float)ring) * noise (rng) : 0.0f;
                block.setSample (0, i, v);
                block.setSample (1, i, 0.8f * v);
            }
            p.processBlock (block, midi);
            p.getEngine().moveShownTakes (true);
        }
    }
}

void prepare (TolmarautosamplerAudioProcessor& p)
{
    p.setPlayConfigDetails (2, 2, rate, blockFrames);
    p.prepareToPlay (rate, blockFrames);
}

void write (const juce::File& folder, const juce::String& name, TolmarautosamplerAudioProcessor& p)
{
    juce::MemoryBlock state;
    p.getStateInformation (state);
    folder.getChildFile (name + ".state").replaceWithData (state.getData(), state.getSize());
    std::printf ("%-28s %8d bytes\n", name.toRawUTF8(), (int)state.getSize());
}

void recordedSession (const juce::File& folder, bool standalone)
{
    if (standalone)
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    TolmarautosamplerAudioProcessor p;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    auto& engine = p.getEngine();
    engine.setGridSize (3, 2);
    engine.setRetriggerMs (90);
    prepare (p);
    engine.setListening (true);
    playHits (p, 5);
    const juce::String prefix = standalone ? "app-" : "";
    write (folder, prefix + "takes", p);

    engine.auditionSlot (0, 0);
    engine.deleteLastAuditionedTake();
    engine.moveShownTakes (true);
    write (folder, prefix + "takes-one-deleted", p);
    engine.undoDelete();
    write (folder, prefix + "takes-undone", p);
    engine.clearAllTakes();
    write (folder, prefix + "takes-cleared", p);
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: VantreelStateDump OUT_FOLDER [STATE_FILE...]\n");
        return 2;
    }
    const juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    folder.createDirectory();

    {
        TolmarautosamplerAudioProcessor p;
        write (folder, "empty", p);
        p.getEngine().setGridSize (7, 4);
        p.getEngine().setRetriggerMs (250);
        write (folder, "settings", p);
    }
    recordedSession (folder, false);
    recordedSession (folder, true);

    for (int i = 2; i < argc; ++i)
    {
        const juce::File input = juce::File::getCurrentWorkingDirectory().getChildFile (argv[i]);
        juce::MemoryBlock data;
        input.loadFileAsData (data);
        for (const bool app : {false, true})
        {
            if (app)
                juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
            TolmarautosamplerAudioProcessor p;
            juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
            p.setStateInformation (data.getData(), (int)data.getSize());
            write (folder,
                   juce::String (app ? "app-" : "") + "restored-" + input.getFileNameWithoutExtension(), p);
        }
    }
    return 0;
}
