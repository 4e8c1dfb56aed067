#include "HydrogenKit.h"

#include "BaseName.h"
#include "ReplaceFile.h"
#include "TarGzWriter.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <map>

namespace HydrogenKit
{
namespace
{
bool ownMicFiles (const SamplerMapping::Instrument& instrument)
{
    for (const auto& layer : instrument.layers)
        if (layer.output >= 0)
            return true;
    return false;
}

juce::String fileNameOf (const juce::String& path)
{
    return path.fromLastOccurrenceOf ("/", false, false);
}
} // namespace

juce::String layerFileName (const juce::String& variantPath, const SamplerMapping::Mic& mic, int numMics)
{
    const auto name = fileNameOf (variantPath);
    if (numMics <= 1)
        return name;
    return name.upToLastOccurrenceOf (".", false, false) + "_" + mic.name + "." +
           name.fromLastOccurrenceOf (".", false, false);
}

juce::Array<SamplerMapping::Layer> componentLayers (const SamplerMapping::Instrument& instrument, int mic)
{
    if (!ownMicFiles (instrument))
        return instrument.layers;
    juce::Array<SamplerMapping::Layer> layers;
    for (const auto& layer : instrument.layers)
        if (layer.output == mic)
            layers.add (layer);
    return layers;
}

int layersPerComponent (const SamplerMapping::Instrument& instrument)
{
    std::map<int, int> perOutput;
    for (const auto& layer : instrument.layers)
        perOutput[ownMicFiles (instrument) ? layer.output : -1] += layer.variants.size();
    int most = 0;
    for (const auto& [output, n] : perOutput)
        most = std::max (most, n);
    return most;
}

std::pair<float, float> layerRange (const SamplerMapping::Layer& layer)
{
    return {layer.loVel <= 1 ? 0.0f : (float)(layer.loVel - 1) / 127.0f,
            layer.hiVel >= 127 ? 1.0f : (float)layer.hiVel / 127.0f};
}

float componentRangeStep (int numInstruments, int numMics)
{
    // A key is id * 10 + min; two float steps at the largest key stay apart after the player's rounding.
    const float largestKey = 10.0f * (float)std::max (numInstruments - 1, 100) + 1.0f;
    const float step = 2.0f * (std::nextafter (largestKey, 2.0f * largestKey) - largestKey);
    return step * (float)numMics < 0.5f / 127.0f ? step : 0.0f;
}

namespace
{
juce::String kitName (const SamplerMapping::KitInfo& info)
{
    return makeLegalBaseName (info.name);
}

// Nine significant digits read back as the very float written, so a range's edge is exactly velocity / 127.
juce::String exact (float value)
{
    return juce::String (value, 9);
}

void add (juce::XmlElement& parent, const char* tag, const juce::String& text)
{
    parent.createNewChildElement (tag)->addTextElement (text);
}

// The mic's channels of a take file that holds every mic, as a WAV of their own in the take's format: the
// player plays whole files, so a kit of several mics needs one file per mic. The samples go across as
// integers, so that the mic's file holds exactly the take's samples.
bool writeMicChannels (const juce::File& take, const SamplerMapping::Mic& mic, const juce::File& target)
{
    auto stream = take.createInputStream();
    if (stream == nullptr)
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream.release(), true));
    if (reader == nullptr || reader->usesFloatingPointData ||
        mic.firstChannel + mic.numChannels > (int)reader->numChannels)
        return false;

    const int frames = (int)reader->lengthInSamples;
    juce::HeapBlock<int> data ((size_t)reader->numChannels * (size_t)frames);
    std::vector<int*> channels;
    for (int c = 0; c < (int)reader->numChannels; ++c)
        channels.push_back (data.get() + (size_t)c * (size_t)frames);
    if (!reader->read (channels.data(), (int)channels.size(), 0, frames, false))
        return false;

    juce::MemoryBlock bytes;
    {
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::MemoryOutputStream (bytes, false), reader->sampleRate,
                                 (unsigned int)mic.numChannels, (int)reader->bitsPerSample, {}, 0));
        std::vector<const int*> micChannels;
        for (int c = 0; c < mic.numChannels; ++c)
            micChannels.push_back (channels[(size_t)(mic.firstChannel + c)]);
        micChannels.push_back (nullptr);
        if (writer == nullptr || !writer->write (micChannels.data(), frames))
            return false;
    }
    return !bytes.isEmpty() && writeFileReplacing (target, bytes.getData(), bytes.getSize());
}

// BASE of a take file's name, "BASE_vNN_rrNN.wav" or "BASE_vNN_rrNN_MIC.wav" for one of `mics`; empty for
// a name that is not a take's.
juce::String takeBaseOf (const juce::String& fileName, const juce::Array<SamplerMapping::Mic>& mics)
{
    auto baseOf = [] (juce::String stem)
    {
        for (auto* tag : {"_rr", "_v"})
        {
            const int at = stem.lastIndexOf (tag);
            const auto digits = stem.substring (at + juce::String (tag).length());
            if (at <= 0 || digits.length() < 2 || !digits.containsOnly ("0123456789"))
                return juce::String();
            stem = stem.substring (0, at);
        }
        return stem;
    };
    if (!fileName.endsWith (".wav"))
        return {};
    const auto stem = fileName.dropLastCharacters (4);
    auto base = baseOf (stem);
    for (int m = 0; m < mics.size() && base.isEmpty(); ++m)
        if (stem.endsWith ("_" + mics[m].name))
            base = baseOf (stem.dropLastCharacters (mics[m].name.length() + 1));
    return base;
}

// Copies of takes an earlier save of this kit left that it no longer plays (fewer layers or variants): files
// named as a take of one of its drums (on one of its mics). Anything else in the folder is the user's.
void removeStaleTakes (const juce::File& folder, const juce::Array<SamplerMapping::Instrument>& instruments,
                       const juce::Array<SamplerMapping::Mic>& mics, const juce::Array<juce::File>& kept)
{
    juce::StringArray bases;
    for (const auto& instrument : instruments)
        for (const auto& layer : instrument.layers)
            for (const auto& variant : layer.variants)
                bases.addIfNotAlreadyThere (takeBaseOf (fileNameOf (variant), mics));
    bases.removeEmptyStrings();
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false))
        if (!kept.contains (file) && bases.contains (takeBaseOf (file.getFileName(), mics)))
            file.deleteFile();
}

bool hasVariants (const SamplerMapping::Instrument& instrument)
{
    for (const auto& layer : instrument.layers)
        if (layer.variants.size() > 1)
            return true;
    return false;
}
} // namespace

juce::String renderDrumkit (const juce::Array<SamplerMapping::Instrument>& instruments,
                            const SamplerMapping::KitInfo& info)
{
    const auto mics = SamplerMapping::micsOf (info, instruments);
    juce::XmlElement root ("drumkit_info");
    root.setAttribute ("xmlns", "http://www.hydrogen-music.org/drumkit");
    add (root, "name", kitName (info));
    add (root, "author", "Vantreel Sampler Rado " + info.toolVersion);
    add (root, "info", SamplerMapping::provenanceLines (info, instruments).joinIntoString ("\n"));
    add (root, "license", "undefined license");
    add (root, "image", "");
    add (root, "imageLicense", "undefined license");

    auto* components = root.createNewChildElement ("componentList");
    for (int m = 0; m < mics.size(); ++m)
    {
        auto* component = components->createNewChildElement ("drumkitComponent");
        add (*component, "id", juce::String (m));
        add (*component, "name", mics[m].name);
        add (*component, "volume", "1");
    }

    auto* list = root.createNewChildElement ("instrumentList");
    for (int i = 0; i < instruments.size(); ++i)
    {
        const auto& instrument = instruments.getReference (i);
        auto* element = list->createNewChildElement ("instrument");
        add (*element, "id", juce::String (i));
        add (*element, "name", instrument.name.isNotEmpty() ? instrument.name : kitName (info));
        add (*element, "volume", "1");
        add (*element, "isMuted", "false");
        add (*element, "isSoloed", "false");
        add (*element, "pan", "0");
        add (*element, "pitchOffset", "0");
        add (*element, "randomPitchFactor", "0");
        add (*element, "gain", "1");
        // The takes carry the level they were played at; velocity only chooses the layer, as in the .sfz.
        add (*element, "applyVelocity", "false");
        add (*element, "filterActive", "false");
        add (*element, "filterCutoff", "1");
        add (*element, "filterResonance", "0");
        add (*element, "Attack", "0");
        add (*element, "Decay", "0");
        add (*element, "Sustain", "1");
        add (*element, "Release", "1000");
        // A mute group stops every other member when one starts: the hi-hats of one choke group.
        const int group = std::max (instrument.chokeGroup, instrument.cutOffBy);
        add (*element, "muteGroup", juce::String (group > 0 ? group : -1));
        add (*element, "midiOutChannel", "-1");
        add (*element, "midiOutNote", juce::String (instrument.rootKey));
        add (*element, "isStopNote", "false");
        add (*element, "sampleSelectionAlgo", hasVariants (instrument) ? "ROUND_ROBIN" : "VELOCITY");
        add (*element, "isHihat", "-1");
        add (*element, "lower_cc", "0");
        add (*element, "higher_cc", "127");
        for (auto* fx : {"FX1Level", "FX2Level", "FX3Level", "FX4Level"})
            add (*element, fx, "0");

        // Every component's ranges start a step above the last one's (the first's a step above the
        // range's edge, so that a velocity on the edge plays the lower range's variants alone), each mic
        // taking turns of its own.
        const float step =
            hasVariants (instrument) ? componentRangeStep (instruments.size(), mics.size()) : 0.0f;
        for (int m = 0; m < mics.size(); ++m)
        {
            auto* component = element->createNewChildElement ("instrumentComponent");
            add (*component, "component_id", juce::String (m));
            add (*component, "gain", "1");
            for (const auto& layer : componentLayers (instrument, m))
            {
                const auto [lo, hi] = layerRange (layer);
                for (const auto& variant : layer.variants)
                {
                    auto* l = component->createNewChildElement ("layer");
                    add (*l, "filename",
                         layer.output >= 0 ? fileNameOf (variant)
                                           : layerFileName (variant, mics[m], mics.size()));
                    add (*l, "min", exact (lo + step * (float)(m + 1)));
                    add (*l, "max", exact (hi));
                    add (*l, "gain", "1");
                    add (*l, "pitch", "0");
                }
            }
        }
    }
    return root.toString();
}

Written write (const juce::File& takesFolder, const juce::File& parent,
               const juce::Array<SamplerMapping::Instrument>& instruments,
               const SamplerMapping::KitInfo& info)
{
    Written result;
    const auto name = kitName (info);
    result.folder = parent.getChildFile (name);
    result.archive = parent.getChildFile (name + ".h2drumkit");
    if (!result.folder.createDirectory())
    {
        result.error = "cannot create " + result.folder.getFullPathName();
        return result;
    }

    const auto mics = SamplerMapping::micsOf (info, instruments);
    juce::Array<juce::File> contents;
    juce::StringArray failed;
    for (const auto& instrument : instruments)
    {
        result.layersPerComponent = std::max (result.layersPerComponent, layersPerComponent (instrument));
        for (int m = 0; m < mics.size(); ++m)
            for (const auto& layer : componentLayers (instrument, m))
                for (const auto& variant : layer.variants)
                {
                    // The take files beside the other mappings stay the originals; the kit holds copies,
                    // so that the folder and the archive are whole on their own. A mic's own file is
                    // taken where a save wrote one per mic, or cut from the take that holds every mic.
                    const auto take = takesFolder.getChildFile (variant);
                    const auto fileName = layer.output >= 0 ? take.getFileName()
                                                            : layerFileName (variant, mics[m], mics.size());
                    const auto source = take.getSiblingFile (fileName);
                    const auto copy = result.folder.getChildFile (fileName);
                    if (source.existsAsFile() ? source.copyFileTo (copy)
                                              : writeMicChannels (take, mics[m], copy))
                        contents.add (copy);
                    else
                        failed.add (fileName);
                }
    }
    removeStaleTakes (result.folder, instruments, mics, contents);

    const auto drumkit = result.folder.getChildFile ("drumkit.xml");
    if (SamplerMapping::writeTextReplacing (drumkit, renderDrumkit (instruments, info)))
        contents.insert (0, drumkit);
    else
        failed.add (drumkit.getFileName());
    result.files = contents;

    if (failed.isEmpty())
    {
        if (TarGzWriter::write (result.archive, name, contents))
            result.files.add (result.archive);
        else
            failed.add (result.archive.getFileName());
    }
    result.ok = failed.isEmpty();
    if (!result.ok)
        result.error = "cannot write " + failed.joinIntoString (", ");
    return result;
}

juce::String maxLayersAdvice (int layers)
{
    if (layers <= defaultMaxLayers)
        return {};
    return "the Hydrogen kit has up to " + juce::String (layers) + " layers per instrument, Hydrogen plays " +
           juce::String (defaultMaxLayers) + " unless <maxLayers> in ~/.hydrogen/hydrogen.conf is set to " +
           juce::String (layers) + " or more";
}

juce::String roundRobinAdvice (const juce::Array<SamplerMapping::Instrument>& instruments,
                               const SamplerMapping::KitInfo& info)
{
    const auto mics = SamplerMapping::micsOf (info, instruments).size();
    bool variants = false;
    for (const auto& instrument : instruments)
        for (const auto& layer : instrument.layers)
            variants = variants || layer.variants.size() > 1;
    if (mics < 2 || !variants || componentRangeStep (instruments.size(), mics) > 0.0f)
        return {};
    return "the " + juce::String (mics) +
           " mics are too many for each to keep its own round-robin turn in "
           "Hydrogen 1.2.0, so the mics of a note play different variants: sample with --variants 1 for "
           "Hydrogen";
}
} // namespace HydrogenKit
