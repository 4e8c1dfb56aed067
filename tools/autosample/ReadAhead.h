#pragma once

#include "MicSession.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Reads a session on threads of its own, a few chunks of many blocks ahead of the caller, so that decoding
// the files and running the engine over what was decoded overlap. The caller takes the session's frames
// block by block, in order from the first; the blocks are the frames MicSession::read() gives, to the bit.
//
// Where reading at any position gives what reading in order gives, several readers, each on its own copy
// of the session, take the chunks in turn; otherwise one reader reads them all in order.
class ReadAhead
{
public:
    // Reads `count` frames at `position` into the first channels of the buffer; false on a read error.
    using Source = std::function<bool (juce::AudioBuffer<float>&, juce::int64 position, int count)>;

    // Starts reading at once. The session is the reader threads' until this is destroyed.
    ReadAhead (MicSession& session, juce::int64 totalFrames, int blockFrames);
    // One reader thread per source, every source reading the same frames.
    ReadAhead (std::vector<Source> sources, int numChannels, juce::int64 totalFrames, int blockFrames);
    ~ReadAhead();

    // Points `block` at the next `count` frames (at most a block, the last block of the session shorter),
    // valid until the next call. False on a read error, with `failedAt` the frame of the block whose read
    // failed.
    bool next (int count, juce::AudioBuffer<float>& block, juce::int64& failedAt);

    int getNumReaders() const noexcept { return (int)sources.size(); }
    int getChunkFrames() const noexcept { return chunkFrames; }

    // How many readers a session gets: more than one only where that reads the same frames.
    static int readersFor (const MicSession& session);

private:
    // A chunk for each reader to read while the caller takes another, and at least three, so that a lone
    // reader can be two chunks ahead.
    static constexpr size_t minChunks = 3;

    struct Chunk
    {
        juce::AudioBuffer<float> audio;
        juce::int64 start = 0;
        int frames = 0;
        juce::int64 failedAt = -1;   // the first block that could not be read, or -1
        juce::int64 readyIndex = -1; // the chunk it holds once read, or -1
    };

    void start();
    void readAll (int reader);
    void readChunk (Source& source, Chunk& chunk);

    std::vector<std::unique_ptr<MicSession>> copies;
    std::vector<Source> sources;
    const juce::int64 total;
    const int blockFrames, channels, chunkFrames;
    std::vector<Chunk> chunks;
    juce::HeapBlock<float*> pointers;
    juce::int64 current = 0;  // the chunk the caller takes blocks from
    juce::int64 released = 0; // the chunks the caller is done with
    int usedFrames = 0;
    bool started = false, stopping = false;
    std::mutex lock;
    // Each wakes only the thread that can go on: a reader when its next slot is free, the caller when a
    // chunk is ready; waking every thread at each hand-over costs the caller more than the hand-over.
    std::unique_ptr<std::condition_variable[]> slotFreed;
    std::condition_variable chunkReady;
    std::vector<std::thread> readers;
};
