#include "TakeArchive.h"
#include "KeptTake.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace TakeArchive
{
namespace
{
const char magic[4] = {'V', 'S', 'R', 'T'};
constexpr int version = 1;
constexpr int bitsPerSample = 24;
constexpr int flacCompression = 5;

constexpr size_t headBytes = 12, entryHeadBytes = 40;

bool decode (const Entry& e, const juce::MemoryBlock& data, Take& take)
{
    juce::FlacAudioFormat flac;
    std::unique_ptr<juce::AudioFormatReader> reader (
        flac.createReaderFor (new juce::MemoryInputStream (data, false), true));
    if (reader == nullptr || (int)reader->numChannels != e.channels || reader->lengthInSamples != e.frames ||
        reader->sampleRate != e.take.sampleRate)
        return false;
    // Read as integers and each made the float in the middle of its 24-bit step, as a SAVE's conversion
    // (scaled to 32 bits, rounded, then cut to 24) sees it: JUCE's own float conversion, or the step's
    // lower edge, can come out one step below near full scale.
    std::vector<int> samples ((size_t)e.frames * (size_t)e.channels);
    int* channels[2] = {samples.data(), samples.data() + (e.channels > 1 ? e.frames : 0)};
    if (!reader->read (channels, e.channels, 0, e.frames, false))
        return false;
    take.audio.setSize (e.channels, e.frames);
    for (int c = 0; c < e.channels; ++c)
        for (int i = 0; i < e.frames; ++i)
            take.audio.setSample (c, i, (float)(((channels[c][i] >> 8) * 256.0 + 128.0) / 2147483647.0));
    return true;
}
} // namespace

juce::int64 checksum (const juce::MemoryBlock& data)
{
    return KeptTake::checksum (data.getData(), data.getSize());
}

Entry entryFor (const Take& shown, const juce::AudioBuffer<float>& audio)
{
    Entry entry;
    entry.take.sequence = shown.sequence;
    entry.take.peak = shown.peak;
    entry.take.rms = shown.rms;
    entry.take.sampleRate = shown.sampleRate;
    entry.take.id = shown.id;
    entry.channels = audio.getNumChannels();
    entry.frames = audio.getNumSamples();
    auto flac = std::make_shared<juce::MemoryBlock> (encodeAudio (audio, shown.sampleRate));
    entry.flacChecksum = checksum (*flac);
    entry.flac = std::move (flac);
    return entry;
}

size_t blockSize (const std::vector<Entry>& entries)
{
    size_t bytes = headBytes;
    for (const auto& e : entries)
        bytes += entryHeadBytes + e.flac->getSize();
    return bytes;
}

juce::MemoryBlock encodeAudio (const juce::AudioBuffer<float>& audio, double sampleRate)
{
    juce::MemoryBlock data;
    {
        juce::FlacAudioFormat flac;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            flac.createWriterFor (new juce::MemoryOutputStream (data, false), sampleRate,
                                  (unsigned int)audio.getNumChannels(), bitsPerSample, {}, flacCompression));
        if (writer == nullptr || !writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
            return {};
    } // the writer finishes the stream when it goes
    return data;
}

void writeBlock (juce::OutputStream& out, const std::vector<Entry>& entries)
{
    out.write (magic, sizeof (magic));
    out.writeInt (version);
    out.writeInt ((int)entries.size());
    for (const auto& e : entries)
    {
        out.writeInt (e.take.sequence);
        out.writeFloat (e.take.peak);
        out.writeFloat (e.take.rms);
        out.writeDouble (e.take.sampleRate);
        out.writeInt (e.channels);
        out.writeInt (e.frames);
        out.writeInt ((int)e.flac->getSize());
        out.writeInt64 (e.flacChecksum);
        out.write (e.flac->getData(), e.flac->getSize());
    }
}

std::vector<Take> readBlock (const void* data, size_t size)
{
    juce::MemoryInputStream in (data, size, false);
    char head[4];
    if (in.read (head, 4) != 4 || std::memcmp (head, magic, 4) != 0 || in.readInt() != version)
        return {};
    const int count = in.readInt();
    if (count <= 0 || count > GridLimits::maxTakes)
        return {};

    std::vector<Take> takes;
    for (int i = 0; i < count; ++i)
    {
        Entry e;
        e.take.sequence = in.readInt();
        e.take.peak = in.readFloat();
        e.take.rms = in.readFloat();
        e.take.sampleRate = in.readDouble();
        e.channels = in.readInt();
        e.frames = in.readInt();
        const int flacBytes = in.readInt();
        const auto sum = in.readInt64();
        if (in.isExhausted() || !KeptTake::plausibleLevel (e.take.peak) ||
            !KeptTake::plausibleLevel (e.take.rms) ||
            !KeptTake::plausibleShape (e.take.sampleRate, e.channels, e.frames) || flacBytes <= 0 ||
            flacBytes > in.getNumBytesRemaining())
            return {};
        juce::MemoryBlock flac ((size_t)flacBytes);
        in.read (flac.getData(), flacBytes);
        if (checksum (flac) != sum)
            return {};

        takes.emplace_back();
        takes.back().sequence = e.take.sequence;
        takes.back().peak = e.take.peak;
        takes.back().rms = e.take.rms;
        takes.back().sampleRate = e.take.sampleRate;
        if (!decode (e, flac, takes.back()))
            return {};
    }
    return takes;
}
} // namespace TakeArchive
