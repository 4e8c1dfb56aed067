#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

// What the detector records, kept in one ring: the audio of every take (with its pre-roll), the level of
// every frame, and maxima of those levels over blocks of 16, 1024 and 65536 frames. Any question about a
// stretch of the recording (its peak, its first or last frame above a level) then costs a few hundred
// reads however long the stretch is, so the audio thread never has to walk a whole take.
//
// Positions count recorded frames since prepare(); a take is a range of positions, and the next take
// after a split simply starts inside the same range without copying anything. The ring holds at least
// two take lengths, so a finished take stays readable while the next one is being recorded and the
// finisher copies it out.
//
// A frame's level is the largest absolute sample over its level channels (all of them unless the caller
// chose some, such as a drum's close mics), exactly as the samples were stored.
// Block maxima are started afresh by the first frame written into a block, so nothing ever needs
// clearing when a take starts.
class CaptureRing
{
public:
    static constexpr int fineShift = 4;    // blocks of 16 frames
    static constexpr int coarseShift = 10; // blocks of 1024 frames
    static constexpr int broadShift = 16;  // blocks of 65536 frames
    static constexpr int maxChannels = 32;

    // Allocates for `numChannels` and at least `minimumFrames`; not for the audio thread. `levelMask` has a
    // bit per channel that counts towards the frame levels (bit 0: the first); 0, or none of the ring's
    // channels, means all of them.
    void prepare (int numChannels, int minimumFrames, juce::uint32 levelMask = 0);

    int getNumChannels() const noexcept { return numChannels; }
    // The channels the levels, the peaks and the loudness are measured on, in ascending order.
    int getNumLevelChannels() const noexcept { return numLevelChannels; }
    int getLevelChannel (int index) const noexcept { return levelChannels[(size_t)index]; }
    bool isLevelChannel (int channel) const noexcept { return ((levelMask >> channel) & 1) != 0; }
    juce::int64 getCapacity() const noexcept { return capacity; }
    juce::int64 getWritePosition() const noexcept { return writePosition; }

    // Appends one frame whose samples the caller has stored through sampleToWrite().
    float* sampleToWrite (int channel) noexcept { return channelData[channel] + (writePosition & mask); }
    void commitFrame (float level) noexcept
    {
        if (keepsFrameEnergies())
            sumEnergies (writePosition);
#if defined(__GNUC__) || defined(__clang__)
        // With many mics a hit after a reset puts a whole pre-roll into lines no frame has touched for a
        // while (a tenth of a period at 32 channels, 192 kHz, 32 frames): each channel's line 1024 frames
        // ahead is fetched once per line's worth of frames.
        if (numChannels > sumsPerChannelUpTo && (writePosition & 15) == 0)
            for (int c = 0; c < numChannels; ++c)
                __builtin_prefetch (channelData[c] + ((writePosition + 1024) & mask), 1);
#endif
        commitLevel (level);
    }

    // Appends one frame's level ahead of its samples, which storeSamples() writes once a run of such frames
    // is known: a run of frames that need nothing but recording is then copied channel by channel.
    void commitLevelAhead (float level) noexcept
    {
        commitLevel (level);
    }
    // The same for `count` frames: the levels copied, each block's maximum from those of the blocks below.
    void commitLevelsAhead (const float* frameLevels, int count) noexcept;

    // The samples of the frames from ring position `from` on (already appended by commitLevelAhead()), read
    // from `count` frames of `buffer` from `startSample` on, channels from `numInputs` up silent,
    // non-finite samples stored as silence; then their energies where the ring keeps them.
    void storeSamples (juce::int64 from, int count, const juce::AudioBuffer<float>& buffer, int numInputs,
                       int startSample) noexcept;

    // Appends `count` frames whose samples are in `channels` (one pointer per ring channel) and whose levels
    // are in `frameLevels`. Where the ring keeps frame energies they are `frameEnergies` and
    // `frameDifferenceEnergies`, as this ring gave them when the frames were first written.
    void append (const float* const* channels, const float* frameLevels, const float* frameEnergies,
                 const float* frameDifferenceEnergies, int count) noexcept
    {
        // Channel by channel, in at most two pieces at the ring's end: frame by frame, every frame would
        // write to as many places as there are channels (a pre-roll of 32 mics at 192 kHz cost 175 µs).
        const auto start = writePosition & mask;
        const int first = (int)std::min<juce::int64> (count, capacity - start);
        for (int c = 0; c < numChannels; ++c)
        {
            std::copy (channels[c], channels[c] + first, channelData[c] + start);
            std::copy (channels[c] + first, channels[c] + count, channelData[c]);
        }
        if (keepsFrameEnergies())
            for (int i = 0; i < count; ++i)
            {
                const auto index = (size_t)((writePosition + i) & energiesMask);
                energies[index] = frameEnergies[i];
                differenceEnergies[index] = frameDifferenceEnergies[i];
            }
        for (int i = 0; i < count; ++i)
            commitLevel (frameLevels[i]);
    }

    // Whether every frame from `position` up to the write position is still held, its energies included.
    bool stillHolds (juce::int64 position) const noexcept
    {
        const auto back = writePosition - position;
        return back >= 0 && back <= capacity && (!keepsFrameEnergies() || back <= energiesMask + 1);
    }

    float levelAt (juce::int64 position) const noexcept
    {
        return levels[(size_t)(position & mask)];
    }

    // Above two level channels the ring also keeps, per frame, the sum over them of each sample's square and
    // of the square of its difference from the frame before, so that a question about a stretch's energy
    // costs one read per frame whatever the number of mics. Up to two they are summed channel by channel
    // where asked, in the order they always were. They are kept for the last third of a second (at any
    // rate) only: the second-hit confirmation reads at most about 60 ms back.
    static constexpr int sumsPerChannelUpTo = 2;
    bool keepsFrameEnergies() const noexcept
    {
        return numLevelChannels > sumsPerChannelUpTo;
    }
    float energyAt (juce::int64 position) const noexcept
    {
        return energies[(size_t)(position & energiesMask)];
    }
    float differenceEnergyAt (juce::int64 position) const noexcept
    {
        return differenceEnergies[(size_t)(position & energiesMask)];
    }
    float sampleAt (int channel, juce::int64 position) const noexcept
    {
        return channelData[channel][position & mask];
    }

    // The largest level in [from, to); 0 for an empty range.
    float maxLevel (juce::int64 from, juce::int64 to) const noexcept;

    // The first (last) position in [from, to) whose level is at least `threshold`, or -1.
    juce::int64 firstAtLeast (juce::int64 from, juce::int64 to, float threshold) const noexcept;
    juce::int64 lastAtLeast (juce::int64 from, juce::int64 to, float threshold) const noexcept;

    // `visit (levels, done, n)` over the levels of `count` frames from `from` on, in at most two pieces at
    // the ring's end.
    template<typename Visit>
    void forEachLevelSpan (juce::int64 from, int count, Visit&& visit) const noexcept
    {
        int done = 0;
        while (done < count)
        {
            const int start = (int)((from + done) & mask);
            const int n = std::min (count - done, (int)capacity - start);
            visit (levels.get() + start, done, n);
            done += n;
        }
    }

    // Copies `count` frames of one channel from `from` on, in at most two pieces at the ring's end.
    template<typename Visit>
    void forEachSpan (int channel, juce::int64 from, int count, Visit&& visit) const noexcept
    {
        const float* data = channelData[channel];
        int done = 0;
        while (done < count)
        {
            const int start = (int)((from + done) & mask);
            const int n = std::min (count - done, (int)capacity - start);
            visit (data + start, done, n);
            done += n;
        }
    }

private:
    void commitLevel (float level) noexcept
    {
        // Each block's maximum starts afresh with the block's first frame.
        const auto p = writePosition;
        levels[(size_t)(p & mask)] = level;
        auto& f = fine[(size_t)((p >> fineShift) & fineMask)];
        f = (p & ((1 << fineShift) - 1)) == 0 ? level : std::max (f, level);
        auto& c = coarse[(size_t)((p >> coarseShift) & coarseMask)];
        c = (p & ((1 << coarseShift) - 1)) == 0 ? level : std::max (c, level);
        auto& b = broad[(size_t)((p >> broadShift) & broadMask)];
        b = (p & ((1 << broadShift) - 1)) == 0 ? level : std::max (b, level);
        writePosition = p + 1;
    }

    void sumEnergies (juce::int64 position) noexcept
    {
        const auto index = position & mask, previous = (position - 1) & mask;
        float squares = 0.0f, differences = 0.0f;
        for (int k = 0; k < numLevelChannels; ++k)
        {
            const float* data = channelData[levelChannels[(size_t)k]];
            const float v = data[index], d = v - data[previous];
            squares += v * v;
            differences += d * d;
        }
        energies[(size_t)(position & energiesMask)] = squares;
        differenceEnergies[(size_t)(position & energiesMask)] = differences;
    }

    float fineMax (juce::int64 block) const noexcept
    {
        return fine[(size_t)(block & fineMask)];
    }
    float coarseMax (juce::int64 block) const noexcept
    {
        return coarse[(size_t)(block & coarseMask)];
    }
    float broadMax (juce::int64 block) const noexcept
    {
        return broad[(size_t)(block & broadMask)];
    }

    juce::AudioBuffer<float> audio;
    juce::HeapBlock<float*> channelData;
    juce::HeapBlock<float> levels, fine, coarse, broad, energies, differenceEnergies;
    juce::int64 energiesMask = -1;
    juce::int64 capacity = 0, mask = 0, fineMask = 0, coarseMask = 0, broadMask = 0;
    juce::int64 writePosition = 0;
    int numChannels = 0, numLevelChannels = 0;
    juce::uint32 levelMask = 0;
    std::array<int, maxChannels> levelChannels{};
};
