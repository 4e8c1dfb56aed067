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
    // What a save holds while it writes.
    static std::mutex& readersLock (TolmarautosamplerAudioProcessor& p)
    {
        return p.getEngine().store.readersLock;
    }
    // What the take mover needs.
    static std::mutex& moveLock (TolmarautosamplerAudioProcessor& p) { return p.getEngine().store.moveLock; }
    static std::mutex& messageThreadLock (TolmarautosamplerAudioProcessor& p)
    {
        return p.getEngine().messageSideLock;
    }
    static TakeStore& store (TolmarautosamplerAudioProcessor& p) { return p.getEngine().store; }

    // Every sample the audio thread has copied out of the capture ring so far, and the most it may copy in
    // one block.
    static juce::int64 copiedSamples (TolmarautosamplerAudioProcessor& p)
    {
        return p.getEngine().store.pending.getCopiedSamples();
    }
    static int copyBudgetPerBlock (TolmarautosamplerAudioProcessor& p)
    {
        return p.getEngine().copyPace.samplesPerBlock;
    }
};
