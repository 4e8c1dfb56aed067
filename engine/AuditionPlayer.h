#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <mutex>

// Plays one take at a time into the output, mixed at a fixed gain: each channel of the take on the output
// channel it was recorded on, a mono take on every one.
//
// The message thread hands a private copy of the take to the audio thread through a single-slot mailbox;
// the audio thread picks it up at the next block boundary and pushes the clip it replaces onto a queue of
// retired clips, which the message thread frees. The audio thread never allocates or frees.
class AuditionPlayer
{
public:
    static constexpr float gain = 0.85f;

    AuditionPlayer() = default;
    ~AuditionPlayer();

    // Message side.
    void play (const juce::AudioBuffer<float>& take); // copies it
    void stop();                                      // an empty clip stops playback at the next block
    void reclaimRetiredClips();

    // Audio thread: adds the playing clip to the first `numOutputs` channels of `buffer`.
    void mixInto (juce::AudioBuffer<float>& buffer, int numOutputs, int numSamples) noexcept;

    bool isPlaying() const noexcept { return playing.load(); }

private:
    struct Clip
    {
        juce::AudioBuffer<float> audio;
    };

    void post (Clip* clip);

    std::atomic<Clip*> incomingClip{nullptr};
    Clip* playbackClip = nullptr; // audio thread only
    int playbackPosition = -1;
    std::atomic<bool> playing{false};

    static constexpr int retiredCapacity = 64;
    juce::AbstractFifo retiredFifo{retiredCapacity};
    std::array<Clip*, retiredCapacity> retiredClips{};
    std::mutex reclaimLock;

    JUCE_DECLARE_NON_COPYABLE (AuditionPlayer)
};
