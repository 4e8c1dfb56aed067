#include "DrumGizmoKit.h"

#include "BaseName.h"

#include <map>

namespace DrumGizmoKit
{
float powerOf (float level)
{
    // A sample of power 0 would sit below every velocity's point; a silent take still gets the least one.
    return std::max (level, 1.0e-6f);
}

juce::StringArray channelNames (const SamplerMapping::Mic& mic)
{
    if (mic.numChannels == 1)
        return {mic.name};
    if (mic.numChannels == 2)
        return {mic.name + "-L", mic.name + "-R"};
    juce::StringArray names;
    for (int c = 0; c < mic.numChannels; ++c)
        names.add (mic.name + "-" + juce::String (c + 1));
    return names;
}

namespace
{
juce::String instrumentName (const SamplerMapping::Instrument& instrument,
                             const SamplerMapping::KitInfo& info)
{
    return instrument.name.isNotEmpty() ? instrument.name : makeLegalBaseName (info.name);
}

juce::String description (const juce::StringArray& lines)
{
    return lines.joinIntoString ("; ");
}

// The instrument's layers by the output they go to: -1 alone for takes whose one file holds every mic,
// otherwise 0, 1, ... for each mic's own files (--per-mic), every output with the same layers.
std::map<int, juce::Array<const SamplerMapping::Layer*>>
layersByOutput (const SamplerMapping::Instrument& instrument)
{
    std::map<int, juce::Array<const SamplerMapping::Layer*>> outputs;
    for (const auto& layer : instrument.layers)
        outputs[layer.output].add (&layer);
    return outputs;
}

// Every take of the instrument, quietest layer first, with one audio file per kit channel. A take in one
// file gives each kit channel the channel the mic recorded (1-based; a take with fewer channels than the mic
// repeats its last); a take split by mic gives it that mic's own file, whose channels are the mic's alone.
std::unique_ptr<juce::XmlElement> instrumentXml (const SamplerMapping::Instrument& instrument,
                                                 const SamplerMapping::KitInfo& info,
                                                 const juce::Array<SamplerMapping::Mic>& mics,
                                                 const juce::String& pathToTakes)
{
    const auto name = instrumentName (instrument, info);
    auto root = std::make_unique<juce::XmlElement> ("instrument");
    root->setAttribute ("version", "2.0");
    root->setAttribute ("name", name);
    juce::StringArray about{instrument.drumName.isNotEmpty() ? instrument.drumName
                                                             : "key " + juce::String (instrument.rootKey)};
    about.add ("from kit " + info.name);
    root->setAttribute ("description", description (about));

    auto* samples = root->createNewChildElement ("samples");
    const auto outputs = layersByOutput (instrument);
    if (outputs.empty())
        return root;
    const bool splitByMic = outputs.begin()->first >= 0;
    // The first output's layers stand for the take: every mic's file of a take has the same place and level.
    const auto& takes = outputs.begin()->second;
    int n = 0;
    for (int l = 0; l < takes.size(); ++l)
        for (int v = 0; v < takes[l]->variants.size(); ++v)
        {
            auto* sample = samples->createNewChildElement ("sample");
            sample->setAttribute ("name", name + "-" + juce::String (++n));
            sample->setAttribute ("power", juce::String (powerOf (takes[l]->levels[v]), 9));
            for (int m = 0; m < mics.size(); ++m)
            {
                const auto& mic = mics.getReference (m);
                const auto own = outputs.find (m);
                // A mic without files of its own stays silent in this instrument.
                if (splitByMic &&
                    (own == outputs.end() || l >= own->second.size() || v >= own->second[l]->variants.size()))
                    continue;
                const auto& file = splitByMic ? own->second[l]->variants[v] : takes[l]->variants[v];
                const auto channels = channelNames (mic);
                for (int c = 0; c < channels.size(); ++c)
                {
                    auto* audio = sample->createNewChildElement ("audiofile");
                    audio->setAttribute ("channel", channels[c]);
                    audio->setAttribute ("file", pathToTakes + file);
                    audio->setAttribute (
                        "filechannel",
                        splitByMic ? c + 1 : std::min (mic.firstChannel + c, instrument.channels - 1) + 1);
                }
            }
        }
    return root;
}
} // namespace

juce::String problem (const juce::Array<SamplerMapping::Instrument>& instruments,
                      const SamplerMapping::KitInfo& info)
{
    for (const auto& instrument : instruments)
        for (const auto& layer : instrument.layers)
            if (layer.output >= info.mics.size())
                return "its takes are split by mic, but the drums' mics differ";
    return {};
}

juce::Array<File> render (const juce::Array<SamplerMapping::Instrument>& instruments,
                          const SamplerMapping::KitInfo& info, const juce::String& pathToTakes)
{
    const auto mics = SamplerMapping::micsOf (info, instruments);
    juce::Array<File> files;

    juce::XmlElement kit ("drumkit");
    kit.setAttribute ("version", "1.0");
    kit.setAttribute ("name", info.name);
    kit.setAttribute ("description", description (SamplerMapping::provenanceLines (info, instruments)));
    if (info.sampleRate > 0.0)
        kit.setAttribute ("samplerate", juce::roundToInt (info.sampleRate));
    auto* channels = kit.createNewChildElement ("channels");
    for (const auto& mic : mics)
        for (const auto& channel : channelNames (mic))
            channels->createNewChildElement ("channel")->setAttribute ("name", channel);

    juce::XmlElement midimap ("midimap");
    auto* list = kit.createNewChildElement ("instruments");
    for (const auto& instrument : instruments)
    {
        const auto name = instrumentName (instrument, info);
        const auto file = name + ".xml";
        auto* element = list->createNewChildElement ("instrument");
        element->setAttribute ("name", name);
        element->setAttribute ("file", file);

        // Starting a drum of choke group g stops the drums cut off by g, as the .sfz's group/off_by do.
        if (instrument.chokeGroup > 0)
        {
            juce::XmlElement chokes ("chokes");
            for (const auto& other : instruments)
                if (other.cutOffBy == instrument.chokeGroup)
                {
                    auto* choke = chokes.createNewChildElement ("choke");
                    choke->setAttribute ("instrument", instrumentName (other, info));
                    choke->setAttribute ("choketime", 68);
                }
            if (chokes.getNumChildElements() > 0)
                element->addChildElement (new juce::XmlElement (chokes));
        }

        for (const auto& mic : mics)
            for (const auto& channel : channelNames (mic))
            {
                auto* map = element->createNewChildElement ("channelmap");
                map->setAttribute ("in", channel);
                map->setAttribute ("out", channel);
                if (mic.detection)
                    map->setAttribute ("main", "true");
            }

        for (int key = instrument.loKey; key <= instrument.hiKey; ++key)
        {
            auto* map = midimap.createNewChildElement ("map");
            map->setAttribute ("note", key);
            map->setAttribute ("instr", name);
        }
        files.add ({file, instrumentXml (instrument, info, mics, pathToTakes)->toString()});
    }

    files.insert (0, {drumkitFileName, kit.toString()});
    files.insert (1, {midimapFileName, midimap.toString()});
    return files;
}
} // namespace DrumGizmoKit
