#pragma once

#include "CaptureRing.h"

#include <juce_audio_basics/juce_audio_basics.h>

// The last few milliseconds of input before a take, with each frame's level, written while no take
// records. The capture ring gets those frames too; this small ring is only read when a hit follows a take
// or a reset so closely that the capture ring does not hold a whole pre-roll of them since. Runs of frames
// the capture ring holds are only counted as they come, and copied in when this ring is read or must keep
// them (a take starts, a single frame is written after them): most of them are overwritten unread.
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
    void setSample (int channel, float value) noexcept
    {
        if (pending > 0)
            copyPending();
        audio.setSample (channel, writePos, value);
    }
    void commitFrame (float level, float energy = 0.0f, float differenceEnergy = 0.0f) noexcept
    {
        if (pending > 0)
            copyPending();
        levels[writePos] = level;
        energies[writePos] = energy;
        energies[length + writePos] = differenceEnergy;
        writePos = (writePos + 1) % length;
        framesSinceTake = std::min (framesSinceTake + 1, length);
        written = std::min (written + 1, length);
    }

    // The same as commitFrame() for each of `count` frames the capture ring holds from `from` on, their
    // samples included. They are copied from `ring` when needed, and then only the newest `length` of them,
    // since the others would be overwritten: `ring` must still hold them then (it does when nothing but
    // these frames and the next one is written to it until the next take starts).
    void commitRun (const CaptureRing& ring, juce::int64 from, int count) noexcept;

    // A take started: what is written from now on is the next take's pre-roll. The frames held stay, copied
    // in now, as the capture ring goes on without them.
    void takeStarted() noexcept
    {
        if (pending > 0)
            copyPending();
        framesSinceTake = 0;
    }

    // Silence throughout, written from the start, nothing since a take. It clears no samples: what was not
    // written since is read from a block of zeros (with many mics, clearing on every reset and copying the
    // zeros back cost as much again).
    void clear() noexcept { writePos = framesSinceTake = written = pending = 0; }

    // Its frames oldest first, from where the next would be written (older frames of an earlier pre-roll,
    // or silence after clear()): `visit (channels, levels, energies, differenceEnergies, count)` once for
    // each run, with one pointer per channel.
    template<typename Visit>
    void readOldestFirst (Visit&& visit) noexcept
    {
        if (pending > 0)
            copyPending();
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
    // Copies in the newest `pending` frames of the runs counted, which end just before `writePos`.
    void copyPending() noexcept;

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

    // The frames counted but not copied yet: the newest `pending` (at most `length`) up to `pendingEnd` in
    // `source`.
    const CaptureRing* source = nullptr;
    juce::int64 pendingEnd = 0;
    int pending = 0;
};
