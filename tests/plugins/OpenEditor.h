// The hosted plug-in's editor in a window of its own, as a host shows it.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>

// A missing display must fail loudly: a skipped editor check would look like a passed one. (A Windows
// desktop always has one.)
#if JUCE_LINUX
#define REQUIRE_DISPLAY()                                                                                    \
    ASSERT_NE (std::getenv ("DISPLAY"), nullptr)                                                             \
        << "the editor checks need an X display (scripts/run-tests.sh starts Xvfb for them)"
#else
#define REQUIRE_DISPLAY()
#endif

inline void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

struct OpenEditor
{
    explicit OpenEditor (juce::AudioPluginInstance& plugin)
        : editor (plugin.createEditorIfNeeded())
    {
        if (editor != nullptr)
        {
            editor->setTopLeftPosition (20, 20);
            editor->addToDesktop (juce::ComponentPeer::windowHasDropShadow);
            editor->setVisible (true);
        }
    }

    ~OpenEditor()
    {
        // JUCE 7.0.5's XEmbedComponent answers a resize of the plug-in's window with an asynchronous call
        // that does not check whether the component still exists, so those calls must have run before the
        // editor goes. Messages run in order: once a marker posted now has run, the earlier ones have.
        for (int round = 0; round < 2; ++round)
        {
            bool reached = false;
            juce::MessageManager::callAsync ([&reached] { reached = true; });
            while (!reached)
                pumpMessages (5);
        }
        editor.reset();
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
};
