#include "AutosampleInput.h"

#include "AiffInputCheck.h"
#include "CompressedInputCheck.h"
#include "KeptTake.h"
#include "WavInputCheck.h"

namespace
{
// JUCE's WAV and AIFF readers take the frame count from the header and read silence past the end of a
// cut-off file, so a truncated file has to be caught by comparing the promised audio with the file size.
// The smallest possible header of each format is added to the audio it promises.
juce::int64 smallestPlausibleSize (const juce::AudioFormatReader& reader)
{
    const juce::int64 bytesPerFrame = (juce::int64)reader.numChannels * (((int)reader.bitsPerSample + 7) / 8);
    const juce::int64 audioBytes = reader.lengthInSamples * bytesPerFrame;
    const auto format = reader.getFormatName();

    if (format == juce::WavAudioFormat().getFormatName())
        return audioBytes + 44; // RIFF, fmt and data chunk headers
    if (format == juce::AiffAudioFormat().getFormatName())
        return audioBytes + 54; // FORM, COMM and SSND chunk headers
    return 0;                   // compressed formats: the decoder finds the end
}

bool isUncompressedSampleSizeReadable (const juce::AudioFormatReader& reader)
{
    const auto format = reader.getFormatName();
    if (format != juce::WavAudioFormat().getFormatName() && format != juce::AiffAudioFormat().getFormatName())
        return true;
    if (reader.usesFloatingPointData)
        return reader.bitsPerSample == 32;
    return reader.bitsPerSample == 8 || reader.bitsPerSample == 16 || reader.bitsPerSample == 24 ||
           reader.bitsPerSample == 32;
}

juce::String compressedInputDamage (const juce::File& file, const juce::AudioFormatReader& reader)
{
    const auto format = reader.getFormatName();
    const bool flac = format == juce::FlacAudioFormat().getFormatName();
    if (!flac && format != juce::OggVorbisAudioFormat().getFormatName())
        return {};

    juce::FileInputStream in (file);
    if (in.failedToOpen())
        return "cannot open the file: " + in.getStatus().getErrorMessage();
    return flac ? checkFlacIsComplete (in) : checkOggIsComplete (in);
}
} // namespace

std::unique_ptr<juce::AudioFormatReader> openAutosampleInput (const juce::File& file, juce::String& reason)
{
    if (file.isDirectory())
    {
        reason = "is a folder, not an audio file";
        return nullptr;
    }
    if (!file.existsAsFile())
    {
        reason = "no such file";
        return nullptr;
    }
    if (file.getSize() == 0)
    {
        reason = "the file is empty";
        return nullptr;
    }

    {
        juce::FileInputStream probe (file);
        if (probe.failedToOpen())
        {
            reason = "cannot open the file: " + probe.getStatus().getErrorMessage();
            return nullptr;
        }
        for (auto* check : {checkAiffChunkCounts, checkWavSpeakerMask})
        {
            probe.setPosition (0);
            if (const auto damage = check (probe); damage.isNotEmpty())
            {
                reason = damage;
                return nullptr;
            }
        }
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
    {
        reason = "not a readable audio file (expected WAV, AIFF, FLAC or Ogg Vorbis)";
        return nullptr;
    }

    if (reader->numChannels < 1 || reader->numChannels > 32)
    {
        reason = "has " + juce::String ((int)reader->numChannels) + " channels; at most 32 can be sampled";
        return nullptr;
    }
    // The engine's range of sample rates, the one every kept take is checked against.
    if (!(reader->sampleRate >= KeptTake::lowestRate && reader->sampleRate <= KeptTake::highestRate))
    {
        reason = "has an unusable sample rate (" + juce::String (reader->sampleRate) + " Hz)";
        return nullptr;
    }
    // Before the length: a cut-off Ogg file can leave the decoder without a length at all.
    if (const auto damage = compressedInputDamage (file, *reader); damage.isNotEmpty())
    {
        reason = damage;
        return nullptr;
    }

    if (reader->lengthInSamples <= 0)
    {
        reason = "contains no audio";
        return nullptr;
    }

    // JUCE's WAV and AIFF readers take any sample size from the header; one they cannot convert reads
    // as noise, and one wider than their buffer makes them loop for ever.
    if (!isUncompressedSampleSizeReadable (*reader))
    {
        reason = "has an unsupported sample format (" + juce::String ((int)reader->bitsPerSample) + " bits)";
        return nullptr;
    }

    const auto expectedSize = smallestPlausibleSize (*reader);
    if (file.getSize() < expectedSize)
    {
        reason = "is truncated: its header promises " + juce::String (reader->lengthInSamples) +
                 " frames, but the file is too short to hold them";
        return nullptr;
    }

    return reader;
}
