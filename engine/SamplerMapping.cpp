/*
 * Turns a kit's sample files into two mapping files, one in SFZ and one as an XML preset, that
 * describe the same instruments. buildLayers sorts the files into velocity layers, and the caller
 * places those in Instruments with their keys, choke groups and names. The two renderers then walk
 * instruments, layers and variants in the same order, so a playback rule changed in one usually
 * has to change in the other. writeMappingFiles renders both texts and replaces each file on its
 * own.
 */
#include "SamplerMapping.h"

#include "ReplaceFile.h"

#include <map>

namespace SamplerMapping
{
juce::Array<Layer> buildLayers (const juce::Array<SampleFile>& files)
{
    // output -> layer -> variant -> file, all sorted
    std::map<int, std::map<int, std::map<int, SampleFile>>> outputs;
    // Two files with the same output, layer and variant do not both survive: the later one in the
    // array replaces the earlier.
    for (const auto& f : files)
        outputs[f.output][f.layer][f.variant] = f;

    juce::Array<Layer> layers;
    // Each output gets the full velocity range to itself, so one hit sounds a layer from every
    // output.
    for (const auto& [output, fileLayers] : outputs)
    {
        const int n = (int)fileLayers.size();
        int i = 0;
        // Ranges follow a layer's place in the sorted order, not its number, so layers numbered 0,
        // 2 and 5 still divide the velocities without a gap.
        for (const auto& [fileLayer, fileVariants] : fileLayers)
        {
            // Integer arithmetic keeps the ranges exact: layer i ends where layer i + 1 starts, the last at
            // 127.
            Layer layer;
            // With three layers this gives 1 to 42, 43 to 84 and 85 to 127. Velocity 0 is left
            // out, since MIDI treats a note-on with it as a note-off.
            layer.loVel = i * 127 / n + 1;
            layer.hiVel = (i + 1) * 127 / n;
            layer.output = output;
            for (const auto& [variant, file] : fileVariants)
            {
                // Names and levels are added in pairs, so the same index in both lists means the
                // same variant.
                layer.variants.add (file.fileName);
                layer.levels.add (file.level);
            }
            layers.add (layer);
            ++i;
        }
    }
    return layers;
}

// Sets only the layers; the key range and everything else keep the defaults of Instrument.
Instrument wholeKeyboard (const juce::Array<Layer>& layers)
{
    Instrument instrument;
    instrument.layers = layers;
    return instrument;
}

namespace
{
// One spelling for both sides of a choke: the group that carries the tag and the group silenced by
// it must agree to the letter.
juce::String chokeTag (int group)
{
    return "choke" + juce::String (group);
}
} // namespace

// Mics the kit names are used as they are. Otherwise one is made up, wide enough for the
// instrument with the most channels, and at least one channel wide when there are no instruments.
juce::Array<Mic> micsOf (const KitInfo& info, const juce::Array<Instrument>& instruments)
{
    if (!info.mics.isEmpty())
        return info.mics;
    int channels = 1;
    for (const auto& instrument : instruments)
        channels = std::max (channels, instrument.channels);
    return {Mic{"main", 0, channels, true}};
}

juce::StringArray provenanceLines (const KitInfo& info, const juce::Array<Instrument>& instruments)
{
    juce::StringArray lines;
    lines.add ("written by Vantreel Sampler Rado " + info.toolVersion);
    if (info.name.isNotEmpty())
        lines.add ("kit: " + info.name);
    if (info.sampleRate > 0.0)
        lines.add ("recorded at " + juce::String (juce::roundToInt (info.sampleRate)) + " Hz");
    // Unnamed instruments get no line. A named one shows its drum name or, without one, its root
    // key, as in "Snare: key 38".
    for (const auto& instrument : instruments)
        if (instrument.name.isNotEmpty())
            lines.add (instrument.name + ": " +
                       (instrument.drumName.isNotEmpty()
                            ? instrument.drumName
                            : juce::String ("key ") + juce::String (instrument.rootKey)));
    // A line break inside a name would end the SFZ comment there, and the player would read the
    // rest as opcodes.
    for (auto& line : lines)
        line = line.replaceCharacters ("\r\n", "  ");
    return lines;
}

juce::String renderSfz (const juce::Array<Instrument>& instruments, const KitInfo& info)
{
    juce::String text = "// Vantreel Sampler Rado kit: one group per velocity layer, its variants in turn\n";
    // SFZ has no fields for where a kit came from; its comment lines are what players and people read.
    for (const auto& line : provenanceLines (info, instruments))
        text << "// " << line << "\n";
    for (const auto& instrument : instruments)
    {
        if (instrument.name.isNotEmpty())
            text << "// " << instrument.name.replaceCharacters ("\r\n", "  ") << ": key "
                 << instrument.rootKey << "\n";
        // Opcodes on the group line hold for all the regions below it, so a region needs only its
        // turn and its file. seq_length must equal the number of regions, whose positions count
        // from 1: three variants take turns 1, 2 and 3 of 3.
        for (const auto& layer : instrument.layers)
        {
            // The takes already carry the level they were played at, so velocity only chooses the layer.
            text << "<group> lovel=" << layer.loVel << " hivel=" << layer.hiVel
                 << " seq_length=" << layer.variants.size()
                 << " loop_mode=one_shot amp_veltrack=0 lokey=" << instrument.loKey
                 << " hikey=" << instrument.hiKey << " pitch_keycenter=" << instrument.rootKey
                 << " pitch_keytrack=0";
            // Zero means no choke group, and the opcode is then left out. An instrument with the
            // same number in both fields cuts off its own earlier hits.
            if (instrument.chokeGroup > 0)
                text << " group=" << instrument.chokeGroup;
            if (instrument.cutOffBy > 0)
                text << " off_by=" << instrument.cutOffBy;
            // Output 0 is a real output and is written; only a negative number leaves the routing
            // to the player.
            if (layer.output >= 0)
                text << " output=" << layer.output;
            text << "\n";
            // `sample=` ends its line: a file name may hold spaces, which would end any other opcode's value.
            for (int v = 0; v < layer.variants.size(); ++v)
                text << "<region> seq_position=" << (v + 1) << " sample=" << layer.variants[v] << "\n";
        }
    }
    return text;
}

namespace
{
std::unique_ptr<juce::XmlElement> createDsPreset (const juce::Array<Instrument>& instruments)
{
    auto root = std::make_unique<juce::XmlElement> ("DecentSampler");
    root->setAttribute ("minVersion", "1.0.0");
    auto* groups = root->createNewChildElement ("groups");
    for (const auto& instrument : instruments)
        for (const auto& layer : instrument.layers)
        {
            auto* group = groups->createNewChildElement ("group");
            if (instrument.name.isNotEmpty())
                group->setAttribute ("name", instrument.name);
            group->setAttribute ("loVel", layer.loVel);
            group->setAttribute ("hiVel", layer.hiVel);
            group->setAttribute ("seqMode", "round_robin");
            group->setAttribute ("seqLength", layer.variants.size());
            group->setAttribute ("ampVelTrack", "0");
            // Unlike SFZ, this format follows the key by default, which would play the hit at another pitch
            // on every key but the root.
            group->setAttribute ("pitchKeyTrack", "0");
            if (instrument.chokeGroup > 0)
                group->setAttribute ("tags", chokeTag (instrument.chokeGroup));
            // An instrument with cutOffBy 2 is silenced by "choke2", the tag carried by the groups
            // whose chokeGroup is 2.
            if (instrument.cutOffBy > 0)
            {
                group->setAttribute ("silencedByTags", chokeTag (instrument.cutOffBy));
                group->setAttribute ("silencingMode", "fast");
            }
            if (layer.output >= 0)
            {
                // Output 0 goes to the main output, while 1 and up go to the auxiliary output of
                // the same number.
                group->setAttribute ("output1Target",
                                     layer.output == 0 ? juce::String ("MAIN_OUTPUT")
                                                       : "AUX_STEREO_OUTPUT_" + juce::String (layer.output));
                group->setAttribute ("output1Volume", "1.0");
            }
            for (int v = 0; v < layer.variants.size(); ++v)
            {
                auto* sample = group->createNewChildElement ("sample");
                sample->setAttribute ("path", layer.variants[v]);
                sample->setAttribute ("rootNote", instrument.rootKey);
                sample->setAttribute ("loNote", instrument.loKey);
                sample->setAttribute ("hiNote", instrument.hiKey);
                sample->setAttribute ("loVel", layer.loVel);
                sample->setAttribute ("hiVel", layer.hiVel);
                sample->setAttribute ("seqPosition", v + 1);
            }
        }
    return root;
}

} // namespace

bool writeTextReplacing (const juce::File& target, const juce::String& text)
{
    const auto utf8 = text.toUTF8();
    // The size counts the terminating zero, which does not belong in a text file, hence the 1
    // taken off.
    return writeFileReplacing (target, utf8.getAddress(), utf8.sizeInBytes() - 1);
}

juce::String renderDsPreset (const juce::Array<Instrument>& instruments, const KitInfo& info)
{
    // The format's only descriptive places are comments and the groups' names.
    juce::XmlElement::TextFormat format;
    // A custom header takes the place of the one JUCE would write, so the XML declaration has to
    // be spelled out here. It must stay ahead of the comments, as XML allows nothing before it.
    format.customHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    for (const auto& line : provenanceLines (info, instruments))
        format.customHeader << "\n<!-- " << line.replace ("--", "- -") << " -->";
    return createDsPreset (instruments)->toString (format);
}

juce::StringArray writeMappingFiles (const juce::File& folder, const juce::String& legalBaseName,
                                     const juce::Array<Instrument>& instruments,
                                     juce::Array<juce::File>& written, const KitInfo& info)
{
    // Both texts are complete before the first file is touched.
    const std::pair<juce::String, juce::String> mappings[] = {
        {sfzFileName (legalBaseName), renderSfz (instruments, info)},
        {dsPresetFileName (legalBaseName), renderDsPreset (instruments, info)},
    };

    juce::StringArray failed;
    // One failure does not stop the other file from being written. Files that succeed are added to
    // whatever `written` already holds, and an empty result means that both were written.
    for (const auto& [name, text] : mappings)
    {
        const auto file = folder.getChildFile (name);
        if (writeTextReplacing (file, text))
            written.add (file);
        else
            failed.add (name);
    }
    return failed;
}
} // namespace SamplerMapping
