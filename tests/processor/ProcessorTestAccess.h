#pragma once

#include "PluginProcessor.h"

#include <mutex>

// Lets the tests hold the engine's locks, to play the other side of a hand-over.
struct ProcessorTestAccess
{
    static juce::SpinLock& takesLock (TolmarautosamplerAudioProcessor& p)
    {
        return p.getEngine().store.takesLock;
    }
    // What a save holds while it writes, and what the take mover needs.
    static std::mutex& readersLock (TolmarautosamplerAudioProcessor& p)
    {
        return p.getEngine().store.readersLock;
    }
    static std::mutex& messageThreadLock (TolmarautosamplerAudioProcessor& p)
    {
        return p.getEngine().messageSideLock;
    }
};
