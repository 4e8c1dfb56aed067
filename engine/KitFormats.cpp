/*
 * Turns a comma-separated list of format names into a bit set and back, and writes a kit's mapping
 * in each format whose bit is set. Both directions read one name table, so they can't disagree.
 * The writer prepares the layer ranges and kit info once, then runs the formats one after another.
 * A format that fails adds an entry to the result's failures and the rest still run.
 */
#include "KitFormats.h"

#include "DrumGizmoKit.h"
#include "HydrogenKit.h"
#include "VelocityCurve.h"

namespace KitFormats
{
namespace
{
// The order here is the order of the names given back. "all" has no row because parsing handles it
// apart, so the full set is spelled out as its four names.
const std::pair<const char*, Format> formatNames[] = {
    {"sfz", sfz}, {"dspreset", dspreset}, {"drumgizmo", drumgizmo}, {"hydrogen", hydrogen}};
} // namespace

// Sets `formats` only on success, so the caller's value survives a bad list. Case and surrounding
// spaces are ignored and repeats are harmless, since bits are ORed: "SFZ, hydrogen,sfz" gives 1 |
// 8 = 9. An empty item, as in "sfz,,hydrogen", matches no name and fails the whole list.
bool parse (const juce::String& list, int& formats, juce::String& error)
{
    int result = 0;
    for (const auto& token : juce::StringArray::fromTokens (list, ",", ""))
    {
        const auto name = token.trim().toLowerCase();
        if (name == "all")
        {
            result |= all;
            continue;
        }
        const auto* found = std::find_if (std::begin (formatNames), std::end (formatNames),
                                          [&] (const auto& f) { return name == f.first; });
        if (found == std::end (formatNames))
        {
            error =
                "unknown format '" + token.trim() + "' (choose from sfz, dspreset, drumgizmo, hydrogen, all)";
            return false;
        }
        result |= found->second;
    }
    if (result == 0)
    {
        error = "no format given (choose from sfz, dspreset, drumgizmo, hydrogen, all)";
        return false;
    }
    formats = result;
    return true;
}

juce::String names (int formats)
{
    juce::StringArray list;
    for (const auto& [name, format] : formatNames)
        if ((formats & format) != 0)
            list.add (name);
    return list.joinIntoString (",");
}

Result write (const juce::File& folder, const juce::String& legalBaseName,
              juce::Array<SamplerMapping::Instrument> instruments, const Options& options)
{
    Result result;
    // Works on this function's own copy of the instruments and comes before any rendering, so
    // every format gets the same ranges and the caller's layers stay as they were.
    if (options.measuredVelocity)
        VelocityCurve::applyMeasured (instruments);
    auto info = options.info;
    if (info.name.isEmpty())
        info.name = legalBaseName;

    auto writeText = [&] (const juce::File& file, const juce::String& text, const juce::String& shownName)
    {
        if (SamplerMapping::writeTextReplacing (file, text))
            result.written.add (file);
        else
            result.failed.add (shownName);
    };

    if ((options.formats & sfz) != 0)
        writeText (folder.getChildFile (SamplerMapping::sfzFileName (legalBaseName)),
                   SamplerMapping::renderSfz (instruments, info),
                   SamplerMapping::sfzFileName (legalBaseName));
    if ((options.formats & dspreset) != 0)
        writeText (folder.getChildFile (SamplerMapping::dsPresetFileName (legalBaseName)),
                   SamplerMapping::renderDsPreset (instruments, info),
                   SamplerMapping::dsPresetFileName (legalBaseName));

    if ((options.formats & drumgizmo) != 0)
    {
        const auto kitFolder = folder.getChildFile ("drumgizmo").getChildFile (legalBaseName);
        const auto shown = "drumgizmo/" + legalBaseName + "/";
        // Asked before the folder is created, so a kit refused here leaves no new folder behind.
        // The "../../" prefix climbs from drumgizmo/BASE/ back to the takes in `folder`.
        if (const auto problem = DrumGizmoKit::problem (instruments, info); problem.isNotEmpty())
            result.failed.add (shown + " (" + problem + ")");
        else if (!kitFolder.createDirectory())
            result.failed.add (shown);
        else
            for (const auto& file : DrumGizmoKit::render (instruments, info, "../../"))
                writeText (kitFolder.getChildFile (file.path), file.text, shown + file.path);
    }

    if ((options.formats & hydrogen) != 0)
    {
        // The files are listed before `ok` is looked at, so a mapping file written before a
        // failure still shows up beside the error.
        const auto written = HydrogenKit::write (folder, folder.getChildFile ("hydrogen"), instruments, info);
        // The copies of the takes are the kit's own; the listing names its mapping file and archive.
        for (const auto& file : written.files)
            if (file.getFileName() == "drumkit.xml" || file == written.archive)
                result.written.add (file);
        if (!written.ok)
            result.failed.add ("hydrogen/" + legalBaseName + " (" + written.error + ")");
        const auto advice = HydrogenKit::maxLayersAdvice (written.layersPerComponent);
        if (advice.isNotEmpty())
            result.notes.add (advice);
        const auto turns = HydrogenKit::roundRobinAdvice (instruments, info);
        if (turns.isNotEmpty())
            result.notes.add (turns);
    }
    return result;
}
} // namespace KitFormats
