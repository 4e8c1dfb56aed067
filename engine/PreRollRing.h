#pragma once

#include "CaptureRing.h"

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

    // One frame: its samples through setSample(), then its level and, where the capture ring keeps them,
    // its energy and the energy of its first differences (so that putting it back costs copies alone).
    void setSample (int channel, float value) noexcept { audio.setSample (channel, writePos, value); }
    void commitFrame (float level, float energy = 0.0f, float differenceEnergy = 0.0f) noexcept
    {
        levels[writePos] = level;
        energies[writePos] = energy;
        energies[length + writePos] = differenceEnergy;
        writePos = (writePos + 1) % length;
        framesSinceTake = std::min (framesSinceTake + 1, length);
        written = std::min (written + 1, length);
    }

    // The same as commitFrame() for each of `count` frames the capture ring holds from `from` on, their
    // samples included: only the newest `length` of them are copied, since the others would be overwritten.
    void commitRun (const CaptureRing& ring, juce::int64 from, int count) noexcept;

    // A take started: what is written from now on is the next take's pre-roll. The frames held stay.
    void takeStarted() noexcept { framesSinceTake = 0; }

    // Silence throughout, written from the start, nothing since a take. It clears no samples: what was not
    // written since is read from a block of zeros (with many mics, clearing on every reset and copying the
    // zeros back cost as much again).
    void clear() noexcept { writePos = framesSinceTake = written = 0; }

    // Its frames oldest first, from where the next would be written (older frames of an earlier pre-roll,
    // or silence after clear()): `visit (channels, levels, energies, differenceEnergies, count)` once for
    // each run, with one pointer per channel.
    template<typename Visit>
    void readOldestFirst (Visit&& visit) noexcept
    {
        if (const int silent = length - written; silent > 0)
        {
            for (int c = 0; c < audio.getNumChannels(); ++c)
                channels[c] = silence.get();
            visit (static_cast<const float* const*> (channels.get()), silence.get(), silence.get(),
                   silence.get(), silent);
        }
        const int oldest = (writePos + length - written) % length;
        const int toEnd = std::min (written, length - oldest);
        readRun (oldest, toEnd, visit);
        readRun (0, written - toEnd, visit);
    }

private:
    template<typename Visit>
    void readRun (int from, int count, Visit& visit) noexcept
    {
        if (count <= 0)
            return;
        for (int c = 0; c < audio.getNumChannels(); ++c)
            channels[c] = audio.getReadPointer (c, from);
        visit (static_cast<const float* const*> (channels.get()), levels.get() + from, energies.get() + from,
               energies.get() + length + from, count);
    }

    juce::AudioBuffer<float> audio;
    juce::HeapBlock<float> levels;
    juce::HeapBlock<float> energies;        // the frames' energies, then their differences' energies
    juce::HeapBlock<float> silence;         // a pre-roll of zeros
    juce::HeapBlock<const float*> channels; // one run's read pointers
    int length = 1, writePos = 0, framesSinceTake = 0;
    int written = 0; // frames written since the last clear
};
