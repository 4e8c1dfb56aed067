#include "TakeArchive.h"
#include "KeptTake.h"
#include "StoredNames.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstring>

namespace TakeArchive
{
namespace
{
const auto& magic = StoredNames::TakeArchiveBlock::magic;
const char flacMarker[4] = {'f', 'L', 'a', 'C'};
constexpr int version = 1;
constexpr int bitsPerSample = 24;
constexpr int flacCompression = 5;

constexpr size_t headBytes = 12, entryHeadBytes = 40;

// The channels a take's data holds in its FLAC streams: FLAC carries at most 8 channels in one.
constexpr int channelsPerStream = 8;

// A SAVE writes a take of more than two channels with each sample the exact inverse of the readers' scaling
// by 2^23 (WavBytes.h), mono and stereo through JUCE's writer: the take's data is quantised the same way, so
// that a take restored from it saves the same file again.
bool writtenExactly (int channels)
{
    return channels > 2;
}

// Every stream starts with FLAC's marker. The decoder itself skips whatever comes before one, so without
// this the data of a take of more than 8 channels, whose header's count (outside the checksum) reads 8 or
// fewer, would decode its first stream alone behind that stream's size.
bool startsAStream (const void* data, size_t size)
{
    return size >= sizeof (flacMarker) && std::memcmp (data, flacMarker, sizeof (flacMarker)) == 0;
}

// Decodes one stream into `channelCount` channels of `take`, from `firstChannel` on.
bool decodeStream (const Entry& e, const void* data, size_t size, int firstChannel, int channelCount,
                   Take& take)
{
    if (!startsAStream (data, size))
        return false;
    juce::FlacAudioFormat flac;
    std::unique_ptr<juce::AudioFormatReader> reader (
        flac.createReaderFor (new juce::MemoryInputStream (data, size, false), true));
    if (reader == nullptr || (int)reader->numChannels != channelCount ||
        reader->lengthInSamples != e.frames || reader->sampleRate != e.take.sampleRate)
        return false;
    // Read as integers and each made the float in the middle of its 24-bit step, as a SAVE's conversion
    // (scaled to 32 bits, rounded, then cut to 24) sees it: JUCE's own float conversion, or the step's
    // lower edge, can come out one step below near full scale.
    std::vector<int> samples ((size_t)e.frames * (size_t)channelCount);
    std::vector<int*> channels ((size_t)channelCount);
    for (int c = 0; c < channelCount; ++c)
        channels[(size_t)c] = samples.data() + (size_t)c * (size_t)e.frames;
    if (!reader->read (channels.data(), channelCount, 0, e.frames, false))
        return false;
    for (int c = 0; c < channelCount; ++c)
        for (int i = 0; i < e.frames; ++i)
        {
            const int step = channels[(size_t)c][i] >> 8;
            take.audio.setSample (firstChannel + c, i,
                                  writtenExactly (e.channels)
                                      ? (float)(step / 8388608.0)
                                      : (float)((step * 256.0 + 128.0) / 2147483647.0));
        }
    return true;
}

// Up to 8 channels the data is one FLAC stream; above that, one stream per 8 channels in order (the last
// holding the rest), each after its size.
bool decode (const Entry& e, const juce::MemoryBlock& data, Take& take)
{
    take.audio.setSize (e.channels, e.frames);
    if (e.channels <= channelsPerStream)
        return decodeStream (e, data.getData(), data.getSize(), 0, e.channels, take);

    juce::MemoryInputStream in (data, false);
    for (int first = 0; first < e.channels; first += channelsPerStream)
    {
        const auto bytes = in.readInt();
        if (bytes <= 0 || bytes > in.getNumBytesRemaining())
            return false;
        const auto* stream = juce::addBytesToPointer (data.getData(), in.getPosition());
        if (!decodeStream (e, stream, (size_t)bytes, first, std::min (channelsPerStream, e.channels - first),
                           take))
            return false;
        in.skipNextBytes (bytes);
    }
    return in.isExhausted();
}

// Each sample rounded to its 24-bit step as the exact writer does, given to the FLAC writer as a 32-bit
// integer (which it cuts back to 24 bits).
bool writeExactly (juce::AudioFormatWriter& writer, const juce::AudioBuffer<float>& audio)
{
    const int frames = audio.getNumSamples();
    std::vector<int> samples ((size_t)frames * (size_t)audio.getNumChannels());
    std::vector<const int*> channels ((size_t)audio.getNumChannels() + 1, nullptr);
    for (int c = 0; c < audio.getNumChannels(); ++c)
    {
        auto* dest = samples.data() + (size_t)c * (size_t)frames;
        for (int i = 0; i < frames; ++i)
            dest[i] = (int)juce::jlimit (-8388608.0, 8388607.0,
                                         std::round ((double)audio.getSample (c, i) * 8388608.0)) *
                      256;
        channels[(size_t)c] = dest;
    }
    return writer.write (channels.data(), frames);
}

juce::MemoryBlock encodeStream (const juce::AudioBuffer<float>& audio, double sampleRate, bool exactly)
{
    juce::MemoryBlock data;
    {
        juce::FlacAudioFormat flac;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            flac.createWriterFor (new juce::MemoryOutputStream (data, false), sampleRate,
                                  (unsigned int)audio.getNumChannels(), bitsPerSample, {}, flacCompression));
        if (writer == nullptr)
            return {};
        if (!(exactly ? writeExactly (*writer, audio)
                      : writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples())))
            return {};
    } // the writer finishes the stream when it goes
    return data;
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
    const bool exactly = writtenExactly (audio.getNumChannels());
    if (audio.getNumChannels() <= channelsPerStream)
        return encodeStream (audio, sampleRate, exactly);

    juce::MemoryBlock data;
    juce::MemoryOutputStream out (data, false);
    for (int first = 0; first < audio.getNumChannels(); first += channelsPerStream)
    {
        const int count = std::min (channelsPerStream, audio.getNumChannels() - first);
        // A view of those channels: no audio copied.
        const juce::AudioBuffer<float> part (
            const_cast<float* const*> (audio.getArrayOfReadPointers() + first), count, audio.getNumSamples());
        const auto stream = encodeStream (part, sampleRate, exactly);
        if (stream.isEmpty())
            return {};
        out.writeInt ((int)stream.getSize());
        out.write (stream.getData(), stream.getSize());
    }
    out.flush();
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
            !KeptTake::plausibleShape (e.take.sampleRate, e.channels, e.frames,
                                       KeptTake::mostPluginChannels) ||
            flacBytes <= 0 || flacBytes > in.getNumBytesRemaining())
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
