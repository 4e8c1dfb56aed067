// The layer model and the two mapping texts, without a processor.
#include "SamplerMapping.h"
#include "SfzReader.h"

#include <gtest/gtest.h>

using namespace SamplerMapping;
using namespace SfzReader;

namespace
{
// A full grid of `layers` x `variants` files named like a save names them.
juce::Array<SampleFile> grid (int layers, int variants, const juce::String& base = "kit")
{
    // Files are added layer by layer, with places counted from 0 but names from 1: layer 1,
    // variant 0 is kit_v02_rr01.wav. The zero in the names is literal, so keep both counts to 9 or
    // less.
    juce::Array<SampleFile> files;
    for (int r = 0; r < layers; ++r)
        for (int c = 0; c < variants; ++c)
            files.add ({r, c, base + "_v0" + juce::String (r + 1) + "_rr0" + juce::String (c + 1) + ".wav"});
    return files;
}
} // namespace

TEST (SamplerMapping, VelocityRangesTileOneTo127ForEveryLayerCount)
{
    // Known boundaries for a few counts, then the tiling rule for all of them.
    const std::map<int, std::vector<std::pair<int, int>>> known{
        {1, {{1, 127}}},
        {2, {{1, 63}, {64, 127}}},
        {3, {{1, 42}, {43, 84}, {85, 127}}},
        {6, {{1, 21}, {22, 42}, {43, 63}, {64, 84}, {85, 105}, {106, 127}}},
    };

    // The boundaries in the table are 127 * k / n rounded down: with n = 6 the fifth layer ends at
    // 105, from 105.8, and the sixth starts at 106. The table leaves out 4 and 5, which only the
    // tiling rule checks.
    for (int n = 1; n <= 6; ++n)
    {
        SCOPED_TRACE (n);
        const auto layers = buildLayers (grid (n, 2));
        ASSERT_EQ (layers.size(), n);
        // The velocity the coming layer has to start at, so a gap or an overlap fails at that
        // layer. It starts at 1 because a MIDI note-on with velocity 0 means note-off.
        int next = 1;
        for (const auto& layer : layers)
        {
            EXPECT_EQ (layer.loVel, next);
            EXPECT_GE (layer.hiVel, layer.loVel);
            EXPECT_EQ (layer.variants.size(), 2);
            next = layer.hiVel + 1;
        }
        EXPECT_EQ (next, 128);

        if (auto it = known.find (n); it != known.end())
        {
            for (int i = 0; i < n; ++i)
                EXPECT_EQ (std::make_pair (layers[i].loVel, layers[i].hiVel), it->second[(size_t)i]) << i;
        }
    }
}

TEST (SamplerMapping, LayersAndVariantsFollowTheFilesPlacesWhateverTheOrder)
{
    // A partial last layer, a layer left out (its file failed) and the entries in no particular order.
    juce::Array<SampleFile> files;
    for (const auto& f : std::vector<SampleFile>{
             {4, 0, "e1.wav"}, {0, 1, "a2.wav"}, {1, 0, "b1.wav"}, {0, 0, "a1.wav"}, {1, 1, "b2.wav"}})
        files.add (f);
    const auto layers = buildLayers (files);
    // Layer 4 closes up behind layer 1: empty places take no part of the velocity range, so its
    // file becomes the third of three and gets 85 to 127.
    ASSERT_EQ (layers.size(), 3);
    // a2 was added before a1, so variants are ordered by their place, not by arrival.
    EXPECT_EQ (layers[0].variants, juce::StringArray ({"a1.wav", "a2.wav"}));
    EXPECT_EQ (layers[1].variants, juce::StringArray ({"b1.wav", "b2.wav"}));
    EXPECT_EQ (layers[2].variants, juce::StringArray ({"e1.wav"}));
    EXPECT_EQ (layers[2].loVel, 85);
    EXPECT_EQ (layers[2].hiVel, 127);

    EXPECT_TRUE (buildLayers ({}).isEmpty());
}

TEST (SamplerMapping, SfzHasAGroupPerLayerAndARegionPerVariant)
{
    // The space in the name matters: the sample opcode has to read back whole, not stop at the
    // first blank.
    auto files = grid (2, 2, "my kit");
    files.removeLast(); // the loud layer holds one take
    const auto sections = parseSfz (renderSfz (buildLayers (files)));

    // Sections come as a flat list, where a region belongs to the group before it. seq_length
    // follows the takes a layer really holds: 2 for the soft layer and 1 for the loud one.
    const std::vector<std::pair<juce::String, std::map<juce::String, juce::String>>> expected{
        {"<group>", {{"lovel", "1"}, {"hivel", "63"}, {"seq_length", "2"}}},
        {"<region>", {{"seq_position", "1"}, {"sample", "my kit_v01_rr01.wav"}}},
        {"<region>", {{"seq_position", "2"}, {"sample", "my kit_v01_rr02.wav"}}},
        {"<group>", {{"lovel", "64"}, {"hivel", "127"}, {"seq_length", "1"}}},
        {"<region>", {{"seq_position", "1"}, {"sample", "my kit_v02_rr01.wav"}}},
    };
    ASSERT_EQ (sections.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (sections[i].header, expected[i].first);
        for (const auto& [key, value] : expected[i].second)
            EXPECT_EQ (opcode (sections[i], key), value) << key;

        if (sections[i].header == "<group>")
        {
            // Every key plays the hit as recorded: unpitched, once, at its own level.
            const std::map<juce::String, juce::String> playback{
                {"loop_mode", "one_shot"}, {"amp_veltrack", "0"},     {"lokey", "0"},
                {"hikey", "127"},          {"pitch_keycenter", "60"}, {"pitch_keytrack", "0"},
            };
            for (const auto& [key, value] : playback)
                EXPECT_EQ (opcode (sections[i], key), value) << key;
        }
    }
}

TEST (SamplerMapping, DsPresetEscapesFileNamesAndTheyReadBackUnchanged)
{
    // An ampersand, angle brackets with both kinds of quote, and a letter of two UTF-8 bytes. That
    // last name goes through CharPointer_UTF8 because a String made from a plain char pointer
    // expects ASCII.
    const juce::StringArray names{"a & b_v01_rr01.wav", "<\"quoted\">'s_v01_rr02.wav",
                                  juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9 kit.wav"))};
    juce::Array<SampleFile> files;
    // Places run (0, 0), (0, 1), (1, 0), so the preset lists the files in the order of names and
    // readBack can be compared with it directly.
    for (int i = 0; i < names.size(); ++i)
        files.add ({i / 2, i % 2, names[i]});

    const auto text = renderDsPreset (buildLayers (files));
    EXPECT_TRUE (text.contains ("a &amp; b_v01_rr01.wav")) << text;

    auto root = juce::XmlDocument::parse (text);
    ASSERT_NE (root, nullptr) << text;
    EXPECT_TRUE (root->hasTagName ("DecentSampler"));
    EXPECT_EQ (root->getStringAttribute ("minVersion"), "1.0.0");
    auto* groups = root->getChildByName ("groups");
    ASSERT_NE (groups, nullptr);

    juce::StringArray readBack;
    for (auto* group : groups->getChildWithTagNameIterator ("group"))
    {
        EXPECT_EQ (group->getStringAttribute ("seqMode"), "round_robin");
        EXPECT_EQ (group->getStringAttribute ("ampVelTrack"), "0");
        // Unpitched on every key, as in the .sfz: this format's default follows the key.
        EXPECT_EQ (group->getStringAttribute ("pitchKeyTrack"), "0");
        // Counts the samples as they come: seqPosition has to start at 1 again in each group, and
        // the final count is what seqLength must say.
        int position = 0;
        for (auto* sample : group->getChildWithTagNameIterator ("sample"))
        {
            readBack.add (sample->getStringAttribute ("path"));
            EXPECT_EQ (sample->getIntAttribute ("seqPosition"), ++position);
            EXPECT_EQ (sample->getIntAttribute ("loVel"), group->getIntAttribute ("loVel"));
            EXPECT_EQ (sample->getIntAttribute ("hiVel"), group->getIntAttribute ("hiVel"));
            EXPECT_EQ (sample->getStringAttribute ("rootNote"), "60");
            EXPECT_EQ (sample->getStringAttribute ("loNote"), "0");
            EXPECT_EQ (sample->getStringAttribute ("hiNote"), "127");
        }
        EXPECT_EQ (group->getIntAttribute ("seqLength"), position);
    }
    EXPECT_EQ (readBack, names);
}

TEST (SamplerMapping, KitInstrumentsPlayOnTheirOwnKeyAndChokeGroupsReachBothFiles)
{
    Instrument closedHat;
    closedHat.name = "hihat-closed";
    closedHat.loKey = closedHat.hiKey = closedHat.rootKey = 42;
    // The choke runs one way: the closed hat is in group 1 and the open hat is cut off by it. The
    // closed hat sets no cutOffBy, so the open one does not silence it.
    closedHat.chokeGroup = 1;
    closedHat.layers = buildLayers (grid (2, 1, "hihat-closed/hihat-closed"));
    Instrument openHat;
    openHat.name = "hihat-open";
    openHat.loKey = openHat.hiKey = openHat.rootKey = 46;
    openHat.cutOffBy = 1;
    openHat.layers = buildLayers (grid (1, 2, "hihat-open/hihat-open"));
    const juce::Array<Instrument> kit{closedHat, openHat};

    // (key, velocity range, choke opcodes, samples) per group, as both files must say it.
    struct Group
    {
        int key, loVel, hiVel;
        juce::String chokeGroup, cutOffBy;
        juce::StringArray samples;
    };
    const std::vector<Group> expected{
        {42, 1, 63, "1", "", {"hihat-closed/hihat-closed_v01_rr01.wav"}},
        {42, 64, 127, "1", "", {"hihat-closed/hihat-closed_v02_rr01.wav"}},
        {46, 1, 127, "", "1", {"hihat-open/hihat-open_v01_rr01.wav", "hihat-open/hihat-open_v01_rr02.wav"}},
    };

    std::vector<Group> fromSfz;
    for (const auto& section : parseSfz (renderSfz (kit)))
    {
        // A group opens a new entry and each region after it adds its sample to the last one,
        // which relies on the order of the sections.
        if (section.header == "<group>")
        {
            EXPECT_EQ (opcode (section, "lokey"), opcode (section, "hikey"));
            EXPECT_EQ (opcode (section, "pitch_keycenter"), opcode (section, "lokey"));
            // A choke opcode is left out where an instrument has none; that reads as an empty
            // string here, the same as an absent attribute in the preset.
            auto optional = [&section] (const char* key)
            { return section.opcodes.count (key) ? section.opcodes.at (key) : juce::String(); };
            fromSfz.push_back ({opcode (section, "lokey").getIntValue(),
                                opcode (section, "lovel").getIntValue(),
                                opcode (section, "hivel").getIntValue(),
                                optional ("group"),
                                optional ("off_by"),
                                {}});
        }
        else if (!fromSfz.empty())
            fromSfz.back().samples.add (opcode (section, "sample"));
    }

    std::vector<Group> fromPreset;
    auto root = juce::XmlDocument::parse (renderDsPreset (kit));
    ASSERT_NE (root, nullptr);
    for (auto* group : root->getChildByName ("groups")->getChildWithTagNameIterator ("group"))
    {
        // The preset's keys are read from the samples, not from the group, so the key starts at -1
        // and the sample loop sets it. A group without samples keeps -1 and fails against the
        // expected list.
        Group g{-1,
                group->getIntAttribute ("loVel"),
                group->getIntAttribute ("hiVel"),
                group->getStringAttribute ("tags"),
                group->getStringAttribute ("silencedByTags"),
                {}};
        if (g.cutOffBy.isNotEmpty())
        {
            EXPECT_EQ (group->getStringAttribute ("silencingMode"), "fast");
        }
        for (auto* sample : group->getChildWithTagNameIterator ("sample"))
        {
            EXPECT_EQ (sample->getIntAttribute ("loNote"), sample->getIntAttribute ("hiNote"));
            EXPECT_EQ (sample->getIntAttribute ("rootNote"), sample->getIntAttribute ("loNote"));
            g.key = sample->getIntAttribute ("rootNote");
            g.samples.add (sample->getStringAttribute ("path"));
        }
        fromPreset.push_back (g);
    }
    // Tags are names: what the open hat is silenced by must be the closing hat's tag. Then they are
    // compared as the .sfz's group numbers are.
    for (const auto& g : fromPreset)
    {
        // This has to come before the loop below, which turns each tag into the same "1" and so
        // would hide a tag that matches nothing.
        if (g.cutOffBy.isNotEmpty())
        {
            EXPECT_TRUE (std::any_of (fromPreset.begin(), fromPreset.end(),
                                      [&g] (const Group& other) { return other.chokeGroup == g.cutOffBy; }))
                << g.cutOffBy;
        }
    }
    // One number for all tags will do because the kit has a single choke group; with a second one
    // the two would look alike here.
    for (auto& g : fromPreset)
        for (auto* field : {&g.chokeGroup, &g.cutOffBy})
            if (field->isNotEmpty())
                *field = "1";

    for (const auto* read : {&fromSfz, &fromPreset})
    {
        SCOPED_TRACE (read == &fromSfz ? "sfz" : "dspreset");
        ASSERT_EQ (read->size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
        {
            SCOPED_TRACE (i);
            const auto& got = (*read)[i];
            EXPECT_EQ (got.key, expected[i].key);
            EXPECT_EQ (std::make_pair (got.loVel, got.hiVel),
                       std::make_pair (expected[i].loVel, expected[i].hiVel));
            EXPECT_EQ (got.chokeGroup, expected[i].chokeGroup);
            EXPECT_EQ (got.cutOffBy, expected[i].cutOffBy);
            EXPECT_EQ (got.samples, expected[i].samples);
        }
    }
}

TEST (SamplerMapping, BothFilesSayWhereTheTakesCameFrom)
{
    KitInfo info;
    info.name = "garage kit";
    info.sampleRate = 48000.0;
    info.toolVersion = "1.2.3";
    Instrument kick;
    kick.name = "kick";
    kick.drumName = "Bass Drum 1";
    kick.layers = buildLayers (grid (1, 1, "kick"));
    // The tom starts as the kick, with the same layers, and then loses its drum name, so its line
    // falls back to the key. The kick has a drum name, and its line does not mention the key.
    Instrument tom = kick;
    tom.name = "tom\nx"; // a line break in a name must not end the comment
    tom.drumName.clear();
    tom.rootKey = 48;

    const auto sfz = renderSfz ({kick, tom}, info);
    // Each expected line carries its newline, so nothing may follow: the rate must read 48000
    // without decimals, and the break in the tom's name must have become a space.
    for (auto* line : {"// written by Vantreel Sampler Rado 1.2.3\n", "// kit: garage kit\n",
                       "// recorded at 48000 Hz\n", "// kick: Bass Drum 1\n", "// tom x: key 48\n"})
        EXPECT_TRUE (sfz.contains (line)) << line << sfz;

    const auto preset = renderDsPreset ({kick, tom}, info);
    EXPECT_NE (juce::XmlDocument::parse (preset), nullptr) << preset;
    // Here the closing mark of each comment pins the end of the line, as the newline does in the
    // .sfz. The tom's line is looked for only there.
    for (auto* line : {"<!-- written by Vantreel Sampler Rado 1.2.3 -->", "<!-- recorded at 48000 Hz -->",
                       "<!-- kick: Bass Drum 1 -->"})
        EXPECT_TRUE (preset.contains (line)) << line << preset;
}
