#pragma once

#include "Take.h"

#include <memory>
#include <vector>

// Takes kept inside a plug-in's saved state, so that a host's project brings them back. Each take's audio
// is FLAC at 24 bits, which holds exactly what a SAVE writes (a take of more than 8 channels, FLAC's
// limit, as one stream per 8 channels, each after its size); its measured peak and RMS and its place in
// the arrival order travel with it, so that the grid is dealt the same after a reload.
//
// The block follows the state's settings: magic "VSRT", a version, the count, then per take its sequence,
// peak, RMS, sample rate, channels, frames, the FLAC data's size, its checksum and the data
// (little-endian). The fields before the data are outside the checksum: the data must be the streams
// that the channel count calls for, each of them with the channels, frames and rate the fields give. A
// block that is damaged anywhere is refused as a whole; the settings before it still load.
namespace TakeArchive
{
// One take's audio as FLAC at 24 bits, one stream or several (see above); empty if it cannot be encoded.
juce::MemoryBlock encodeAudio (const juce::AudioBuffer<float>& audio, double sampleRate);

// FNV-1a of the FLAC data, kept beside it: FLAC's own checks let a damaged frame through as silence.
juce::int64 checksum (const juce::MemoryBlock& data);

struct Entry
{
    Take take; // audio empty; the rest as measured
    int channels = 0, frames = 0;
    // Shared, so that gathering a state copies no audio.
    std::shared_ptr<const juce::MemoryBlock> flac;
    juce::int64 flacChecksum = 0;
};

// The entry of the take listed as `shown` (without audio) with this audio; its FLAC data is empty when
// it cannot be encoded.
Entry entryFor (const Take& shown, const juce::AudioBuffer<float>& audio);

// How many bytes writeBlock() writes for these.
size_t blockSize (const std::vector<Entry>& entries);

void writeBlock (juce::OutputStream& out, const std::vector<Entry>& entries);

// The takes of a block starting at `data`, decoded; nothing if the block is damaged, not there (a state
// of a version that kept no takes) or holds none.
std::vector<Take> readBlock (const void* data, size_t size);
} // namespace TakeArchive
