// Writes the takes shown in the grid as 24-bit WAV files, and mapping files for samplers beside them.
#include "BaseName.h"
#include "TakeExporter.h"
#include "ReplaceFile.h"
#include "SamplerMapping.h"
#include "WavBytes.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
bool writeWavReplacing (const juce::File& target, const juce::AudioBuffer<float>& audio, double sampleRate,
                        bool exact = false)
{
    const auto bytes =
        exact ? makeExactWavBytes (audio, sampleRate, 24) : makeWavBytes (audio, sampleRate, 24);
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
            for (auto file : TakeExporter::mappedFiles (entry))
            {
                file.level = entry.level;
                files.add (file);
            }
    return files;
}

namespace
{
bool writeTake (TakeExporter::Entry& entry, const juce::File& folder, const juce::String& base,
                const Take& take, double rate, const juce::Array<TakeExporter::ChannelGroup>& splitByMic)
{
    for (int c = 0; c < take.audio.getNumChannels(); ++c)
        entry.channelPeaks.add (take.audio.getMagnitude (c, 0, take.audio.getNumSamples()));
    if (splitByMic.isEmpty())
        return writeWavReplacing (entry.file, take.audio, rate);

    bool all = true;
    for (const auto& group : splitByMic)
    {
        const auto file =
            folder.getChildFile (TakeExporter::takeFileName (base, entry.layer, entry.variant, group.name));
        entry.micFiles.add (file);
        const juce::AudioBuffer<float> channels (
            const_cast<float* const*> (take.audio.getArrayOfReadPointers() + group.firstChannel),
            group.numChannels, take.audio.getNumSamples());
        // Each mic's file holds the same samples as the take's file of all mics would.
        all = writeWavReplacing (file, channels, rate, true) && all;
    }
    entry.file = entry.micFiles.getFirst();
    return all;
}

// Calls `fn (i)` for every i below `count` on up to `threads` threads (this one among them), and returns
// once all are done. An exception from any call is thrown again here, after the others have finished.
template<typename Fn>
void forEachInParallel (size_t count, int threads, Fn&& fn)
{
    const auto helpers = (size_t)std::clamp (threads, 1, (int)std::max<size_t> (count, 1)) - 1;
    if (helpers == 0)
    {
        for (size_t i = 0; i < count; ++i)
            fn (i);
        return;
    }

    std::atomic<size_t> next{0};
    std::mutex failureLock;
    std::exception_ptr failure;
    auto work = [&]
    {
        try
        {
            for (size_t i; (i = next.fetch_add (1)) < count;)
                fn (i);
        }
        catch (...)
        {
            const std::lock_guard<std::mutex> lock (failureLock);
            if (failure == nullptr)
                failure = std::current_exception();
            next = count; // the others stop after their current call
        }
    };
    std::vector<std::thread> pool;
    for (size_t t = 0; t < helpers; ++t)
        pool.emplace_back (work);
    work();
    for (auto& thread : pool)
        thread.join();
    if (failure != nullptr)
        std::rethrow_exception (failure);
}
} // namespace

juce::Array<SamplerMapping::SampleFile> TakeExporter::mappedFiles (const Entry& entry)
{
    // Each mic's layers on its own output, the takes of a layer in the same round-robin order, so that a
    // note sounds every mic of one take.
    auto fileOf = [&entry] (const juce::File& file, int output)
    {
        SamplerMapping::SampleFile f;
        f.layer = entry.layer;
        f.variant = entry.variant;
        f.fileName = file.getFileName();
        f.output = output;
        return f;
    };
    if (entry.micFiles.isEmpty())
        return {fileOf (entry.file, -1)};
    juce::Array<SamplerMapping::SampleFile> files;
    for (int mic = 0; mic < entry.micFiles.size(); ++mic)
        files.add (fileOf (entry.micFiles[mic], mic));
    return files;
}

juce::String TakeExporter::takeFileName (const juce::String& legalBaseName, int layer, int variant)
{
    return legalBaseName + "_v" + juce::String (layer + 1).paddedLeft ('0', 2) + "_rr" +
           juce::String (variant + 1).paddedLeft ('0', 2) + ".wav";
}

juce::String TakeExporter::takeFileName (const juce::String& legalBaseName, int layer, int variant,
                                         const juce::String& mic)
{
    return takeFileName (legalBaseName, layer, variant).dropLastCharacters (4) + "_" + mic + ".wav";
}

TakeExporter::Result TakeExporter::save (TakeStore& store, const juce::File& folder,
                                         const juce::String& baseName, double fallbackSampleRate,
                                         const KitFormats::Options& mapping,
                                         const juce::Array<ChannelGroup>& splitByMic, int writers)
{
    Result result;
    const auto base = makeLegalBaseName (baseName);
    bool folderMade = false;
    int written = 0;

    // Shown take audio is never rewritten while the store lets us read it, so the files are written from
    // the store itself and the audio thread can go on committing takes.
    const int shown = store.withShownTakes (
        [&] (const std::vector<TakeStore::ShownTake>& takes)
        {
            if (takes.empty() || !(folderMade = folder.createDirectory()))
                return;
            std::vector<Entry> entries (takes.size());
            for (size_t i = 0; i < takes.size(); ++i)
            {
                auto& entry = entries[i];
                const auto& take = *takes[i].take;
                entry.layer = takes[i].layer;
                entry.variant = takes[i].variant;
                entry.file = folder.getChildFile (takeFileName (base, entry.layer, entry.variant));
                entry.level = take.rms;
                entry.channels = take.audio.getNumChannels();
                entry.sampleRate = take.sampleRate > 0.0 ? take.sampleRate : fallbackSampleRate;
            }
            // Every take has files of its own, so they can be written in any order.
            forEachInParallel (takes.size(), writers,
                               [&] (size_t i)
                               {
                                   auto& entry = entries[i];
                                   entry.written = writeTake (entry, folder, base, *takes[i].take,
                                                              entry.sampleRate, splitByMic);
                               });
            for (const auto& entry : entries)
            {
                written += entry.written ? 1 : 0;
                result.entries.add (entry);
            }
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
