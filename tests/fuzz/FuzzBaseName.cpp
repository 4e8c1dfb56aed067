// Base names for a save (SAVE's file name, autosample's --base): whatever is typed, every file written
// stays inside the chosen folder, none is hidden by a leading dot, and the mapping files name exactly the
// WAV files written.
#include "BaseName.h"
#include "FuzzSupport.h"
#include "Utf8Check.h"
#include "engine/SfzReader.h"
#include "engine/EngineRig.h"

#include <set>

namespace
{
// Gathers the distinct sample values of the sections that have one. They are compared with bare
// file names later, so a value with a folder in front would not match.
std::set<juce::String> samplesOfSfz (const juce::File& sfz)
{
    std::set<juce::String> names;
    for (const auto& section : SfzReader::parseSfz (sfz.loadFileAsString()))
        if (section.opcodes.count ("sample") != 0)
            names.insert (section.opcodes.at ("sample"));
    return names;
}

// XML that does not parse, or has no groups element directly under the root, gives an empty set,
// which cannot equal the three WAV names and so fails the final check.
std::set<juce::String> samplesOfDsPreset (const juce::File& dspreset)
{
    std::set<juce::String> names;
    const auto xml = juce::XmlDocument::parse (dspreset);
    if (auto* groups = xml != nullptr ? xml->getChildByName ("groups") : nullptr)
        for (auto* group : groups->getChildWithTagNameIterator ("group"))
            for (auto* sample : group->getChildWithTagNameIterator ("sample"))
                names.insert (sample->getStringAttribute ("path"));
    return names;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    fuzz::setUpJuce();
    static auto* rig = []
    {
        auto* r = new signals::Rig();
        r->play (signals::hitsAt ({0.2f, 0.5f, 0.8f}, 5.0));
        return r;
    }();
    // What reaches a save is text: the file chooser gives a string, and autosample refuses a command
    // line that is not UTF-8.
    if (!isWellFormedUtf8 (data, size))
        return 0;
    const auto typed = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int)size);

    const auto base = makeLegalBaseName (typed);
    fuzz::check (base.isNotEmpty() && base == makeLegalBaseName (base), "a legal name stays as it is");
    fuzz::check (!base.startsWithChar ('.') && !base.endsWithChar ('.') && !base.endsWithChar (' '),
                 "no leading dot, no trailing dot or space");

    const auto root = fuzz::scratchFolder().getChildFile ("save");
    root.deleteRecursively();
    const auto folder = root.getChildFile ("takes");
    fuzz::check (rig->engine.saveTakes (folder, typed).ok, "the save succeeds");

    std::set<juce::String> wavs;
    juce::File sfz, dspreset;
    for (const auto& entry :
         juce::RangedDirectoryIterator (root, true, "*", juce::File::findFilesAndDirectories))
    {
        const auto& f = entry.getFile();
        // The drum samplers' kits have a folder each inside the chosen one, named after the save.
        const auto legal = makeLegalBaseName (typed);
        const std::set<juce::File> folders{
            folder, folder.getChildFile ("drumgizmo"), folder.getChildFile ("drumgizmo").getChildFile (legal),
            folder.getChildFile ("hydrogen"), folder.getChildFile ("hydrogen").getChildFile (legal)};
        if (entry.isDirectory())
        {
            fuzz::check (folders.count (f) == 1, "no folder but the chosen one and the kits' own");
            continue;
        }
        fuzz::check (folders.count (f.getParentDirectory()) == 1, "every file is inside the chosen folder");
        fuzz::check (!f.getFileName().startsWithChar ('.'), "no file is hidden");
        if (f.getParentDirectory() != folder)
            continue;
        if (f.hasFileExtension ("wav"))
            wavs.insert (f.getFileName());
        else if (f.hasFileExtension ("sfz"))
            sfz = f;
        else if (f.hasFileExtension ("dspreset"))
            dspreset = f;
    }
    fuzz::check (wavs.size() == 3, "three takes written");
    fuzz::check (sfz.existsAsFile() && dspreset.existsAsFile(), "both mapping files written");
    fuzz::check (samplesOfSfz (sfz) == wavs, "the .sfz names exactly the WAVs written");
    fuzz::check (samplesOfDsPreset (dspreset) == wavs, "the .dspreset names exactly the WAVs written");
    return 0;
}
