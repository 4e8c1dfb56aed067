// Writes the takes shown in the grid as 24-bit WAV files, and mapping files for samplers beside them.
#include "BaseName.h"
#include "TakeExporter.h"
#include "ReplaceFile.h"
#include "SamplerMapping.h"
#include "WavBytes.h"

namespace
{
bool writeWavReplacing (const juce::File& target, const juce::AudioBuffer<float>& audio, double sampleRate)
{
    const auto bytes = makeWavBytes (audio, sampleRate, 24);
    return !bytes.isEmpty() && writeFileReplacing (target, bytes.getData(), bytes.getSize());
}

// Maps the takes this save wrote; the remaining layers share the velocity range. A save that wrote no take
// writes no mapping file, so the earlier ones stay as they were. Returns the names of mapping files that
// could not be written.
juce::StringArray writeMappings (const juce::File& folder, const juce::String& base,
                                 const juce::Array<TakeExporter::Entry>& entries, KitFormats::Options options,
                                 TakeExporter::Result& result)
{
    const auto files = TakeExporter::writtenTakes (entries);
    if (files.isEmpty())
        return {};

    auto instrument = SamplerMapping::wholeKeyboard ({});
    for (const auto& entry : entries)
        if (entry.written)
        {
            instrument.channels = std::max (instrument.channels, entry.channels);
            if (options.info.sampleRate <= 0.0)
                options.info.sampleRate = entry.sampleRate;
        }
    instrument.layers = SamplerMapping::buildLayers (files);
    const auto written = KitFormats::write (folder, base, {instrument}, options);
    result.mappingFiles.addArray (written.written);
    result.notes.addArray (written.notes);
    return written.failed;
}
} // namespace

juce::Array<SamplerMapping::SampleFile> TakeExporter::writtenTakes (const juce::Array<Entry>& entries)
{
    juce::Array<SamplerMapping::SampleFile> files;
    for (const auto& entry : entries)
        if (entry.written)
            files.add ({entry.row, entry.column, entry.file.getFileName(), entry.level});
    return files;
}

juce::String TakeExporter::takeFileName (const juce::String& legalBaseName, int row, int column)
{
    return legalBaseName + "_v" + juce::String (row + 1).paddedLeft ('0', 2) + "_rr" +
           juce::String (column + 1).paddedLeft ('0', 2) + ".wav";
}

TakeExporter::Result TakeExporter::save (TakeStore& store, const juce::File& folder,
                                         const juce::String& baseName, double fallbackSampleRate,
                                         const KitFormats::Options& mapping)
{
    Result result;
    const auto base = makeLegalBaseName (baseName);
    bool folderMade = false;
    int written = 0;

    // Shown take audio is never rewritten while the store lets us read it, so the files are written from
    // the store itself and the audio thread can go on committing takes.
    const int shown = store.forEachShownTake (
        [&] (int row, int column, const Take& take)
        {
            if (!folderMade && !(folderMade = folder.createDirectory()))
                return;
            const double rate = take.sampleRate > 0.0 ? take.sampleRate : fallbackSampleRate;
            Entry entry{row, column, folder.getChildFile (takeFileName (base, row, column))};
            entry.level = take.rms;
            entry.channels = take.audio.getNumChannels();
            entry.sampleRate = rate;
            entry.written = writeWavReplacing (entry.file, take.audio, rate);
            if (entry.written)
                ++written;
            result.entries.add (entry);
        });

    if (shown == 0)
    {
        result.message = "No samples to save";
        return result;
    }
    if (!folderMade)
    {
        result.message = "Cannot create output folder";
        return result;
    }

    result.message = "Saved " + juce::String (written) + " / " + juce::String (shown) + " WAV files";

    // After the takes, so that a mapping file never names a file that is not there yet.
    const auto failedMappings = writeMappings (folder, base, result.entries, mapping, result);
    if (!failedMappings.isEmpty())
        result.message << "; cannot write " << failedMappings.joinIntoString (", ");

    result.ok = written == shown && failedMappings.isEmpty();
    return result;
}
