/*
 * Samples a drum kit drum by drum, then maps all the takes together. runAutosampleKit starts from
 * newKitReport, whose folder and name the later steps build on, tries every recording, and runs
 * runAutosample once per member into a subfolder. It gathers the takes, the mics and two failure
 * flags along the way, and writeKitMapping turns these into mapping files, a message and an exit
 * status. The text and JSON functions only read the finished report, and both describe a drum with
 * kitInstrumentSummary.
 */
#include "AutosampleKit.h"

#include "MicSession.h"
#include "BaseName.h"
#include "AutosampleRun.h"
#include "KitMics.h"

int AutosampleKitInstrument::takesWritten() const
{
    return run.writtenTakes.size();
}

AutosampleKitReport newKitReport (const AutosampleOptions& options, const juce::File& workingFolder)
{
    AutosampleKitReport report;
    report.layers = options.layers;
    report.variants = options.variants;
    report.retriggerMs = options.retriggerMs;
    report.blockFrames = options.blockFrames;
    // getChildFile keeps an absolute path as it is, so the option may be absolute or relative to
    // the working folder.
    report.outputFolder =
        options.outputFolder.isEmpty() ? workingFolder : workingFolder.getChildFile (options.outputFolder);
    // Needs outputFolder set first: without a base name, an output folder of out/mykit names the
    // kit mykit.
    report.kitName = makeLegalBaseName (options.baseName.isNotEmpty() ? options.baseName
                                                                      : report.outputFolder.getFileName());
    return report;
}

AutosampleKitReport runAutosampleKit (const AutosampleOptions& options, const juce::File& workingFolder,
                                      const AutosampleKitProgress& progress)
{
    auto report = newKitReport (options, workingFolder);

    // All recordings are checked first: a misspelt last file should not leave half a kit behind.
    juce::StringArray unreadable;
    // The loop goes on after a failure, so one attempt reports all the unreadable drums and not
    // just the first.
    for (const auto& member : options.kitMembers)
    {
        juce::String reason;
        MicSession session;
        if (!session.open (member.inputPaths, workingFolder, options.micOptions, options.blockFrames, reason))
            unreadable.add (member.name + ": " + reason);
    }
    // Returning here leaves instruments empty and message unset; the explanation is in error,
    // which the JSON report prefers to message.
    if (!unreadable.isEmpty())
    {
        report.exit = AutosampleExit::badInput;
        report.error = unreadable.joinIntoString ("; ");
        return report;
    }

    // These flags collect failures over all the drums. A drum that fails does not end the loop, so
    // the others are still sampled and mapped.
    bool writeFailed = false, inputFailed = false;
    double sampleRate = 0.0;
    juce::Array<juce::Array<SamplerMapping::Mic>> drumMics;
    juce::Array<KitMemberTakes> takes;
    for (const auto& member : options.kitMembers)
    {
        // A copy of the kit's options made to look like a plain single-drum call. The kit flag and
        // member list are cleared, while the grid, mic and block settings carry over unchanged.
        auto single = options;
        single.kit = false;
        single.kitMembers.clear();
        single.inputPath = member.inputPath;
        single.inputPaths = member.inputPaths;
        // A full path names the same folder whatever it is resolved against, which matters because
        // the run is given workingFolder too.
        single.outputFolder = report.outputFolder.getChildFile (member.folderName).getFullPathName();
        single.baseName = member.folderName;
        // A drum's own folder keeps its .sfz and .dspreset; the kit formats are written for the kit only.
        single.formats = options.formats & KitFormats::samplerFiles;

        // Stays empty when the caller wants no progress. Otherwise the lambda holds references to
        // progress and to this iteration's member, so it must not outlive the iteration.
        AutosampleProgress memberProgress;
        if (progress != nullptr)
            memberProgress = [&progress, &member] (double fraction) { progress (member, fraction); };

        AutosampleKitInstrument instrument;
        instrument.member = member;
        instrument.run = runAutosample (single, workingFolder, memberProgress);
        writeFailed = writeFailed || instrument.run.exit == AutosampleExit::writeFailed;
        inputFailed = inputFailed || instrument.run.exit == AutosampleExit::badInput;
        // Every drum gets an entry, even with no files, so takes and report.instruments keep the
        // same order and length. The channel count is raised to at least 1 for a run that reports
        // none.
        takes.add ({member, instrument.run.writtenTakes, std::max (1, instrument.run.channels)});
        // The first drum with a positive rate sets the rate passed to the mapping: 0, 48000 and
        // 44100 in turn give 48000.
        if (sampleRate <= 0.0)
            sampleRate = instrument.run.sampleRate;
        // Only drums whose input was read contribute mics, so drumMics can be shorter than takes
        // and must not be indexed alongside it.
        if (instrument.run.inputWasRead())
            drumMics.add (instrument.run.kitMics);
        // Decided from the takes just added, and before the instrument is copied into the report,
        // where a later change to the local would not show.
        instrument.mapped = !takes.getLast().files.isEmpty();
        report.instruments.add (instrument);
    }

    writeKitMapping (options, report, takes, sampleRate, kitMicsOf (drumMics), writeFailed, inputFailed);
    return report;
}

// An empty mapping writes no files at all. The two flags carry what went wrong in the drums' runs,
// since the exit status has to weigh that against the result of the mapping itself.
void writeKitMapping (const AutosampleOptions& options, AutosampleKitReport& report,
                      const juce::Array<KitMemberTakes>& takes, double sampleRate,
                      const juce::Array<SamplerMapping::Mic>& mics, bool writeFailed, bool inputFailed)
{
    const auto mapping = buildKitMapping (takes);
    juce::StringArray failedMappings;
    if (!mapping.isEmpty())
    {
        KitFormats::Options formats;
        formats.formats = options.formats;
        formats.measuredVelocity = options.measuredVelocity;
        formats.info.name = report.kitName;
        formats.info.sampleRate = sampleRate;
        formats.info.mics = mics;
        const auto written = KitFormats::write (report.outputFolder, report.kitName, mapping, formats);
        report.mappings = written.written;
        report.mappingNotes = written.notes;
        failedMappings = written.failed;
    }

    // With four drums of which three are mapped this reads "3 of 4 instruments in the kit".
    report.message = juce::String (mapping.size()) + " of " + juce::String (report.instruments.size()) +
                     " instruments in the kit";
    if (mapping.isEmpty())
        report.message = "No instrument gave a take; no kit mapping written";
    if (!failedMappings.isEmpty())
    {
        // Kept in its own field and also appended to message, because the text and JSON reports
        // show message and do not read mappingError.
        report.mappingError = "cannot write " + failedMappings.joinIntoString (", ") + " in " +
                              report.outputFolder.getFullPathName();
        report.message << "; " << report.mappingError;
    }

    // The order is the priority: a failed write outranks unreadable input, which outranks an empty
    // kit. One unreadable drum therefore gives badInput even when the others were mapped. If no
    // branch applies, exit keeps its initial filesWritten.
    if (writeFailed || !failedMappings.isEmpty())
        report.exit = AutosampleExit::writeFailed;
    else if (inputFailed)
        report.exit = AutosampleExit::badInput;
    else if (mapping.isEmpty())
        report.exit = AutosampleExit::noTake;
}

juce::String kitInstrumentSummary (const AutosampleKitInstrument& instrument)
{
    const auto& member = instrument.member;
    const auto& run = instrument.run;
    juce::String line = member.name + ": key " + juce::String (member.key);
    // kind is null for a drum without a known kind; the line then gives the key alone.
    if (member.kind != nullptr)
        line << " (" << member.kind->name << ")";

    // An error takes the place of the take count, and is tested first so that a failed run is not
    // described as merely having no take.
    if (run.error.isNotEmpty())
        line << ", " << run.error;
    else if (run.exit == AutosampleExit::noTake)
        line << ", no take found";
    else
        line << ", " << instrument.takesWritten() << " take" << (instrument.takesWritten() == 1 ? "" : "s")
             << " in " << member.folderName << "/";

    if (!instrument.mapped)
        line << "; left out of the kit";
    return line;
}

juce::String formatAutosampleKitText (const AutosampleKitReport& report)
{
    juce::String text;
    for (const auto& instrument : report.instruments)
    {
        text << "== " << instrument.member.name << " ==\n";
        // A drum that could not be read gets only its heading here; its error appears in the
        // summary lines further down.
        if (instrument.run.inputWasRead())
            text << formatAutosampleText (instrument.run);
        text << "\n";
    }

    text << "Kit " << report.kitName << " in " << report.outputFolder.getFullPathName() << ": "
         << report.message << "\n";
    for (const auto& instrument : report.instruments)
        text << "  " << kitInstrumentSummary (instrument) << "\n";
    if (!report.mappings.isEmpty())
    {
        juce::StringArray names;
        // Paths are shown relative to the kit's folder and with forward slashes, so the listing
        // reads the same on Windows as elsewhere.
        for (const auto& f : report.mappings)
            names.add (f.getRelativePathFrom (report.outputFolder).replaceCharacter ('\\', '/'));
        text << "Kit mapping files: " << names.joinIntoString (", ") << "\n";
    }
    for (const auto& note : report.mappingNotes)
        text << "Note: " << note << "\n";
    // runAutosampleKit leaves this list empty, so a kit made from one recording per drum does not
    // print this part.
    if (!report.unclaimed.isEmpty())
        text << report.unclaimed.size() << " hit" << (report.unclaimed.size() == 1 ? "" : "s")
             << " left out, no close mic holding it 6 dB above the others:\n  "
             << report.unclaimed.joinIntoString ("\n  ") << "\n";
    return text;
}

juce::var autosampleKitReportToJson (const AutosampleKitReport& report)
{
    auto* root = new juce::DynamicObject();
    // The var takes shared ownership of the new object, so root stays valid for as long as result
    // lives and needs no delete.
    juce::var result (root);
    root->setProperty ("kit", report.kitName);
    root->setProperty ("outputFolder", report.outputFolder.getFullPathName());

    addSettingsToJson (*root, report);

    // Each instrument is its own run's document, with where it sits in the kit added.
    juce::Array<juce::var> instruments;
    for (const auto& instrument : report.instruments)
    {
        auto doc = autosampleReportToJson (instrument.run);
        // object points into doc, so the properties set through it become part of the run's own
        // document. doc has to stay alive until they are set, and a name the run already uses
        // would be overwritten.
        auto* object = doc.getDynamicObject();
        object->setProperty ("name", instrument.member.name);
        object->setProperty ("folder", instrument.member.folderName);
        object->setProperty ("key", instrument.member.key);
        // An empty var is written as null, which keeps the property present for drums without a
        // known kind.
        object->setProperty ("drum", instrument.member.kind != nullptr
                                         ? juce::var (instrument.member.kind->name)
                                         : juce::var());
        object->setProperty ("mapped", instrument.mapped);
        object->setProperty ("summary", kitInstrumentSummary (instrument));
        instruments.add (doc);
    }
    root->setProperty ("instruments", instruments);

    juce::Array<juce::var> mappings;
    for (const auto& f : report.mappings)
        mappings.add (f.getRelativePathFrom (report.outputFolder).replaceCharacter ('\\', '/'));
    root->setProperty ("mappings", mappings);
    juce::Array<juce::var> notes;
    for (const auto& note : report.mappingNotes)
        notes.add (note);
    root->setProperty ("mappingNotes", notes);
    juce::Array<juce::var> unclaimed;
    for (const auto& hit : report.unclaimed)
        unclaimed.add (hit);
    root->setProperty ("unclaimed", unclaimed);
    // error is set only when the kit stopped before sampling, when message is still empty, so one
    // property serves both outcomes.
    root->setProperty ("message", report.error.isNotEmpty() ? report.error : report.message);
    root->setProperty ("exitStatus", report.exitCode());
    return result;
}
