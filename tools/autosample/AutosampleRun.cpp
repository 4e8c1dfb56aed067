#include "AutosampleRun.h"

#include "CaptureEngine.h"
#include "DetectorTuning.h"
#include "TakeExporter.h"
#include "MicSession.h"
#include "ReadAhead.h"

#include <algorithm>
#include <thread>

namespace
{
// Long enough for any take to end: the longest take, and a second for the silence that ends it.
constexpr double kTrailingSilenceSeconds = DetectorTuning::maxTakeSeconds + 1.0;
static_assert (DetectorTuning::endSilenceSeconds < 1.0);
// Shorter inputs are done before a progress line would be worth showing.
constexpr double kProgressMinimumSeconds = 30.0;
// The noise floor's float chains go to a worker thread for recordings of up to this many channels. They cost
// the same per frame whatever the channels, while the rest of the work grows with them: measured on 10-minute
// recordings, the worker saves a fifth of the time in mono, a sixth in stereo, a seventh with 4 channels,
// nothing with 8, and costs about 1% with 16.
constexpr int kOfflineNoiseFloorMaxChannels = 8;

AutosampleReport& failWith (AutosampleReport& report, AutosampleExit exit, const juce::String& error)
{
    report.exit = exit;
    report.error = error;
    return report;
}

void configureEngine (CaptureEngine& engine, const AutosampleReport& report, juce::uint32 detection)
{
    engine.setGridSize (report.layers, report.variants);
    engine.setRetriggerMs (report.retriggerMs);
    engine.setDetectionChannels (detection);
    engine.setOfflineNoiseFloor (report.channels <= kOfflineNoiseFloorMaxChannels);
    engine.prepare (report.sampleRate, report.channels, report.blockFrames);
    engine.setListening (true);
}

// Feeds the whole input, then silence until the last take has ended and is shown. Returns false on a read
// error.
bool feedEngine (CaptureEngine& engine, MicSession& reader, AutosampleReport& report,
                 const AutosampleProgress& progress, juce::String& readError)
{
    juce::AudioBuffer<float> buffer (report.channels, report.blockFrames), block;
    const juce::int64 total = report.inputFrames;
    ReadAhead input (reader, total, report.blockFrames);
    const bool showProgress =
        progress != nullptr && total >= (juce::int64) (kProgressMinimumSeconds * report.sampleRate);
    int lastPercent = -1;

    for (juce::int64 position = 0; position < total;)
    {
        const int n = (int)std::min<juce::int64> (report.blockFrames, total - position);
        juce::int64 failedAt = 0;
        if (!input.next (n, block, failedAt))
        {
            readError = "read error at frame " + juce::String (failedAt);
            return false;
        }

        engine.process (block, report.channels, report.channels);
        engine.settleTakesBetweenBlocks();
        position += n;

        // A full grid stops listening for good; nothing after that point can become a take.
        if (!engine.isListening())
        {
            if (report.gridFullAtSeconds < 0.0)
                report.gridFullAtSeconds = (double)position / report.sampleRate;
            if (!engine.isRecording())
                break;
        }

        if (showProgress)
        {
            const int percent = (int)(100 * position / total);
            if (percent != lastPercent)
                progress ((double)position / (double)total);
            lastPercent = percent;
        }
    }

    // At least one block of silence, so that a take finished in the last input block is published too.
    const auto cap = (juce::int64) (kTrailingSilenceSeconds * report.sampleRate);
    buffer.setSize (report.channels, report.blockFrames, false, false, true);
    juce::int64 silence = 0;
    do
    {
        buffer.clear();
        engine.process (buffer, report.channels, report.channels);
        engine.settleTakesBetweenBlocks();
        silence += report.blockFrames;
    } while ((engine.isRecording() || engine.getUnpublishedTakeCount() > 0) && silence < cap);

    buffer.clear();
    engine.process (buffer, report.channels, report.channels);
    engine.settleTakesBetweenBlocks();
    return true;
}

KitFormats::Options mappingOptions (const AutosampleOptions& options, const AutosampleReport& report)
{
    KitFormats::Options mapping;
    mapping.formats = options.formats;
    mapping.measuredVelocity = options.measuredVelocity;
    mapping.info.sampleRate = report.sampleRate;
    mapping.info.mics = report.kitMics;
    return mapping;
}

// Folders from `folder` upwards that do not exist yet, deepest first: what a failed save should remove.
juce::Array<juce::File> missingFolders (const juce::File& folder)
{
    juce::Array<juce::File> missing;
    for (auto f = folder; !f.exists() && f != f.getParentDirectory(); f = f.getParentDirectory())
        missing.add (f);
    return missing;
}

// The closest existing ancestor must be a folder, or the output folder can never be made.
juce::String outputFolderProblem (const juce::File& folder)
{
    auto f = folder;
    while (!f.exists() && f != f.getParentDirectory())
        f = f.getParentDirectory();
    if (f.exists() && !f.isDirectory())
        return f == folder ? "it is a file" : f.getFullPathName() + " is a file";
    return {};
}
} // namespace

AutosampleReport runAutosample (const AutosampleOptions& options, const juce::File& workingFolder,
                                const AutosampleProgress& progress)
{
    AutosampleReport report;
    report.input = workingFolder.getChildFile (options.inputPath);
    report.layers = options.layers;
    report.variants = options.variants;
    report.retriggerMs = options.retriggerMs;
    report.blockFrames = options.blockFrames;
    report.outputFolder =
        options.outputFolder.isEmpty() ? workingFolder : workingFolder.getChildFile (options.outputFolder);

    juce::String reason;
    MicSession session;
    if (!session.open (options.inputPaths.isEmpty() ? juce::StringArray (options.inputPath)
                                                    : options.inputPaths,
                       workingFolder, options.micOptions, options.blockFrames, reason))
        return failWith (report, AutosampleExit::badInput, reason);

    report.formatName = session.getFormatName();
    report.sampleRate = session.getSampleRate();
    report.channels = session.getNumChannels();
    report.inputFrames = session.getLength();
    if (session.isMultiMic())
    {
        report.inputs = session.getFiles();
        report.mics = session.getMics();
        report.detectChannels = session.getDetectionChannels();
        report.kitMics = session.kitMics();
    }

    const auto folderProblem = outputFolderProblem (report.outputFolder);
    if (folderProblem.isNotEmpty())
        return failWith (report, AutosampleExit::writeFailed,
                         "cannot create output folder " + report.outputFolder.getFullPathName() + ": " +
                             folderProblem);

    // One thread, which settles every take between blocks: no worker, so nothing depends on its timing.
    CaptureEngine engine (GridLimits::library, CaptureEngine::TakeMoving::byCaller);
    configureEngine (engine, report, session.getDetectionMask());

    if (!feedEngine (engine, session, report, progress, reason))
        return failWith (report, AutosampleExit::badInput, options.inputPath + ": " + reason);

    const auto status = engine.getStatus();
    report.dropped = status.droppedTakes;
    report.notShown = std::max (0, status.takeCount - status.filledSlots);

    if (status.filledSlots == 0)
    {
        report.exit = AutosampleExit::noTake;
        report.message = "No take found";
        return report;
    }

    const auto baseName =
        options.baseName.isNotEmpty() ? options.baseName : report.input.getFileNameWithoutExtension();
    const auto createdFolders = missingFolders (report.outputFolder);
    juce::Array<TakeExporter::ChannelGroup> splitByMic;
    if (options.micOptions.perMic)
        for (const auto& mic : session.getMics())
            splitByMic.add ({mic.name, mic.firstChannel, mic.numChannels});
    // A long session holds a hundred takes or more: their files are written several at a time, so that the
    // waits for each to reach the disk before it replaces its name overlap.
    const int writers = (int)std::clamp (std::thread::hardware_concurrency(), 1u, 4u);
    const auto saved = engine.saveTakes (report.outputFolder, baseName, mappingOptions (options, report),
                                         splitByMic, writers);
    report.message = saved.message;
    report.mappings = saved.mappingFiles;
    report.writtenTakes = TakeExporter::writtenTakes (saved.entries);
    report.mappingNotes = saved.notes;

    juce::StringArray failed;
    for (const auto& entry : saved.entries)
    {
        auto take = takeReportOf (entry, engine.getSlotInfo (entry.layer, entry.variant));
        for (const auto& mic : report.mics)
        {
            float peak = 0.0f;
            for (int c = 0; c < mic.numChannels; ++c)
                peak = std::max (peak, entry.channelPeaks[mic.firstChannel + c]);
            take.micPeakDb.add (reportedDb (peak));
        }
        take.onsetFrame = engine.getSlotOnsetFrame (entry.layer, entry.variant);
        // A hit right at the start of the input gets its lead-in from before the first frame, so the
        // onset can be a few milliseconds below zero.
        take.onsetSeconds = (double)take.onsetFrame / report.sampleRate;
        report.takes.add (take);

        if (!entry.written)
            failed.add (entry.file.getFileName());
    }

    if (saved.ok)
        return report;

    // Folders made for a save that wrote nothing would be left behind empty; remove them again (deleting
    // a folder that is not empty fails, so nothing else can go with them).
    if (report.writtenTakes.isEmpty())
        for (const auto& folder : createdFolders)
            folder.deleteFile();

    const auto what =
        failed.isEmpty() ? report.message : report.message + "; not written: " + failed.joinIntoString (", ");
    return failWith (report, AutosampleExit::writeFailed,
                     "cannot write to " + report.outputFolder.getFullPathName() + ": " + what);
}
