#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The last few milliseconds of input before a take, with each frame's level, written while no take
// records. The capture ring gets those frames too; this small ring is only read when a hit follows a take
// or a reset so closely that the capture ring does not hold a whole pre-roll of them since.
//
// It counts the frames written since the last take started (or since it was cleared), up to its length:
// when that count reaches the pre-roll, the take can simply start that far back in the capture ring.
class PreRollRing
{
public:
    // Not for the audio thread.
    void prepare (int numChannels, int lengthInFrames);

    int getLength() const noexcept { return length; }
    int getFramesSinceTake() const noexcept { return framesSinceTake; }

    // One frame: its samples through setSample(), then its level.
    void setSample (int channel, float value) noexcept { audio.setSample (channel, writePos, value); }
    void commitFrame (float level) noexcept
    {
        levels[writePos] = level;
        writePos = (writePos + 1) % length;
        framesSinceTake = std::min (framesSinceTake + 1, length);
    }

    // A take started: what is written from now on is the next take's pre-roll. The frames held stay.
    void takeStarted() noexcept { framesSinceTake = 0; }

    // Silence throughout, written from the start, nothing since a take. (Nothing to clean before prepare.)
    void clear() noexcept;

    // Its frames oldest first, from where the next would be written (older frames of an earlier pre-roll,
    // or silence after clear()): `visit (channels, levels, count)` once for each of the two runs on either
    // side of the write position, with one pointer per channel.
    template<typename Visit>
    void readOldestFirst (Visit&& visit) noexcept
    {
        readRun (writePos, length - writePos, visit);
        readRun (0, writePos, visit);
    }

private:
    template<typename Visit>
    void readRun (int from, int count, Visit& visit) noexcept
    {
        for (int c = 0; c < audio.getNumChannels(); ++c)
            channels[c] = audio.getReadPointer (c, from);
        visit (static_cast<const float* const*> (channels.get()), levels.get() + from, count);
    }

    juce::AudioBuffer<float> audio;
    juce::HeapBlock<float> levels;
    juce::HeapBlock<const float*> channels; // one run's read pointers
    int length = 1, writePos = 0, framesSinceTake = 0;
};
