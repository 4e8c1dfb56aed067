/*
 * Turns a finished report into readable text or a JSON value, and converts what the engine
 * measured of a saved take into the form both outputs use. The run fills the report first; the two
 * formatters only read it, keep no state between calls and can be called in either order. The
 * parts about mics depend on `report.mics`, so a run that leaves it empty gets none of them.
 * Internal channel, layer and variant numbers count from 0 and are raised to 1-based numbers here,
 * except `detectChannels`, which already counts from 1.
 */
#include "AutosampleReport.h"

#include "StoredNames.h"

namespace
{
juce::String channelName (int channels)
{
    return channels == 1 ? "mono" : channels == 2 ? "stereo" : juce::String (channels) + " channels";
}

// Pads to at least `width` and never cuts: a longer text gets no padding, since a repeat count of
// zero or less gives an empty string, and pushes the rest of its row to the right.
juce::String column (const juce::String& text, int width, bool rightAligned)
{
    return rightAligned ? text.paddedLeft (' ', width)
                        : text + juce::String::repeatedString (" ", width - text.length());
}

// Relative to the output folder, so that the files of a kit format's own folder say where they are; without
// one, the names alone.
juce::StringArray fileNames (const juce::Array<juce::File>& files, const juce::File& outputFolder = {})
{
    // Keeps the order of `files`. Backslashes become slashes so that a relative path reads the
    // same on Windows as elsewhere. The default empty folder is nobody's parent, which is how
    // leaving it out yields bare names.
    juce::StringArray names;
    for (const auto& f : files)
        names.add (f.isAChildOf (outputFolder)
                       ? f.getRelativePathFrom (outputFolder).replaceCharacter ('\\', '/')
                       : f.getFileName());
    return names;
}

juce::String channelList (const Mic& mic)
{
    // `firstChannel` counts from 0, so the last 1-based channel is firstChannel + numChannels with
    // no further correction: first 2 with 2 channels gives "3-4".
    return mic.numChannels == 1 ? juce::String (mic.firstChannel + 1)
                                : juce::String (mic.firstChannel + 1) + "-" +
                                      juce::String (mic.firstChannel + mic.numChannels);
}

// "Mics: kick (1), oh (3-4); detection on channels 1" for a multi-mic session.
juce::String micsLine (const AutosampleReport& report)
{
    juce::StringArray mics, detect;
    for (const auto& mic : report.mics)
        mics.add (mic.name + " (" + channelList (mic) + ")");
    for (const auto c : report.detectChannels)
        detect.add (juce::String (c));
    return "Mics: " + mics.joinIntoString (", ") + "; detection on channel" +
           (detect.size() == 1 ? " " : "s ") + detect.joinIntoString (", ") + "\n";
}

// Adds nothing when the take has no mic peaks, so rows of a run without mics end at the onset. Six
// characters are just enough for the lowest value, "-100.0".
juce::String micPeaks (const AutosampleTakeReport& take)
{
    juce::String text;
    for (const auto db : take.micPeakDb)
        text << "  " << column (juce::String (db, 1), 6, true);
    return text;
}
} // namespace

float reportedDb (float gain)
{
    // The floor keeps silence finite: a gain of 1 gives 0 dB, 0.5 about -6 dB, and 0 gives -100
    // instead of minus infinity.
    return juce::Decibels::gainToDecibels (gain, -100.0f);
}

// Copies `written` as it is, so a take whose file failed still gets its row and is marked there.
// Layer and variant stay 0-based.
AutosampleTakeReport takeReportOf (const TakeExporter::Entry& entry, const CaptureEngine::SlotInfo& info)
{
    AutosampleTakeReport take;
    take.layer = entry.layer;
    take.variant = entry.variant;
    take.file = entry.file;
    take.written = entry.written;
    take.micFiles = entry.micFiles;
    take.peakDb = reportedDb (info.peak);
    take.rmsDb = reportedDb (info.rms);
    take.frames = info.numSamples;
    take.lengthMs = info.lengthSeconds * 1000.0;
    return take;
}

// Needs a report whose input was read, because the duration divides by `sampleRate`.
// `report.error` does not appear in the text.
juce::String formatAutosampleText (const AutosampleReport& report)
{
    juce::String text;
    text << report.input.getFileName() << ": " << juce::String (report.sampleRate, 0) << " Hz, "
         << channelName (report.channels) << ", "
         << juce::String ((double)report.inputFrames / report.sampleRate, 2) << " s; grid " << report.layers
         << " x " << report.variants << ", retrigger " << report.retriggerMs << " ms\n";

    // A single file can also be a multi-mic session; its name already stands on the first line, so
    // only several files are listed.
    if (report.inputs.size() > 1)
        text << "Session of " << fileNames (report.inputs).joinIntoString (", ") << "\n";
    if (!report.mics.isEmpty())
        text << micsLine (report);

    // Ends the text here, so the table, the output folder and the counts below appear only when
    // there is at least one take.
    if (report.takes.isEmpty())
    {
        text << "No take found\n";
        return text;
    }

    // Starts at 4, the length of the heading "file", so that the heading fits above very short
    // names.
    int nameWidth = 4;
    for (const auto& take : report.takes)
        nameWidth = std::max (nameWidth, take.file.getFileName().length());

    // The widths used in the rows, 9, 8, 9 and 7, are the lengths of these headings; change a
    // heading and its width together.
    text << "  " << column ("file", nameWidth, false) << "  peak dBFS  RMS dBFS  length ms  onset s";
    if (!report.mics.isEmpty())
        text << "  peak dBFS per mic";
    text << "\n";
    for (const auto& take : report.takes)
    {
        text << "  " << column (take.file.getFileName(), nameWidth, false) << "  "
             << column (juce::String (take.peakDb, 1), 9, true) << "  "
             << column (juce::String (take.rmsDb, 1), 8, true) << "  "
             << column (juce::String (take.lengthMs, 1), 9, true) << "  "
             << column (juce::String (take.onsetSeconds, 3), 7, true) << micPeaks (take)
             << (take.written ? "" : "  (not written)") << "\n";
    }

    text << report.message << " in " << report.outputFolder.getFullPathName() << "\n";
    if (!report.mappings.isEmpty())
        text << "Mapping files: " << fileNames (report.mappings, report.outputFolder).joinIntoString (", ")
             << "\n";
    for (const auto& note : report.mappingNotes)
        text << "Note: " << note << "\n";
    text << "Dropped takes: " << report.dropped << "\n";
    // With a grid of 4 x 3 and 14 captured takes, `notShown` is 2 and the line reads "2 more takes
    // were captured but not saved: the grid holds 12".
    if (report.notShown > 0)
        text << report.notShown << " more take" << (report.notShown == 1 ? " was" : "s were")
             << " captured but not saved: the grid holds " << report.layers * report.variants << "\n";
    if (report.gridFullAtSeconds >= 0.0)
        text << "The grid was full at " << juce::String (report.gridFullAtSeconds, 3)
             << " s; the input after that was not sampled\n";
    return text;
}

juce::var autosampleReportToJson (const AutosampleReport& report)
{
    auto* root = new juce::DynamicObject();
    // The var takes shared ownership of the reference-counted object at once; `root` stays usable
    // as long as `result` lives.
    juce::var result (root);

    root->setProperty ("input", report.input.getFullPathName());
    root->setProperty ("format", report.formatName);
    root->setProperty ("sampleRate", report.sampleRate);
    root->setProperty ("channels", report.channels);
    root->setProperty ("frames", report.inputFrames);
    // These three keys are missing, not empty, without mics, so a reader of the JSON has to test
    // for them.
    if (!report.mics.isEmpty())
    {
        juce::Array<juce::var> inputs, mics, detect;
        for (const auto& f : report.inputs)
            inputs.add (f.getFullPathName());
        for (const auto& mic : report.mics)
        {
            auto* m = new juce::DynamicObject();
            m->setProperty ("name", mic.name);
            juce::Array<juce::var> channels;
            // Lists each channel where the text gives a range: first 2 with 2 channels becomes 3,
            // 4.
            for (int c = 0; c < mic.numChannels; ++c)
                channels.add (mic.firstChannel + c + 1);
            m->setProperty ("channels", channels);
            mics.add (juce::var (m));
        }
        for (const auto c : report.detectChannels)
            detect.add (c);
        root->setProperty ("inputs", inputs);
        root->setProperty ("mics", mics);
        root->setProperty ("detectChannels", detect);
    }

    addSettingsToJson (*root, report);
    root->setProperty ("outputFolder", report.outputFolder.getFullPathName());

    juce::Array<juce::var> takes;
    for (const auto& take : report.takes)
    {
        auto* t = new juce::DynamicObject();
        // Layers and variants count from 1 here, as in the file names.
        t->setProperty (StoredNames::AutosampleJson::layer, take.layer + 1);
        t->setProperty (StoredNames::AutosampleJson::variant, take.variant + 1);
        t->setProperty ("file", take.file.getFileName());
        t->setProperty ("path", take.file.getFullPathName());
        t->setProperty ("written", take.written);
        t->setProperty ("peakDb", take.peakDb);
        t->setProperty ("rmsDb", take.rmsDb);
        t->setProperty ("frames", take.frames);
        t->setProperty ("lengthMs", take.lengthMs);
        t->setProperty ("onsetFrame", take.onsetFrame);
        t->setProperty ("onsetSeconds", take.onsetSeconds);
        if (!report.mics.isEmpty())
        {
            auto* peaks = new juce::DynamicObject();
            // Peaks pair with mics by index, and the shorter list ends the loop. The mic's name is
            // the key, so names must differ: a repeated one would overwrite the earlier peak.
            for (int m = 0; m < report.mics.size() && m < take.micPeakDb.size(); ++m)
                peaks->setProperty (report.mics[m].name, take.micPeakDb[m]);
            t->setProperty ("micPeakDb", juce::var (peaks));
        }
        if (!take.micFiles.isEmpty())
        {
            juce::Array<juce::var> files;
            for (const auto& name : fileNames (take.micFiles))
                files.add (name);
            t->setProperty ("micFiles", files);
        }
        takes.add (juce::var (t));
    }
    // Set even when there are no takes, as an empty array.
    root->setProperty ("takes", takes);
    juce::Array<juce::var> mappings;
    for (const auto& name : fileNames (report.mappings, report.outputFolder))
        mappings.add (name);
    root->setProperty ("mappings", mappings);
    juce::Array<juce::var> notes;
    for (const auto& note : report.mappingNotes)
        notes.add (note);
    root->setProperty ("mappingNotes", notes);
    root->setProperty ("dropped", report.dropped);
    root->setProperty ("notShown", report.notShown);
    // The key is always there: -1, meaning the grid never filled up, becomes null so that it
    // cannot be taken for a time.
    root->setProperty ("gridFullAtSeconds",
                       report.gridFullAtSeconds >= 0.0 ? juce::var (report.gridFullAtSeconds) : juce::var());
    // An error replaces the message; after a failed save the run has already worked the message
    // into the error text.
    root->setProperty ("message", report.error.isNotEmpty() ? report.error : report.message);
    root->setProperty ("exitStatus", report.exitCode());
    return result;
}
