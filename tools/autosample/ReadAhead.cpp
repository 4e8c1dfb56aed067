#include "ReadAhead.h"

#include <algorithm>

namespace
{
// Two readers already read a 16-channel session faster than the engine runs through it; more would only
// hold more chunks.
constexpr int maxReaders = 2;

// Chunks of about 1 MB of samples (at least 16384 frames), a whole number of blocks: few enough for
// the hand-overs between the threads to cost nothing worth measuring.
int chunkFramesFor (int channels, int blockFrames)
{
    const int wanted = std::max (16384, (1 << 18) / std::max (1, channels));
    return blockFrames * std::max (1, wanted / blockFrames);
}
} // namespace

int ReadAhead::readersFor (const MicSession& session)
{
    if (!session.readsAlikeAtAnyPosition())
        return 1;
    const int cores = (int)std::thread::hardware_concurrency();
    return std::clamp (cores - 1, 1, maxReaders);
}

ReadAhead::ReadAhead (MicSession& session, juce::int64 totalFrames, int frames)
    : total (totalFrames)
    , blockFrames (std::max (1, frames))
    , channels (session.getNumChannels())
    , chunkFrames (chunkFramesFor (channels, blockFrames))
{
    auto sourceOf = [] (MicSession& s) -> Source
    {
        return [&s] (juce::AudioBuffer<float>& buffer, juce::int64 position, int count)
        { return s.read (buffer, position, count); };
    };

    sources.push_back (sourceOf (session));
    // A copy that cannot be opened only means one reader fewer.
    for (int i = 1; i < readersFor (session); ++i)
    {
        auto copy = std::make_unique<MicSession>();
        if (!copy->openCopyOf (session))
            break;
        sources.push_back (sourceOf (*copy));
        copies.push_back (std::move (copy));
    }
    start();
}

ReadAhead::ReadAhead (std::vector<Source> sourcesToRead, int numChannels, juce::int64 totalFrames, int frames)
    : sources (std::move (sourcesToRead))
    , total (totalFrames)
    , blockFrames (std::max (1, frames))
    , channels (numChannels)
    , chunkFrames (chunkFramesFor (channels, blockFrames))
{
    jassert (!sources.empty());
    start();
}

void ReadAhead::start()
{
    chunks.resize (std::max<size_t> (minChunks, sources.size() + 1));
    for (auto& chunk : chunks)
        chunk.audio.setSize (channels, chunkFrames);
    pointers.allocate ((size_t)channels, true);
    slotFreed = std::make_unique<std::condition_variable[]> (sources.size());
    for (int r = 0; r < (int)sources.size(); ++r)
        readers.emplace_back ([this, r] { readAll (r); });
}

ReadAhead::~ReadAhead()
{
    {
        const std::lock_guard<std::mutex> hold (lock);
        stopping = true;
    }
    for (size_t r = 0; r < sources.size(); ++r)
        slotFreed[r].notify_one();
    for (auto& reader : readers)
        reader.join();
}

void ReadAhead::readAll (int reader)
{
    const auto numReaders = (juce::int64)sources.size();
    const auto numChunks = (juce::int64)chunks.size();
    // Reader r reads chunks r, r + n, r + 2n ... of n readers, each into slot index % numChunks once the
    // caller is done with the chunk that slot held before.
    for (juce::int64 index = reader; index * chunkFrames < total; index += numReaders)
    {
        auto& chunk = chunks[(size_t)(index % numChunks)];
        {
            std::unique_lock<std::mutex> hold (lock);
            slotFreed[(size_t)reader].wait (hold, [&] { return stopping || index < released + numChunks; });
            if (stopping)
                return;
        }
        chunk.start = index * chunkFrames;
        chunk.frames = (int)std::min<juce::int64> (chunkFrames, total - chunk.start);
        readChunk (sources[(size_t)reader], chunk);
        // Read before the hand-over: once the caller is done with the chunk, another reader may fill its
        // slot.
        const bool failed = chunk.failedAt >= 0;
        {
            const std::lock_guard<std::mutex> hold (lock);
            chunk.readyIndex = index;
        }
        chunkReady.notify_one();
        if (failed)
            return;
    }
}

void ReadAhead::readChunk (Source& source, Chunk& chunk)
{
    chunk.failedAt = -1;
    chunk.audio.setSize (channels, chunk.frames, false, false, true);
    if (source (chunk.audio, chunk.start, chunk.frames))
        return;

    // Block by block again, to say which block failed, as reading block by block would have.
    for (int done = 0; done < chunk.frames; done += blockFrames)
    {
        const int n = std::min (blockFrames, chunk.frames - done);
        juce::AudioBuffer<float> block (chunk.audio.getArrayOfWritePointers(), channels, done, n);
        if (!source (block, chunk.start + done, n))
        {
            chunk.failedAt = chunk.start + done;
            return;
        }
    }
    chunk.failedAt = chunk.start;
}

bool ReadAhead::next (int count, juce::AudioBuffer<float>& block, juce::int64& failedAt)
{
    const auto numChunks = (juce::int64)chunks.size();
    if (!started || usedFrames >= chunks[(size_t)(current % numChunks)].frames)
    {
        if (started)
        {
            {
                const std::lock_guard<std::mutex> hold (lock);
                released = current + 1;
            }
            // The slot now free holds chunk current + numChunks next, which is that chunk's reader's.
            slotFreed[(size_t)((current + numChunks) % (juce::int64)sources.size())].notify_one();
            ++current;
            usedFrames = 0;
        }
        started = true;
        // A chunk once ready stays as it is until it is released: one wait per chunk, not per block.
        std::unique_lock<std::mutex> hold (lock);
        const auto& chunk = chunks[(size_t)(current % numChunks)];
        chunkReady.wait (hold, [&] { return chunk.readyIndex == current; });
    }

    auto& chunk = chunks[(size_t)(current % numChunks)];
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
