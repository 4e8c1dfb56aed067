// Writes the takes shown in the grid as 24-bit WAV files, and mapping files for samplers beside them.
#include "BaseName.h"
#include "PluginProcessor.h"
#include "ReplaceFile.h"
#include "SamplerMapping.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
// The whole file is made in memory first (a take is at most a few MB) so that one writer puts it on disk.
bool writeWavReplacing (const juce::File& target, const juce::AudioBuffer<float>& audio, double sampleRate)
{
    juce::MemoryBlock bytes;
    {
        auto stream = std::make_unique<juce::MemoryOutputStream> (bytes, false);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
            stream.get(), sampleRate, (unsigned int)audio.getNumChannels(), 24, juce::StringPairArray(), 0));
        if (writer == nullptr)
            return false;
        stream.release(); // the writer owns it now

        if (!writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
            return false;
    } // the writer completes the header when it goes

    const auto expectedDataBytes = (juce::int64)audio.getNumChannels() * audio.getNumSamples() * 3;
    if ((juce::int64)bytes.getSize() < expectedDataBytes + 44)
        return false;

    return writeFileReplacing (target, bytes.getData(), bytes.getSize());
}

// Maps the takes this save wrote. A take whose file failed is left out rather than pointing at an older
// file of that name (which would mix takes of different sessions) or at none; the remaining layers share
// the velocity range. A save that wrote no take writes no mapping file, so the earlier ones stay as they
// were. Returns the names of mapping files that could not be written.
juce::StringArray writeMappings (const juce::File& folder, const juce::String& base,
                                 const juce::Array<TolmarautosamplerAudioProcessor::ExportEntry>& entries,
                                 juce::Array<juce::File>& written)
{
    juce::Array<SamplerMapping::SampleFile> files;
    for (const auto& entry : entries)
        if (entry.written)
            files.add ({entry.row, entry.column, entry.file.getFileName()});
    if (files.isEmpty())
        return {};

    return SamplerMapping::writeMappingFiles (
        folder, base, {SamplerMapping::wholeKeyboard (SamplerMapping::buildLayers (files))}, written);
}
} // namespace

juce::String TolmarautosamplerAudioProcessor::takeFileName (const juce::String& legalBaseName, int row,
                                                            int column)
{
    return legalBaseName + "_v" + juce::String (row + 1).paddedLeft ('0', 2) + "_rr" +
           juce::String (column + 1).paddedLeft ('0', 2) + ".wav";
}

bool TolmarautosamplerAudioProcessor::saveTakes (const juce::File& folder, const juce::String& baseName,
                                                 juce::String& message)
{
    juce::Array<ExportEntry> entries;
    return saveTakes (folder, baseName, message, entries);
}

bool TolmarautosamplerAudioProcessor::saveTakes (const juce::File& folder, const juce::String& baseName,
                                                 juce::String& message, juce::Array<ExportEntry>& entries,
                                                 juce::Array<juce::File>* writtenMappings)
{
    entries.clear();
    if (writtenMappings != nullptr)
        writtenMappings->clear();

    // Shown take audio is never rewritten while the message-side lock is held (see the header), so the
    // files are written from the store itself and the audio thread can go on committing takes.
    const std::lock_guard<std::mutex> messageSide (messageThreadLock);

    struct Item
    {
        int row, column, index;
    };
    juce::Array<Item> items;
    {
        const juce::SpinLock::ScopedLockType sl (takesLock);
        const int numRows = rows.load(), numColumns = columns.load();
        for (int row = 0; row < numRows; ++row)
            for (int column = 0; column < numColumns; ++column)
            {
                const int index = slotTake[slotIndex (row, column)];
                if (index >= 0 && index < takeCount.load())
                    items.add ({row, column, index});
            }
    }

    if (items.isEmpty())
    {
        message = "No samples to save";
        return false;
    }

    if (!folder.createDirectory())
    {
        message = "Cannot create output folder";
        return false;
    }

    const auto base = makeLegalBaseName (baseName);

    int written = 0;
    for (const auto& item : items)
    {
        const auto& take = takes[(size_t)item.index];
        const double rate = take.sampleRate > 0.0 ? take.sampleRate : currentSampleRate.load();
        ExportEntry entry{item.row, item.column,
                          folder.getChildFile (takeFileName (base, item.row, item.column))};
        entry.written = writeWavReplacing (entry.file, take.audio, rate);
        if (entry.written)
            ++written;
        entries.add (entry);
    }

    message = "Saved " + juce::String (written) + " / " + juce::String (items.size()) + " WAV files";

    // After the takes, so that a mapping file never names a file that is not there yet.
    juce::Array<juce::File> mappings;
    const auto failedMappings = writeMappings (folder, base, entries, mappings);
    if (writtenMappings != nullptr)
        *writtenMappings = mappings;
    if (!failedMappings.isEmpty())
        message << "; cannot write " << failedMappings.joinIntoString (", ");

    return written == items.size() && failedMappings.isEmpty();
}
