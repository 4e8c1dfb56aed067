// The hosted editor: it opens in the plug-in layout, and opening and closing it while audio runs on
// another thread neither disturbs the audio nor crashes.
#include "../GoldenDifference.h"
#include "HostedPlugin.h"
#include "OpenEditor.h"
#include "HitsAndNoise.h"
#include "WindowCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <iostream>

namespace
{
// A host's audio callback: blocks of noise and hits on a thread of its own; every block must come back
// as it went in, and finite.
class AudioThread : public juce::Thread
{
public:
    AudioThread (juce::AudioPluginInstance& p, double rate)
        : juce::Thread ("host audio")
        , plugin (p)
        , signal (rate)
    {
        startThread();
    }
    ~AudioThread() override { stopThread (5000); }

    void run() override
    {
        juce::AudioBuffer<float> input (2, blockSize), block (2, blockSize);
        juce::MidiBuffer midi;
        while (!threadShouldExit())
        {
            signal.fill (input, blockSize);
            block.makeCopyOf (input, true);
            plugin.processBlock (block, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                {
                    const auto out = block.getSample (ch, i);
                    nonFinite += std::isfinite (out) ? 0 : 1;
                    changed += out == input.getSample (ch, i) ? 0 : 1;
                }
            ++blocks;
            juce::Thread::sleep (1);
        }
    }

    static constexpr int blockSize = 256;
    std::atomic<int> blocks{0}, nonFinite{0}, changed{0};

private:
    juce::AudioPluginInstance& plugin;
    HitsAndNoise signal;
};

bool acceptableHere (const GoldenDifference& difference)
{
#if JUCE_WINDOWS
    return difference.acceptableAcrossFontRasterisers();
#else
    return difference.acceptable();
#endif
}

juce::File goldenFile()
{
    return juce::File (VANTREEL_PLUGIN_TEST_DATA_DIR).getChildFile ("hosted-editor.png");
}

// The host's window shows the plug-in's only once the embedded window has been mapped and painted,
// which takes a while on a slow (or sanitized) build: capture until it matches or time runs out.
void expectShowsGolden (juce::Component& onDesktop)
{
    const auto file = goldenFile();
    if (const auto* flag = std::getenv ("VANTREEL_REGENERATE_GOLDEN");
        flag != nullptr && juce::String (flag) == "1")
    {
        pumpMessages (3000);
        const auto image = captureWindow (onDesktop);
        ASSERT_TRUE (image.isValid());
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk()) << file.getFullPathName();
        juce::PNGImageFormat().writeImageToStream (image, out);
        return;
    }

    const auto expected = juce::ImageFileFormat::loadFrom (file);
    ASSERT_TRUE (expected.isValid()) << "missing " << file.getFullPathName();

    juce::Image actual;
    GoldenDifference difference;
    // Generous: under the address sanitizer on a loaded 2-core machine the first paint can take long.
    const auto deadline = juce::Time::getMillisecondCounter() + 60000;
    do
    {
        pumpMessages (200);
        actual = captureWindow (onDesktop);
        ASSERT_TRUE (actual.isValid());
        ASSERT_EQ (expected.getBounds(), actual.getBounds());
        difference = GoldenDifference::between (actual, expected);
    } while (!acceptableHere (difference) && juce::Time::getMillisecondCounter() < deadline);

    const auto figures = "mean difference " + juce::String (difference.mean, 3) + ", " +
                         juce::String (difference.farOff) + " pixels far off, " +
                         juce::String (difference.farOffInTile) + " in one square, " +
                         juce::String (difference.unexplainedInTile) + " unexplained in one square";
    // Printed when it passes too: how close a Windows painting comes to the limits is worth watching.
    std::cout << "hosted editor against its golden: " << figures << std::endl;
#if JUCE_WINDOWS
    // And kept in the working folder (tests/windows/wine_e2e.py runs the validator in its artifacts
    // folder): a painting of the Windows build to check the comparison with.
    {
        const auto kept = juce::File::getCurrentWorkingDirectory().getChildFile ("hosted-editor-windows.png");
        kept.deleteFile();
        juce::FileOutputStream out (kept);
        juce::PNGImageFormat().writeImageToStream (actual, out);
    }
#endif
    if (!acceptableHere (difference))
    {
        const auto dump = juce::File::getSpecialLocation (juce::File::tempDirectory)
                              .getChildFile ("hosted-editor-" + HostedPlugin::formatName() + "-actual.png");
        dump.deleteFile();
        juce::FileOutputStream out (dump);
        juce::PNGImageFormat().writeImageToStream (actual, out);
        ADD_FAILURE() << figures << "; actual image in " << dump.getFullPathName();
    }
}
} // namespace

TEST (HostedEditor, OpensInThePlugInLayout)
{
    REQUIRE_DISPLAY();
    auto plugin = HostedPlugin::create();
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->hasEditor());

    OpenEditor open (*plugin);
    ASSERT_NE (open.editor, nullptr);
    EXPECT_EQ (open.editor->getWidth(), 700);
    EXPECT_EQ (open.editor->getHeight(), 304);

    // The golden shows no SETTINGS button (the host owns the audio devices) and SAVE at the right edge.
    expectShowsGolden (*open.editor);
}

TEST (HostedEditor, OpensAndClosesRepeatedlyWhileAudioRuns)
{
    REQUIRE_DISPLAY();
    auto plugin = HostedPlugin::create (48000.0, AudioThread::blockSize);
    ASSERT_NE (plugin, nullptr);
    {
        AudioThread audio (*plugin, 48000.0);
        for (int i = 0; i < 20; ++i)
        {
            OpenEditor open (*plugin);
            ASSERT_NE (open.editor, nullptr) << "opening " << i;
            pumpMessages (60);
        }
        // The host's thread may have been starved of the CPU while the editors opened: the check is on
        // the blocks it played, so it is given time to play them, not a fixed share of the openings.
        for (const auto end = juce::Time::getMillisecondCounter() + 60000;
             audio.blocks.load() <= 20 && juce::Time::getMillisecondCounter() < end;)
            pumpMessages (20);
        audio.stopThread (5000);
        EXPECT_GT (audio.blocks.load(), 20) << "the audio thread did not play 20 blocks within 60 s";
        EXPECT_EQ (audio.nonFinite.load(), 0);
        EXPECT_EQ (audio.changed.load(), 0);
    }
    // And the instance still works after the editor has gone.
    plugin->releaseResources();
    plugin->prepareToPlay (96000.0, 128);
    juce::AudioBuffer<float> block (2, 128);
    HitsAndNoise (96000.0).fill (block, 128);
    const auto input = block;
    juce::MidiBuffer midi;
    plugin->processBlock (block, midi);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (std::memcmp (block.getReadPointer (ch), input.getReadPointer (ch), 128 * sizeof (float)),
                   0);
}
