#include "SamplerMapping.h"

#include <map>

namespace SamplerMapping
{
// Rows become layers from softest to loudest in ascending row order. Only rows that hold a file
// count, so files in rows 0, 2 and 5 give three layers that still cover velocities 1 to 127. If
// two files share a row and column, the later one in the array wins. No files give no layers, and
// the division by n is never reached.
juce::Array<Layer> buildLayers (const juce::Array<SampleFile>& files)
{
    std::map<int, std::map<int, juce::String>> rows; // row -> column -> file, both sorted
    for (const auto& f : files)
        rows[f.row][f.column] = f.fileName;

    juce::Array<Layer> layers;
    const int n = (int)rows.size();
    int i = 0;
    for (const auto& [row, columns] : rows)
    {
        // Integer arithmetic keeps the ranges exact: layer i ends where layer i + 1 starts, the last at 127.
        Layer layer;
        // With three rows the ranges are 1-42, 43-84 and 85-127. The + 1 keeps neighbours from
        // overlapping.
        layer.loVel = i * 127 / n + 1;
        layer.hiVel = (i + 1) * 127 / n;
        // Empty columns leave no gap: a row with a file only in column 1 gets one variant, which
        // the renderers number 1.
        for (const auto& [column, name] : columns)
            layer.variants.add (name);
        layers.add (layer);
        ++i;
    }
    return layers;
}

juce::String renderSfz (const juce::Array<Layer>& layers)
{
    juce::String text = "// Vantreel Sampler Rado kit: one group per velocity layer, its variants in turn\n";
    for (const auto& layer : layers)
    {
        // The takes already carry the level they were played at, so velocity only chooses the layer.
        text << "<group> lovel=" << layer.loVel << " hivel=" << layer.hiVel
             << " seq_length=" << layer.variants.size()
             << " loop_mode=one_shot amp_veltrack=0 lokey=0 hikey=127 pitch_keycenter=60 pitch_keytrack=0\n";
        // `sample=` ends its line: a file name may hold spaces, which would end any other opcode's value.
        for (int v = 0; v < layer.variants.size(); ++v)
            text << "<region> seq_position=" << (v + 1) << " sample=" << layer.variants[v] << "\n";
    }
    return text;
}

namespace
{
std::unique_ptr<juce::XmlElement> createDsPreset (const juce::Array<Layer>& layers)
{
    auto root = std::make_unique<juce::XmlElement> ("DecentSampler");
    root->setAttribute ("minVersion", "1.0.0");
    auto* groups = root->createNewChildElement ("groups");
    for (const auto& layer : layers)
    {
        auto* group = groups->createNewChildElement ("group");
        group->setAttribute ("loVel", layer.loVel);
        group->setAttribute ("hiVel", layer.hiVel);
        group->setAttribute ("seqMode", "round_robin");
        group->setAttribute ("seqLength", layer.variants.size());
        group->setAttribute ("ampVelTrack", "0");
        for (int v = 0; v < layer.variants.size(); ++v)
        {
            auto* sample = group->createNewChildElement ("sample");
            sample->setAttribute ("path", layer.variants[v]);
            sample->setAttribute ("rootNote", 60);
            sample->setAttribute ("loNote", 0);
            sample->setAttribute ("hiNote", 127);
            sample->setAttribute ("loVel", layer.loVel);
            sample->setAttribute ("hiVel", layer.hiVel);
            sample->setAttribute ("seqPosition", v + 1);
        }
    }
    return root;
}
} // namespace

juce::String renderDsPreset (const juce::Array<Layer>& layers)
{
    return createDsPreset (layers)->toString();
}
} // namespace SamplerMapping
