#pragma once

#include "PluginProcessor.h"

#include <mutex>

// Lets the tests hold the processor's locks, to play the other side of a hand-over.
struct ProcessorTestAccess
{
    static juce::SpinLock& takesLock (TolmarautosamplerAudioProcessor& p) { return p.engine.store.takesLock; }
    static std::mutex& messageThreadLock (TolmarautosamplerAudioProcessor& p)
    {
        return p.engine.messageSideLock;
    }
};
