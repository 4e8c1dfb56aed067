// Writes the takes shown in the grid as 24-bit WAV files.
#include "PluginProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
// Writes `audio` to `target` through a temporary file in the same folder, which replaces the target only
// once it is complete: a failed write leaves the earlier file as it was and nothing half-written behind.
bool writeWavReplacing (const juce::File& target, const juce::AudioBuffer<float>& audio, double sampleRate)
{
    juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);
    {
        auto stream = std::make_unique<juce::FileOutputStream> (temp.getFile(), 32768);
        if (!stream->openedOk())
            return false;

        auto* rawStream = stream.get();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
            stream.get(), sampleRate, (unsigned int)audio.getNumChannels(), 24, juce::StringPairArray(), 0));
        if (writer == nullptr)
            return false;
        stream.release(); // the writer owns it now

        if (!writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()) || !writer->flush())
            return false;
        rawStream->flush();
        if (rawStream->getStatus().failed())
            return false;
    }

    const auto expectedDataBytes = (juce::int64)audio.getNumChannels() * audio.getNumSamples() * 3;
    if (temp.getFile().getSize() < expectedDataBytes + 44)
        return false;

    return temp.getFile().replaceFileIn (target);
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
                                                 juce::String& message, juce::Array<ExportEntry>& entries)
{
    entries.clear();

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

    auto base = juce::File::createLegalFileName (baseName.trim());
    if (base.isEmpty())
        base = "autosample";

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
    return written == items.size();
}
