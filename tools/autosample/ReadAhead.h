#pragma once

#include "MicSession.h"

#include <condition_variable>
#include <mutex>
#include <thread>

// Reads a session on a thread of its own, a few chunks of many blocks ahead of the caller, so that decoding
// the files and running the engine over what was decoded overlap. The caller takes the session's frames
// block by block, in order from the first; the blocks are the frames MicSession::read() gives, to the bit.
class ReadAhead
{
public:
    // Starts reading at once. The session is the reader thread's until this is destroyed.
    ReadAhead (MicSession& session, juce::int64 totalFrames, int blockFrames);
    ~ReadAhead();

    // Points `block` at the next `count` frames (at most a block, the last block of the session shorter),
    // valid until the next call. False on a read error, with `failedAt` the frame of the block whose read
    // failed.
    bool next (int count, juce::AudioBuffer<float>& block, juce::int64& failedAt);

private:
    static constexpr int numChunks = 3;

    struct Chunk
    {
        juce::AudioBuffer<float> audio;
        juce::int64 start = 0;
        int frames = 0;
        juce::int64 failedAt = -1; // the first block that could not be read, or -1
        bool ready = false;
    };

    void readAll();
    void readChunk (Chunk& chunk);

    MicSession& session;
    const juce::int64 total;
    const int blockFrames, chunkFrames, channels;
    Chunk chunks[numChunks];
    juce::HeapBlock<float*> pointers;
    int current = 0, usedFrames = 0;
    bool started = false, stopping = false;
    std::mutex lock;
    std::condition_variable changed;
    std::thread reader;
};
