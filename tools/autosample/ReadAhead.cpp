#include "ReadAhead.h"

namespace
{
// Chunks of about 1 MB of samples (at least 16384 frames), a whole number of blocks: few enough for
// the hand-overs between the threads to cost nothing worth measuring.
int chunkFramesFor (int channels, int blockFrames)
{
    const int wanted = std::max (16384, (1 << 18) / std::max (1, channels));
    return blockFrames * std::max (1, wanted / blockFrames);
}
} // namespace

ReadAhead::ReadAhead (MicSession& sessionToRead, juce::int64 totalFrames, int frames)
    : session (sessionToRead)
    , total (totalFrames)
    , blockFrames (std::max (1, frames))
    , chunkFrames (chunkFramesFor (session.getNumChannels(), blockFrames))
    , channels (session.getNumChannels())
{
    for (auto& chunk : chunks)
        chunk.audio.setSize (channels, chunkFrames);
    pointers.allocate ((size_t)channels, true);
    reader = std::thread ([this] { readAll(); });
}

ReadAhead::~ReadAhead()
{
    {
        const std::lock_guard<std::mutex> hold (lock);
        stopping = true;
    }
    changed.notify_all();
    reader.join();
}

void ReadAhead::readAll()
{
    for (juce::int64 start = 0, index = 0; start < total; start += chunkFrames, ++index)
    {
        auto& chunk = chunks[index % numChunks];
        {
            std::unique_lock<std::mutex> hold (lock);
            changed.wait (hold, [&] { return stopping || !chunk.ready; });
            if (stopping)
                return;
        }
        chunk.start = start;
        chunk.frames = (int)std::min<juce::int64> (chunkFrames, total - start);
        readChunk (chunk);
        {
            const std::lock_guard<std::mutex> hold (lock);
            chunk.ready = true;
        }
        changed.notify_all();
        if (chunk.failedAt >= 0)
            return;
    }
}

void ReadAhead::readChunk (Chunk& chunk)
{
    chunk.failedAt = -1;
    chunk.audio.setSize (channels, chunk.frames, false, false, true);
    if (session.read (chunk.audio, chunk.start, chunk.frames))
        return;

    // Block by block again, to say which block failed, as reading block by block would have.
    for (int done = 0; done < chunk.frames; done += blockFrames)
    {
        const int n = std::min (blockFrames, chunk.frames - done);
        juce::AudioBuffer<float> block (chunk.audio.getArrayOfWritePointers(), channels, done, n);
        if (!session.read (block, chunk.start + done, n))
        {
            chunk.failedAt = chunk.start + done;
            return;
        }
    }
    chunk.failedAt = chunk.start;
}

bool ReadAhead::next (int count, juce::AudioBuffer<float>& block, juce::int64& failedAt)
{
    if (started && usedFrames >= chunks[current].frames)
    {
        {
            const std::lock_guard<std::mutex> hold (lock);
            chunks[current].ready = false;
        }
        changed.notify_all();
        current = (current + 1) % numChunks;
        usedFrames = 0;
    }
    started = true;

    auto& chunk = chunks[current];
    {
        std::unique_lock<std::mutex> hold (lock);
        changed.wait (hold, [&] { return chunk.ready; });
    }
    const auto position = chunk.start + usedFrames;
    if (chunk.failedAt >= 0 && position >= chunk.failedAt)
    {
        failedAt = chunk.failedAt;
        return false;
    }
    jassert (count <= chunk.frames - usedFrames);
    for (int c = 0; c < channels; ++c)
        pointers[c] = chunk.audio.getWritePointer (c, usedFrames);
    block.setDataToReferTo (pointers.get(), channels, count);
    usedFrames += count;
    return true;
}
