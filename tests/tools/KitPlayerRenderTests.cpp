// Kits written by autosample --kit from real drums (Debian's hydrogen-data), played by the drum samplers
// they are written for: DrumGizmo renders a MIDI file, Hydrogen a song, both without a display or a
// sound card. Every note's render is compared sample for sample with the take the kit says it plays.
#include "ToolTestSupport.h"
#include "engine/KitRecordings.h"
#include "engine/SamplerRender.h"
#include "engine/SfzReader.h"
#include "KitFormats.h"
#include "MissingFixture.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>

using namespace ToolTest;

namespace
{
const juce::File hydrogenKit ("/usr/share/hydrogen/data/drumkits/GMRockKit");
constexpr double rate = 44100.0;
constexpr float exactly = 1.0e-6f; // 24-bit takes through float players: the same samples

using drumKit::Drum;
using drumKit::drums;
// Four strengths per drum: two velocity layers of two round-robin variants.
const char* const strengths[] = {"Hardest", "Softest", "Hard", "Soft"};

struct Take
{
    juce::String path; // relative to the kit folder; split by mic, its first mic's file
    int layer = 0, variant = 0;
    juce::AudioBuffer<float> audio; // every mic's channels, in the order of the mics
    // Split by mic: each mic's file (relative to the kit folder) and its first channel in `audio`.
    std::map<juce::String, int> micFiles;
};

juce::String relativeTo (const juce::File& file, const juce::File& folder)
{
    return file.getRelativePathFrom (folder).replaceCharacter ('\\', '/');
}

// Largest difference of `render` channel `rc` from `at` against `take` channel `tc` over `length` frames;
// render frames outside the file count as silence.
float difference (const juce::AudioBuffer<float>& render, int rc, int at,
                  const juce::AudioBuffer<float>& take, int tc, int length, int takeFrom = 0)
{
    float worst = 0.0f;
    for (int i = 0; i < length; ++i)
    {
        const int r = at + i, t = takeFrom + i;
        const float rendered = r >= 0 && r < render.getNumSamples() ? render.getSample (rc, r) : 0.0f;
        const float expected = t >= 0 && t < take.getNumSamples() ? take.getSample (tc, t) : 0.0f;
        worst = std::max (worst, std::abs (rendered - expected));
    }
    return worst;
}

// The first frame in [from, to] where the render holds the take's opening exactly, or -1.
int findTake (const juce::AudioBuffer<float>& render, int rc, const juce::AudioBuffer<float>& take, int tc,
              int from, int to)
{
    const int probe = std::min (2048, take.getNumSamples());
    // The opening's loudest sample first: a quiet pre-roll matches a silent render for a long way, which
    // made the search over a wide window take minutes in the sanitizer's build.
    int loudest = 0;
    for (int i = 1; i < probe; ++i)
        if (std::abs (take.getSample (tc, i)) > std::abs (take.getSample (tc, loudest)))
            loudest = i;
    for (int at = std::max (0, from); at <= to && at + probe <= render.getNumSamples(); ++at)
    {
        if (std::abs (render.getSample (rc, at + loudest) - take.getSample (tc, loudest)) > exactly)
            continue;
        int i = 0;
        while (i < probe && std::abs (render.getSample (rc, at + i) - take.getSample (tc, i)) <= exactly)
            ++i;
        if (i == probe)
            return at;
    }
    return -1;
}

double rmsOf (const juce::AudioBuffer<float>& audio)
{
    double sum = 0.0;
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            sum += (double)audio.getSample (c, i) * audio.getSample (c, i);
    return std::sqrt (sum / ((double)audio.getNumChannels() * audio.getNumSamples()));
}

juce::AudioBuffer<float> readWav (const juce::File& file)
{
    double r = 0.0;
    return readAudio (file, r);
}

// A drum's multi-mic recording: its close mic at half level (so that Hydrogen's mix of every mic stays
// below full scale), an overhead pair and a room pair later and quieter, and another drum's close mic
// hearing it as bleed under the start level. The kit's channels follow from the files' names.
const std::vector<MicPlacement> micPlaces = {{0, 0.5f, 0.0},   {1, 0.12f, 4.2},  {2, 0.11f, 4.6},
                                             {3, 0.06f, 11.5}, {4, 0.05f, 12.7}, {5, 0.005f, 1.1}};
const std::tuple<const char*, int, int> micFiles[] = {
    {"close", 0, 1}, {"oh", 1, 2}, {"room", 3, 2}, {"bleed", 5, 1}};

class KitPlayers : public FolderTest
{
protected:
    juce::File kit;
    juce::StringArray kitArguments;                  // the command line that wrote it
    juce::String mappingNotes;                       // what its listing told, one note a line
    std::map<juce::String, std::vector<Take>> takes; // by drum name, in grid order

    // Whether each drum is recorded as a multi-mic session (see micPlaces) rather than in stereo.
    virtual bool multiMic() const { return false; }
    int takeChannels() const { return multiMic() ? 6 : 2; }
    // Four takes per drum: two velocity layers of two round-robin variants unless a kit says otherwise.
    virtual juce::StringArray grid() const { return {"--layers", "2", "--variants", "2"}; }
    virtual int takesPerDrum() const { return 4; }
    // Whether a multi-mic kit writes each take as one file per mic (--per-mic).
    virtual bool perMic() const { return false; }
    // What the kit's powers must stand for: the loudness of the detection mics.
    double loudnessOf (const Take& take) const
    {
        if (!multiMic())
            return rmsOf (take.audio);
        juce::AudioBuffer<float> close (1, take.audio.getNumSamples());
        close.copyFrom (0, 0, take.audio, 0, 0, take.audio.getNumSamples());
        return rmsOf (close);
    }

    void SetUp() override
    {
        if (!hydrogenKit.isDirectory())
            VANTREEL_MISSING_FIXTURE ("hydrogen-data is not installed");
        for (auto* program : {"drumgizmo", "dgvalidator", "h2cli"})
            if (!SamplerRender::onPath (program))
                VANTREEL_MISSING_FIXTURE (juce::String (program) +
                                          " is missing: install the Debian packages drumgizmo and hydrogen "
                                          "(scripts/install-deps.sh test does)");
        FolderTest::SetUp();
        ASSERT_NO_FATAL_FAILURE (makeKit());
    }

    // Each drum's recording in stereo (the right channel a little later and quieter, so that the channels
    // differ), its strengths in no order of loudness, through autosample --kit into every format.
    void makeKit()
    {
        juce::StringArray args{"--kit"};
        for (const auto& d : drums)
        {
            std::vector<juce::AudioBuffer<float>> hits;
            int total = (int)rate;
            for (auto* s : strengths)
            {
                hits.push_back (
                    readWav (hydrogenKit.getChildFile (juce::String (d.hydrogen) + "-" + s + ".wav")));
                total += hits.back().getNumSamples() + (int)rate;
            }
            juce::AudioBuffer<float> recording (takeChannels(), total);
            recording.clear();
            int at = (int)(rate / 2);
            for (const auto& hit : hits)
            {
                if (multiMic())
                {
                    placeOnMics (recording, hit, at / rate, 1.0f, micPlaces, rate);
                }
                else
                {
                    recording.copyFrom (0, at, hit, 0, 0, hit.getNumSamples());
                    recording.addFrom (1, at + 7, hit, 0, 0, hit.getNumSamples() - 7, 0.5f);
                }
                at += hit.getNumSamples() + (int)rate;
            }
            if (!multiMic())
            {
                writeAudio (folder.getChildFile (juce::String (d.name) + ".wav"), recording, rate, 24);
                args.add (juce::String (d.name) + "=" + d.name + ".wav");
                continue;
            }
            // One file per mic in the drum's own folder, as a DAW exports them: every drum has the same mics.
            for (const auto& [mic, first, count] : micFiles)
            {
                juce::AudioBuffer<float> part (count, recording.getNumSamples());
                for (int c = 0; c < count; ++c)
                    part.copyFrom (c, 0, recording, first + c, 0, recording.getNumSamples());
                const auto path = juce::String (d.name) + "/" + mic + ".wav";
                folder.getChildFile (path).getParentDirectory().createDirectory();
                writeAudio (folder.getChildFile (path), part, rate, 24);
                args.add (juce::String (d.name) + "=" + path);
            }
        }
        args.addArray ({"-o", "kit", "--formats", "all", "--json"});
        args.addArray (grid());
        if (multiMic())
            args.addArray ({"--detect", "close"});
        if (perMic())
            args.add ("--per-mic");
        kitArguments = args;
        const auto r = runTool (args, folder);
        ASSERT_EQ (r.exitCode, 0) << r.err;
        juce::var doc;
        ASSERT_TRUE (juce::JSON::parse (r.out, doc).wasOk()) << r.out;
        kit = folder.getChildFile ("kit");
        for (const auto& note : *doc["mappingNotes"].getArray())
            mappingNotes << note.toString() << "\n";

        for (int i = 0; i < (int)std::size (drums); ++i)
        {
            const auto& list = doc["instruments"][i]["takes"];
            ASSERT_EQ (list.size(), takesPerDrum()) << r.out;
            for (int t = 0; t < list.size(); ++t)
            {
                Take take;
                const juce::File file (list[t]["path"].toString());
                take.path = relativeTo (file, kit);
                take.layer = (int)list[t]["row"] - 1;
                take.variant = (int)list[t]["column"] - 1;
                take.audio = readWav (file);
                if (perMic())
                {
                    // The mics' files side by side make the take a single file would hold.
                    const auto* names = list[t]["micFiles"].getArray();
                    ASSERT_NE (names, nullptr) << r.out;
                    ASSERT_EQ (names->size(), (int)std::size (micFiles));
                    take.audio.setSize (takeChannels(), take.audio.getNumSamples(), true, true);
                    int channel = 0;
                    for (const auto& name : *names)
                    {
                        const auto micFile = file.getSiblingFile (name.toString());
                        const auto audio = readWav (micFile);
                        ASSERT_EQ (audio.getNumSamples(), take.audio.getNumSamples()) << name.toString();
                        ASSERT_LE (channel + audio.getNumChannels(), takeChannels());
                        for (int c = 0; c < audio.getNumChannels(); ++c)
                            take.audio.copyFrom (channel + c, 0, audio, c, 0, audio.getNumSamples());
                        take.micFiles[relativeTo (micFile, kit)] = channel;
                        channel += audio.getNumChannels();
                    }
                    ASSERT_EQ (channel, takeChannels());
                }
                ASSERT_EQ (take.audio.getNumChannels(), takeChannels());
                takes[drums[i].name].push_back (std::move (take));
            }
        }
    }

    const Take* takeAt (const juce::String& drum, const juce::String& path) const
    {
        for (const auto& t : takes.at (drum))
            if (t.path == path)
                return &t;
        return nullptr;
    }

    // The take a file of the kit belongs to, and the channel of the take where the file's first one is.
    std::pair<const Take*, int> takeOfFile (const juce::String& drum, const juce::String& path) const
    {
        for (const auto& t : takes.at (drum))
            if (t.micFiles.empty() ? t.path == path : t.micFiles.count (path) != 0)
                return {&t, t.micFiles.empty() ? 0 : t.micFiles.at (path)};
        return {nullptr, 0};
    }
};

// Takes (file names) each format plays at a velocity on a drum: the .sfz's and .dspreset's groups that hold
// it, the Hydrogen kit's first layer whose range holds velocity / 127 and the layers sharing that range.
struct KitMaps
{
    std::vector<SfzReader::SfzSection> sfz;
    std::unique_ptr<juce::XmlElement> preset, hydrogen;

    explicit KitMaps (const juce::File& kit)
        : sfz (SfzReader::parseSfz (kit.getChildFile ("kit.sfz").loadFileAsString()))
        , preset (juce::XmlDocument::parse (kit.getChildFile ("kit.dspreset")))
        , hydrogen (juce::XmlDocument::parse (kit.getChildFile ("hydrogen/kit/drumkit.xml")))
    {
    }

    static juce::String fileName (const juce::String& path)
    {
        return path.fromLastOccurrenceOf ("/", false, false);
    }

    juce::StringArray sfzTakes (int key, int velocity) const
    {
        juce::StringArray files;
        bool inGroup = false;
        for (const auto& section : sfz)
        {
            auto opcode = [&] (const char* name)
            { return section.opcodes.count (name) ? section.opcodes.at (name).getIntValue() : -1; };
            if (section.header == "<group>")
                inGroup =
                    opcode ("lokey") == key && opcode ("lovel") <= velocity && velocity <= opcode ("hivel");
            else if (section.header == "<region>" && inGroup)
                files.add (fileName (section.opcodes.at ("sample")));
        }
        return files;
    }

    juce::StringArray presetTakes (int key, int velocity) const
    {
        juce::StringArray files;
        for (auto* group : preset->getChildByName ("groups")->getChildWithTagNameIterator ("group"))
            for (auto* s : group->getChildWithTagNameIterator ("sample"))
                if (s->getIntAttribute ("loNote") == key && s->getIntAttribute ("loVel") <= velocity &&
                    velocity <= s->getIntAttribute ("hiVel"))
                    files.add (fileName (s->getStringAttribute ("path")));
        return files;
    }

    juce::StringArray hydrogenTakes (const juce::String& drum, int velocity) const
    {
        const float v = (float)velocity / 127.0f;
        for (auto* i :
             hydrogen->getChildByName ("instrumentList")->getChildWithTagNameIterator ("instrument"))
        {
            if (i->getChildElementAllSubText ("name", {}) != drum)
                continue;
            juce::StringArray files;
            std::optional<std::pair<float, float>> range;
            for (auto* l : i->getChildByName ("instrumentComponent")->getChildWithTagNameIterator ("layer"))
            {
                const std::pair<float, float> r{l->getChildElementAllSubText ("min", {}).getFloatValue(),
                                                l->getChildElementAllSubText ("max", {}).getFloatValue()};
                if (!range && r.first <= v && v <= r.second)
                    range = r;
                if (range && r == *range)
                    files.add (l->getChildElementAllSubText ("filename", {}));
            }
            return files;
        }
        return {};
    }
};

// ---------------------------------------------------------------------------------------------------------
// The formats of one kit agree

TEST_F (KitPlayers, SfzDsPresetAndHydrogenPlayTheSameTakesAtEveryVelocityWithEqualOrMeasuredRanges)
{
    // The same recordings again with the ranges placed on the kit's loudness curve.
    auto measuredArguments = kitArguments;
    measuredArguments.set (measuredArguments.indexOf ("kit"), "measured");
    measuredArguments.addArray ({"--velocity=measured", "--base", "kit"});
    const auto r = runTool (measuredArguments, folder);
    ASSERT_EQ (r.exitCode, 0) << r.err;

    std::map<juce::String, std::vector<juce::StringArray>> byKit; // kit -> per drum and velocity
    for (const auto& kitFolder : {kit, folder.getChildFile ("measured")})
    {
        SCOPED_TRACE (kitFolder.getFileName());
        const KitMaps maps (kitFolder);
        ASSERT_NE (maps.preset, nullptr);
        ASSERT_NE (maps.hydrogen, nullptr);
        for (const auto& d : drums)
            for (int v = 1; v <= 127; ++v)
            {
                SCOPED_TRACE (juce::String (d.name) + " velocity " + juce::String (v));
                const auto sfzTakes = maps.sfzTakes (d.key, v);
                ASSERT_EQ (sfzTakes.size(), 2) << "one layer of two variants";
                EXPECT_EQ (maps.presetTakes (d.key, v), sfzTakes);
                EXPECT_EQ (maps.hydrogenTakes (d.name, v), sfzTakes);
                byKit[kitFolder.getFileName()].push_back (sfzTakes);
            }
    }
    // The measured ranges are not the equal split: the loudness of these drums is far from even.
    int moved = 0;
    for (size_t i = 0; i < byKit["kit"].size(); ++i)
        moved += byKit["kit"][i] != byKit["measured"][i] ? 1 : 0;
    EXPECT_GT (moved, 0) << "no drum and velocity changed layer";

    // DrumGizmo has no layers: it holds every take the .sfz does, each once.
    for (const auto& d : drums)
    {
        auto instrument =
            juce::XmlDocument::parse (kit.getChildFile ("drumgizmo/kit/" + juce::String (d.name) + ".xml"));
        ASSERT_NE (instrument, nullptr);
        juce::StringArray gizmoFiles, sfzFiles;
        for (auto* s : instrument->getChildByName ("samples")->getChildWithTagNameIterator ("sample"))
            gizmoFiles.add (KitMaps::fileName (s->getChildByName ("audiofile")->getStringAttribute ("file")));
        for (const int v : {1, 127})
            sfzFiles.addArray (KitMaps (kit).sfzTakes (d.key, v));
        gizmoFiles.sort (false);
        sfzFiles.sort (false);
        EXPECT_EQ (gizmoFiles, sfzFiles) << d.name;
    }
}

// ---------------------------------------------------------------------------------------------------------
// DrumGizmo

// Where DrumGizmo 0.9.20's MIDI file engine sounds a note at sample `e` (measured): its engine hands the
// absolute time on as the offset inside the 1024-frame block it plays, less 144 frames from its start-up.
int drumGizmoOnset (int e)
{
    const int block = e < 1025 ? 0 : (e - 1025) / 1024 + 1;
    return 1024 * block + e - 144;
}

// Where the choke of a voice that sounds from `voiceOnset` starts, for a choking note at sample `e`
// (measured): the same absolute time is taken as an offset, here inside the choked voice.
int drumGizmoChokeStart (int voiceOnset, int e)
{
    return voiceOnset + e + 2;
}

// One tick per sample at 44.1 kHz: 22050 ticks a quarter note at 120 beats per minute.
void writeSampleTimedMidi (const juce::File& file, const std::vector<std::tuple<int, int, int>>& notes)
{
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0.0);
    for (const auto& [at, key, velocity] : notes)
    {
        track.addEvent (juce::MidiMessage::noteOn (10, key, (juce::uint8)velocity), at);
        track.addEvent (juce::MidiMessage::noteOff (10, key), at + 4410);
    }
    track.sort();
    track.updateMatchedPairs();
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (22050);
    midi.addTrack (track);
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (midi.writeTo (out));
}

struct GizmoSample
{
    float power;
    juce::String path;                   // of the take, relative to the kit folder
    std::map<juce::String, int> channel; // kit channel -> 0-based channel of the take (all its mics)
};

class DrumGizmoRender : public KitPlayers
{
protected:
    juce::File gizmo;
    std::map<juce::String, std::vector<GizmoSample>> samples; // by drum

    void SetUp() override
    {
        KitPlayers::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        gizmo = kit.getChildFile ("drumgizmo/kit");
        for (const auto& d : drums)
        {
            auto xml = juce::XmlDocument::parse (gizmo.getChildFile (juce::String (d.name) + ".xml"));
            ASSERT_NE (xml, nullptr) << d.name;
            for (auto* s : xml->getChildByName ("samples")->getChildWithTagNameIterator ("sample"))
            {
                GizmoSample sample{(float)s->getDoubleAttribute ("power"), {}, {}};
                // Every audio file of a sample is a file of one take, in one file or one per mic.
                for (auto* a : s->getChildWithTagNameIterator ("audiofile"))
                {
                    const auto file = relativeTo (gizmo.getChildFile (a->getStringAttribute ("file")), kit);
                    const auto [take, first] = takeOfFile (d.name, file);
                    ASSERT_NE (take, nullptr) << file << " is no take's file";
                    if (sample.path.isEmpty())
                        sample.path = take->path;
                    ASSERT_EQ (sample.path, take->path) << "one sample plays files of two takes";
                    sample.channel[a->getStringAttribute ("channel")] =
                        first + a->getIntAttribute ("filechannel") - 1;
                }
                samples[d.name].push_back (sample);
            }
        }
    }

    // Renders `notes` (sample time, key, velocity) and returns each kit channel's render by name.
    std::map<juce::String, juce::AudioBuffer<float>>
    render (const std::vector<std::tuple<int, int, int>>& notes, const juce::String& name)
    {
        const auto midi = folder.getChildFile (name + ".mid");
        writeSampleTimedMidi (midi, notes);
        const auto out = folder.getChildFile (name);
        EXPECT_TRUE (out.createDirectory().wasOk());
        const auto r = SamplerRender::run (
            {"drumgizmo", "-i", "midifile", "-I",
             "file=" + midi.getFullPathName() +
                 ",midimap=" + gizmo.getChildFile ("midimap.xml").getFullPathName(),
             "-o", "wavfile", "-O", "file=" + out.getFullPathName() + "/render", "-p",
             "close=1,diverse=0,random=0", gizmo.getChildFile ("drumkit.xml").getFullPathName()});
        EXPECT_EQ (r.exitCode, 0) << r.output;

        std::map<juce::String, juce::AudioBuffer<float>> channels;
        for (const auto& f : out.findChildFiles (juce::File::findFiles, false, "render*.wav"))
        {
            // render<channel>-<index>.wav
            const auto channel =
                f.getFileNameWithoutExtension().substring (6).upToLastOccurrenceOf ("-", false, false);
            channels[channel] = readWav (f);
        }
        return channels;
    }

    // The sample a velocity must play: the take whose loudness, measured here from its file, lies nearest
    // to the velocity's point on the drum's range of loudness (what the kit's powers must stand for).
    const GizmoSample& expectedSample (const juce::String& drum, int velocity) const
    {
        const auto& list = samples.at (drum);
        std::vector<double> loudness;
        for (const auto& s : list)
            loudness.push_back (loudnessOf (*takeAt (drum, s.path)));
        const auto [lo, hi] = std::minmax_element (loudness.begin(), loudness.end());
        const double point = *lo + (*hi - *lo) * velocity / 127.0;
        size_t best = 0;
        for (size_t i = 0; i < list.size(); ++i)
            if (std::abs (loudness[i] - point) < std::abs (loudness[best] - point))
                best = i;
        return list[best];
    }

    // A kit written by --kit, validated and rendered: every note plays, on each kit channel, its channel of
    // the take whose power is nearest to the note's velocity, at the timing rule's frame and sample for
    // sample. `kitChannels` is each kit channel's channel of the take files.
    void checkEveryNote (const std::map<juce::String, int>& kitChannels, const char* label)
    {
        const auto check =
            SamplerRender::run ({"dgvalidator", gizmo.getChildFile ("drumkit.xml").getFullPathName()});
        EXPECT_EQ (check.exitCode, 0) << check.output;

        // Every take is a sample whose power is its measured loudness, with each of its channels mapped.
        for (const auto& d : drums)
        {
            ASSERT_EQ (samples[d.name].size(), 4u) << d.name;
            for (const auto& s : samples[d.name])
            {
                const auto* take = takeAt (d.name, s.path);
                ASSERT_NE (take, nullptr) << s.path;
                EXPECT_NEAR (s.power, loudnessOf (*take), 0.01 * s.power) << s.path;
                EXPECT_EQ (s.channel, kitChannels) << s.path;
            }
        }

        // Per drum: velocity 1, 127 and the velocity at each take's own power; the first note in the render's
        // first block, the rest 1.5 s apart.
        struct Played
        {
            juce::String drum;
            int at, velocity;
        };
        std::vector<Played> played;
        std::vector<std::tuple<int, int, int>> notes;
        int at = 500;
        for (const auto& d : drums)
        {
            std::set<int> velocities{1, 127};
            const auto& list = samples[d.name];
            const auto [lo, hi] = std::minmax_element (list.begin(), list.end(),
                                                       [] (auto& a, auto& b) { return a.power < b.power; });
            for (const auto& s : list)
                velocities.insert (juce::jlimit (
                    1, 127, juce::roundToInt (127.0f * (s.power - lo->power) / (hi->power - lo->power))));
            ASSERT_GE (velocities.size(), 3u);
            for (const int v : velocities)
            {
                played.push_back ({d.name, at, v});
                notes.emplace_back (at, d.key, v);
                at += (int)(1.5 * rate);
            }
        }
        auto channels = render (notes, "notes");
        ASSERT_EQ (channels.size(), kitChannels.size());

        int matched = 0, onTime = 0;
        std::map<juce::String, std::set<juce::String>> picked;
        for (size_t n = 0; n < played.size(); ++n)
        {
            const auto& p = played[n];
            const auto& expected = expectedSample (p.drum, p.velocity);
            const auto& take = *takeAt (p.drum, expected.path);
            picked[p.drum].insert (expected.path);
            SCOPED_TRACE (p.drum + " velocity " + juce::String (p.velocity) + " at " + juce::String (p.at) +
                          ": " + expected.path);

            // The render up to the next note's onset holds this take alone.
            const int onset = drumGizmoOnset (p.at);
            const int next = n + 1 < played.size() ? drumGizmoOnset (played[n + 1].at)
                                                   : onset + take.audio.getNumSamples();
            bool exact = true;
            for (const auto& [name, audio] : channels)
            {
                const int found =
                    findTake (audio, 0, take.audio, expected.channel.at (name), p.at - 2048, 2 * p.at + 2048);
                EXPECT_EQ (found, onset) << name << ": the take is not where the timing rule puts it";
                onTime += found == onset ? 1 : 0;
                const float diff =
                    difference (audio, 0, onset, take.audio, expected.channel.at (name), next - onset);
                EXPECT_LE (diff, exactly) << name;
                exact = exact && diff <= exactly;
            }
            matched += exact ? 1 : 0;
        }
        // Every drum played at least three of its takes.
        for (const auto& d : drums)
            EXPECT_GE (picked[d.name].size(), 3u) << d.name;
        std::cout << "[ " << label << " ] notes rendered " << played.size() << ", matched exactly " << matched
                  << ", channels on the timing rule " << onTime << " of "
                  << kitChannels.size() * played.size() << "\n";
    }
};
} // namespace

namespace
{
// The same kit recorded on six mics of four files per drum, its takes written as one file each or as one
// file per mic.
class MultiMicDrumGizmoRender : public DrumGizmoRender, public ::testing::WithParamInterface<bool>
{
protected:
    bool multiMic() const override { return true; }
    bool perMic() const override { return GetParam(); }
};
} // namespace

TEST_F (DrumGizmoRender, ValidatesAndEveryNoteRendersTheTakeOfNearestPowerOnEveryChannelAtItsTime)
{
    checkEveryNote ({{"main-L", 0}, {"main-R", 1}}, "drumgizmo");
}

TEST_P (MultiMicDrumGizmoRender, EveryMicIsAKitChannelAndEveryNoteRendersItsChannelOfTheNearestTake)
{
    checkEveryNote ({{"close", 0}, {"oh-L", 1}, {"oh-R", 2}, {"room-L", 3}, {"room-R", 4}, {"bleed", 5}},
                    perMic() ? "drumgizmo, 6 mics, a file per mic" : "drumgizmo, 6 mics");
    // Its round-robin variants keep Hydrogen's components in sync (see MultiMicHydrogenRender): no advice.
    EXPECT_FALSE (mappingNotes.contains ("round-robin")) << mappingNotes;
}

INSTANTIATE_TEST_SUITE_P (TakeFiles, MultiMicDrumGizmoRender, ::testing::Values (false, true),
                          [] (const auto& test) { return test.param ? "PerMic" : "OneFilePerTake"; });

TEST_F (DrumGizmoRender, TheClosedHiHatChokesTheOpenOne)
{
    // The open hi-hat at the velocity of its longest take, then the closed one while it still rings.
    int openVelocity = 1;
    for (int v = 1; v <= 127; ++v)
        if (takeAt ("hihat-open", expectedSample ("hihat-open", v).path)->audio.getNumSamples() >
            takeAt ("hihat-open", expectedSample ("hihat-open", openVelocity).path)->audio.getNumSamples())
            openVelocity = v;
    const int open = 2000, closed = open + (int)(0.05 * rate);
    auto choked = render ({{open, 46, openVelocity}, {closed, 42, 127}}, "choked");
    const auto& openTake = *takeAt ("hihat-open", expectedSample ("hihat-open", openVelocity).path);
    const auto& closedSample = expectedSample ("hihat-closed", 127);
    const auto& closedTake = *takeAt ("hihat-closed", closedSample.path);

    for (const auto& [name, audio] : choked)
    {
        SCOPED_TRACE (name);
        const int tc = closedSample.channel.at (name);
        const int openAt = drumGizmoOnset (open), closedAt = drumGizmoOnset (closed);
        // The open one plays untouched until the choke, which starts where the timing rule puts it.
        const int chokeAt = drumGizmoChokeStart (openAt, closed);
        EXPECT_LE (difference (audio, 0, openAt, openTake.audio, tc, chokeAt - openAt), exactly);
        EXPECT_GT (difference (audio, 0, openAt, openTake.audio, tc, chokeAt - openAt + 1), exactly);
        // From 100 ms after it (its fade is 68 ms) only the closed hi-hat sounds, where the open one would
        // still ring.
        const int after = chokeAt + (int)(0.1 * rate);
        const int length = std::min ((int)(0.2 * rate), openTake.audio.getNumSamples() - (after - openAt));
        ASSERT_GT (length, (int)(0.05 * rate));
        ASSERT_GT (openTake.audio.getMagnitude (tc, after - openAt, length), 0.01f);
        EXPECT_LE (difference (audio, 0, after, closedTake.audio, tc, length, after - closedAt), exactly);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Hydrogen

namespace
{
constexpr int ticksPerPattern = 192;
constexpr int bpm = 125;
constexpr int framesPerTick = 441; // 44.1 kHz at 125 beats per minute, 48 ticks a beat

struct HydrogenLayer
{
    juce::String file;
    float min = 0.0f, max = 0.0f;
};

struct HydrogenInstrument
{
    int id = 0;
    juce::String name, selection, applyVelocity;
    int muteGroup = -1;
    std::vector<HydrogenLayer> layers; // of its one component
};

class HydrogenRender : public KitPlayers
{
protected:
    juce::File home, folderKit, archive;

    void SetUp() override
    {
        KitPlayers::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        home = folder.getChildFile ("home");
        ASSERT_TRUE (home.createDirectory().wasOk());
        folderKit = kit.getChildFile ("hydrogen/kit");
        archive = kit.getChildFile ("hydrogen/kit.h2drumkit");
    }

    // h2cli with a home of the test's own, where it keeps its configuration and installs kits.
    SamplerRender::RunResult h2cli (const juce::StringArray& args)
    {
        // ALSA, whether or not a device is there: without it h2cli waits for JACK for seconds first.
        juce::StringArray command{"env", "HOME=" + home.getFullPathName(), "h2cli", "-d", "alsa"};
        command.addArray (args);
        return SamplerRender::run (command);
    }

    static std::map<juce::String, HydrogenInstrument> readInstruments (const juce::XmlElement& drumkit)
    {
        std::map<juce::String, HydrogenInstrument> instruments;
        for (auto* i : drumkit.getChildByName ("instrumentList")->getChildWithTagNameIterator ("instrument"))
        {
            HydrogenInstrument instrument;
            instrument.id = i->getChildElementAllSubText ("id", {}).getIntValue();
            instrument.name = i->getChildElementAllSubText ("name", {});
            instrument.selection = i->getChildElementAllSubText ("sampleSelectionAlgo", {});
            instrument.applyVelocity = i->getChildElementAllSubText ("applyVelocity", {});
            instrument.muteGroup = i->getChildElementAllSubText ("muteGroup", {}).getIntValue();
            int components = 0;
            for (auto* c : i->getChildWithTagNameIterator ("instrumentComponent"))
            {
                ++components;
                for (auto* l : c->getChildWithTagNameIterator ("layer"))
                    instrument.layers.push_back ({l->getChildElementAllSubText ("filename", {}),
                                                  l->getChildElementAllSubText ("min", {}).getFloatValue(),
                                                  l->getChildElementAllSubText ("max", {}).getFloatValue()});
            }
            EXPECT_EQ (components, 1) << instrument.name << ": one component per mic";
            instruments[instrument.name] = instrument;
        }
        return instruments;
    }

    struct SongNote
    {
        int instrument;
        float velocity;
    };

    // A song of one pattern per note, each note at the pattern's start, through the installed kit.
    juce::File writeSong (const juce::XmlElement& drumkit, const std::vector<SongNote>& notes)
    {
        juce::XmlElement song ("song");
        auto text = [] (juce::XmlElement& parent, const char* tag, const juce::String& value)
        { parent.createNewChildElement (tag)->addTextElement (value); };
        text (song, "version", "1.2.0");
        text (song, "bpm", juce::String (bpm));
        text (song, "volume", "1");
        text (song, "metronomeVolume", "0");
        text (song, "name", "render test");
        text (song, "author", "");
        text (song, "notes", "");
        text (song, "license", "");
        text (song, "loopEnabled", "false");
        text (song, "patternModeMode", "true");
        text (song, "mode", "song");
        text (song, "humanize_time", "0");
        text (song, "humanize_velocity", "0");
        text (song, "swing_factor", "0");
        song.addChildElement (new juce::XmlElement (*drumkit.getChildByName ("componentList")));
        auto* instruments = new juce::XmlElement (*drumkit.getChildByName ("instrumentList"));
        for (auto* i : instruments->getChildWithTagNameIterator ("instrument"))
        {
            auto* kitName = new juce::XmlElement ("drumkit");
            kitName->addTextElement (drumkit.getChildElementAllSubText ("name", {}));
            i->insertChildElement (kitName, 2);
        }
        song.addChildElement (instruments);

        auto* patterns = song.createNewChildElement ("patternList");
        auto* sequence = song.createNewChildElement ("patternSequence");
        for (size_t n = 0; n < notes.size(); ++n)
        {
            const auto name = "p" + juce::String ((int)n);
            auto* pattern = patterns->createNewChildElement ("pattern");
            text (*pattern, "name", name);
            text (*pattern, "category", "");
            text (*pattern, "size", juce::String (ticksPerPattern));
            text (*pattern, "denominator", "4");
            text (*pattern, "info", "");
            auto* note = pattern->createNewChildElement ("noteList")->createNewChildElement ("note");
            text (*note, "position", "0");
            text (*note, "leadlag", "0");
            text (*note, "velocity", juce::String (notes[n].velocity, 6));
            text (*note, "pan", "0");
            text (*note, "pitch", "0");
            text (*note, "probability", "1");
            text (*note, "key", "C0");
            text (*note, "length", "-1");
            text (*note, "instrument", juce::String (notes[n].instrument));
            text (*note, "note_off", "false");
            text (*sequence->createNewChildElement ("group"), "patternID", name);
        }
        const auto file = folder.getChildFile ("render.h2song");
        EXPECT_TRUE (song.writeTo (file));
        return file;
    }

    // The song as h2cli renders it at 24 bits, into `wavName` in the test's folder.
    juce::AudioBuffer<float> renderSong (const juce::File& song, const char* wavName)
    {
        const auto wav = folder.getChildFile (wavName);
        const auto render = h2cli ({"-s", song.getFullPathName(), "-o", wav.getFullPathName(), "-b", "24"});
        EXPECT_EQ (render.exitCode, 0) << render.output;
        return readWav (wav);
    }
};
} // namespace

TEST_F (HydrogenRender, ChecksInstallsAndPlaysEveryLayerAtItsRangeWithVariantsInTurnAtTheRecordedLevel)
{
    for (const auto& kitFile : {folderKit, archive})
    {
        const auto check = h2cli ({"-c", kitFile.getFullPathName()});
        EXPECT_EQ (check.exitCode, 0) << check.output;
        EXPECT_TRUE (check.output.contains ("is valid")) << check.output;
    }
    const auto install = h2cli ({"-i", archive.getFullPathName()});
    EXPECT_EQ (install.exitCode, 0) << install.output;
    const auto installed = home.getChildFile (".hydrogen/data/drumkits/kit/drumkit.xml");
    ASSERT_TRUE (installed.existsAsFile()) << install.output;
    auto drumkit = juce::XmlDocument::parse (installed);
    ASSERT_NE (drumkit, nullptr);
    const auto instruments = readInstruments (*drumkit);

    // Each drum twice in each velocity layer (1-63 and 64-127 for two layers), at a velocity inside it.
    struct Expected
    {
        juce::String drum;
        int layer, variant;
    };
    std::vector<SongNote> notes;
    std::vector<Expected> expected;
    for (const auto& d : drums)
    {
        ASSERT_EQ (instruments.count (d.name), 1u) << d.name;
        const auto& instrument = instruments.at (d.name);
        EXPECT_EQ (instrument.applyVelocity, "false");
        EXPECT_EQ (instrument.muteGroup, juce::String (d.name).startsWith ("hihat") ? 1 : -1) << d.name;
        // Hydrogen keeps one turn per range, and its first note of a range plays the second layer of that
        // range (measured): the k-th note plays variant (k + 1) mod 2.
        for (int layer = 0; layer < 2; ++layer)
            for (int k = 0; k < 2; ++k)
            {
                notes.push_back ({instrument.id, (layer == 0 ? 30.0f : 100.0f) / 127.0f});
                expected.push_back ({d.name, layer, (k + 1) % 2});
            }
    }

    const auto song = writeSong (*drumkit, notes);
    const auto audio = renderSong (song, "render.wav");
    ASSERT_EQ (audio.getNumChannels(), 2);

    int matched = 0;
    for (size_t n = 0; n < expected.size(); ++n)
    {
        const auto& e = expected[n];
        const Take* take = nullptr;
        for (const auto& t : takes.at (e.drum))
            if (t.layer == e.layer && t.variant == e.variant)
                take = &t;
        ASSERT_NE (take, nullptr);
        SCOPED_TRACE (e.drum + " note " + juce::String ((int)n) + ": " + take->path);

        const int onset = (int)n * ticksPerPattern * framesPerTick;
        const int length = std::min (take->audio.getNumSamples(), ticksPerPattern * framesPerTick);
        bool exact = true;
        for (int c = 0; c < 2; ++c)
        {
            const int found = findTake (audio, c, take->audio, c, onset - 4096, onset + 4096);
            EXPECT_EQ (found, onset) << "channel " << c;
            // 24-bit output: the take at gain 1 within half a step of the output's quantisation.
            const float diff = difference (audio, c, onset, take->audio, c, length);
            EXPECT_LE (diff, 1.0f / (1 << 23)) << "channel " << c;
            exact = exact && diff <= 1.0f / (1 << 23);
        }
        matched += exact ? 1 : 0;
    }
    std::cout << "[ hydrogen ] notes rendered " << expected.size() << ", matched exactly " << matched << "\n";
}

TEST_F (HydrogenRender, AKitOfMoreThanSixteenLayersIsWrittenWholeAndPlaysOnceMaxLayersIsRaised)
{
    // 20 kick hits of as many strengths, every one kept: 20 layers per component in the Hydrogen kit.
    const auto hit = readWav (hydrogenKit.getChildFile ("Kick-Hardest.wav"));
    const int gap = (int)rate;
    juce::AudioBuffer<float> recording (1, 20 * (hit.getNumSamples() + gap) + gap);
    recording.clear();
    for (int i = 0; i < 20; ++i)
        recording.addFrom (0, gap / 2 + i * (hit.getNumSamples() + gap), hit, 0, 0, hit.getNumSamples(),
                           0.05f * (float)(i + 1));
    writeAudio (folder.getChildFile ("kicks.wav"), recording, rate, 24);
    const auto r = runTool (
        {"kicks.wav", "-o", "many", "--all-takes", "--formats", "hydrogen,drumgizmo", "--json"}, folder);
    ASSERT_EQ (r.exitCode, 0) << r.err;
    juce::var doc;
    ASSERT_TRUE (juce::JSON::parse (r.out, doc).wasOk()) << r.out;
    ASSERT_EQ (doc["takes"].size(), 20) << r.out;
    ASSERT_EQ (doc["mappingNotes"].size(), 1) << r.out;
    EXPECT_TRUE (doc["mappingNotes"][0].toString().contains ("<maxLayers>")) << r.out;
    EXPECT_TRUE (doc["mappingNotes"][0].toString().contains ("20")) << r.out;

    const auto many = folder.getChildFile ("many");
    const auto check = SamplerRender::run (
        {"dgvalidator", many.getChildFile ("drumgizmo/kicks/drumkit.xml").getFullPathName()});
    EXPECT_EQ (check.exitCode, 0) << check.output;
    auto gizmo = juce::XmlDocument::parse (many.getChildFile ("drumgizmo/kicks/kicks.xml"));
    ASSERT_NE (gizmo, nullptr);
    EXPECT_EQ (gizmo->getChildByName ("samples")->getNumChildElements(), 20);

    const auto install = h2cli ({"-i", many.getChildFile ("hydrogen/kicks.h2drumkit").getFullPathName()});
    EXPECT_EQ (install.exitCode, 0) << install.output;
    auto drumkit = juce::XmlDocument::parse (home.getChildFile (".hydrogen/data/drumkits/kicks/drumkit.xml"));
    ASSERT_NE (drumkit, nullptr);
    const auto instruments = readInstruments (*drumkit);
    ASSERT_EQ (instruments.size(), 1u);
    const auto& kick = instruments.begin()->second;
    ASSERT_EQ (kick.layers.size(), 20u);

    // The loudest range holds the last layers of the component; velocity 1 plays them in turn.
    const auto loudest = kick.layers.back();
    std::vector<juce::String> rangeFiles;
    for (const auto& l : kick.layers)
        if (l.min == loudest.min && l.max == loudest.max)
            rangeFiles.push_back (l.file);
    ASSERT_GE (rangeFiles.size(), 2u);
    std::vector<SongNote> notes (rangeFiles.size(), SongNote{kick.id, 1.0f});
    const auto song = writeSong (*drumkit, notes);

    auto playedNotes = [&]
    {
        const auto audio = renderSong (song, "many.wav");
        int played = 0;
        for (size_t k = 0; k < rangeFiles.size(); ++k)
        {
            const auto take = readWav (many.getChildFile (rangeFiles[(k + 1) % rangeFiles.size()]));
            const int onset = (int)k * ticksPerPattern * framesPerTick;
            played += findTake (audio, 0, take, 0, onset, onset) == onset ? 1 : 0;
        }
        return played;
    };
    // As installed, Hydrogen keeps 16 layers and the loudest range is gone; with maxLayers raised as the
    // listing says, every note plays its take.
    EXPECT_EQ (playedNotes(), 0);
    const auto config = home.getChildFile (".hydrogen/hydrogen.conf");
    ASSERT_TRUE (config.loadFileAsString().contains ("<maxLayers>16</maxLayers>"));
    ASSERT_TRUE (config.replaceWithText (
        config.loadFileAsString().replace ("<maxLayers>16</maxLayers>", "<maxLayers>20</maxLayers>")));
    EXPECT_EQ (playedNotes(), (int)rangeFiles.size());
}

// ---------------------------------------------------------------------------------------------------------
// Several mics

namespace
{
// A kit of two drums recorded on three channels: a close mic (the detection mic) and an overhead pair
// that hears the drum later and quieter, one 24-bit WAV per take holding every mic, as multi-mic saves
// write them. Two layers per drum (its softest and hardest hit), at half level so that the mics summed
// in a stereo mix stay below full scale.
struct MultiMicKit
{
    static constexpr int delayLeft = 30, delayRight = 45;
    juce::File folder;
    std::map<juce::String, std::vector<juce::AudioBuffer<float>>> takes; // by drum, quietest first
    juce::Array<SamplerMapping::Instrument> instruments;
    SamplerMapping::KitInfo info;

    explicit MultiMicKit (const juce::File& f)
        : folder (f)
    {
        info.name = "mm";
        info.sampleRate = rate;
        info.mics.add ({"close", 0, 1, true});
        info.mics.add ({"oh", 1, 2, false});
        for (const auto& [name, hydrogen, key] :
             {std::tuple<const char*, const char*, int>{"kick", "Kick", 36}, {"snare", "Snare", 38}})
        {
            juce::Array<SamplerMapping::SampleFile> files;
            int layer = 0;
            for (auto* strength : {"Softest", "Hardest"})
            {
                const auto hit =
                    readWav (hydrogenKit.getChildFile (juce::String (hydrogen) + "-" + strength + ".wav"));
                juce::AudioBuffer<float> take (3, hit.getNumSamples() + delayRight);
                take.clear();
                take.addFrom (0, 0, hit, 0, 0, hit.getNumSamples(), 0.5f);
                take.addFrom (1, delayLeft, hit, 0, 0, hit.getNumSamples(), 0.25f);
                take.addFrom (2, delayRight, hit, 0, 0, hit.getNumSamples(), 0.2f);
                const auto path =
                    juce::String (name) + "/" + name + "_v0" + juce::String (layer + 1) + "_rr01.wav";
                const auto file = folder.getChildFile (path);
                file.getParentDirectory().createDirectory();
                writeAudio (file, take, rate, 24);
                // What the players get is the file: compare with it as read back.
                takes[name].push_back (readWav (file));
                juce::AudioBuffer<float> close (1, take.getNumSamples());
                close.copyFrom (0, 0, takes[name].back(), 0, 0, take.getNumSamples());
                files.add ({layer++, 0, path, (float)rmsOf (close)});
            }
            SamplerMapping::Instrument instrument;
            instrument.name = name;
            instrument.loKey = instrument.hiKey = instrument.rootKey = key;
            instrument.channels = 3;
            instrument.layers = SamplerMapping::buildLayers (files);
            instruments.add (instrument);
        }
        KitFormats::Options options;
        options.formats = KitFormats::drumgizmo | KitFormats::hydrogen;
        options.info = info;
        const auto written = KitFormats::write (folder, "mm", instruments, options);
        EXPECT_TRUE (written.failed.isEmpty()) << written.failed.joinIntoString (", ");
    }
};
} // namespace

TEST_F (DrumGizmoRender, EveryMicOfAMultiMicTakeSoundsOnItsOwnKitChannelInSync)
{
    const MultiMicKit mm (folder.getChildFile ("multi"));
    gizmo = mm.folder.getChildFile ("drumgizmo/mm");
    const auto check =
        SamplerRender::run ({"dgvalidator", gizmo.getChildFile ("drumkit.xml").getFullPathName()});
    EXPECT_EQ (check.exitCode, 0) << check.output;

    // Each drum soft and loud: velocity 1 plays its quieter take, 127 its louder one.
    std::vector<std::tuple<int, int, int>> notes;
    std::vector<const juce::AudioBuffer<float>*> expected;
    int at = 500;
    for (const auto& [name, key] : {std::pair<const char*, int>{"kick", 36}, {"snare", 38}})
        for (const int layer : {0, 1})
        {
            notes.emplace_back (at, key, layer == 0 ? 1 : 127);
            expected.push_back (&mm.takes.at (name)[(size_t)layer]);
            at += (int)(1.5 * rate);
        }
    auto channels = render (notes, "multi");
    ASSERT_EQ (channels.size(), 3u);
    const std::pair<const char*, int> fileChannels[] = {{"close", 0}, {"oh-L", 1}, {"oh-R", 2}};

    int matched = 0;
    for (size_t n = 0; n < notes.size(); ++n)
    {
        const int onset = drumGizmoOnset (std::get<0> (notes[n]));
        const int next = n + 1 < notes.size() ? drumGizmoOnset (std::get<0> (notes[n + 1]))
                                              : onset + expected[n]->getNumSamples();
        bool exact = true;
        for (const auto& [name, c] : fileChannels)
        {
            ASSERT_EQ (channels.count (name), 1u) << name;
            const float diff = difference (channels[name], 0, onset, *expected[n], c, next - onset);
            EXPECT_LE (diff, exactly) << "note " << n << ", " << name;
            exact = exact && diff <= exactly;
        }
        matched += exact ? 1 : 0;
    }
    std::cout << "[ drumgizmo, 3 mics ] notes rendered " << notes.size() << ", matched exactly on every mic "
              << matched << "\n";
}

TEST_F (HydrogenRender, EveryMicOfAMultiMicTakeIsAComponentAndTheyPlayInSync)
{
    const MultiMicKit mm (folder.getChildFile ("multi"));
    const auto kitArchive = mm.folder.getChildFile ("hydrogen/mm.h2drumkit");
    const auto check = h2cli ({"-c", kitArchive.getFullPathName()});
    EXPECT_EQ (check.exitCode, 0) << check.output;
    const auto install = h2cli ({"-i", kitArchive.getFullPathName()});
    EXPECT_EQ (install.exitCode, 0) << install.output;
    auto drumkit = juce::XmlDocument::parse (home.getChildFile (".hydrogen/data/drumkits/mm/drumkit.xml"));
    ASSERT_NE (drumkit, nullptr);
    EXPECT_EQ (drumkit->getChildByName ("componentList")->getNumChildElements(), 2);

    std::vector<SongNote> notes;
    std::vector<const juce::AudioBuffer<float>*> expected;
    for (auto* i : drumkit->getChildByName ("instrumentList")->getChildIterator())
        for (const int layer : {0, 1})
        {
            notes.push_back (
                {i->getChildElementAllSubText ("id", {}).getIntValue(), layer == 0 ? 0.2f : 0.9f});
            expected.push_back (&mm.takes.at (i->getChildElementAllSubText ("name", {}))[(size_t)layer]);
        }
    const auto song = writeSong (*drumkit, notes);
    const auto audio = renderSong (song, "multi.wav");
    ASSERT_EQ (audio.getNumChannels(), 2);

    // Hydrogen mixes its components: the close mic (mono, in the middle) on both sides, the overhead
    // pair left and right, each in time with the others.
    int matched = 0;
    for (size_t n = 0; n < notes.size(); ++n)
    {
        const auto& take = *expected[n];
        juce::AudioBuffer<float> mix (2, take.getNumSamples());
        for (int side = 0; side < 2; ++side)
        {
            mix.copyFrom (side, 0, take, 0, 0, take.getNumSamples());
            mix.addFrom (side, 0, take, 1 + side, 0, take.getNumSamples());
        }
        const int onset = (int)n * ticksPerPattern * framesPerTick;
        const int length = std::min (take.getNumSamples(), ticksPerPattern * framesPerTick);
        bool exact = true;
        for (int side = 0; side < 2; ++side)
        {
            const float diff = difference (audio, side, onset, mix, side, length);
            EXPECT_LE (diff, 2.0f / (1 << 23)) << "note " << n << ", side " << side;
            exact = exact && diff <= 2.0f / (1 << 23);
        }
        matched += exact ? 1 : 0;
    }
    std::cout << "[ hydrogen, 2 mics ] notes rendered " << notes.size() << ", matched exactly " << matched
              << "\n";
}

namespace
{
struct MultiMicGrid
{
    const char* name;
    int layers, variants;
    bool perMic;
};

// The kit of real drums on six mics: one component per mic, cut from the takes that hold them all or, with
// --per-mic, each mic's own files; with round-robin variants, every mic of a note plays the same one.
class MultiMicHydrogenRender : public HydrogenRender, public testing::WithParamInterface<MultiMicGrid>
{
protected:
    bool multiMic() const override { return true; }
    bool perMic() const override { return GetParam().perMic; }
    juce::StringArray grid() const override
    {
        return {"--layers", juce::String (GetParam().layers), "--variants",
                juce::String (GetParam().variants)};
    }
    int takesPerDrum() const override { return GetParam().layers * GetParam().variants; }
};
} // namespace

TEST_P (MultiMicHydrogenRender, EveryMicIsAComponentAndEveryNotePlaysAllItsMicsOfOneTakeInSync)
{
    const auto [gridName, layers, variants, ownFiles] = GetParam();
    const auto check = h2cli ({"-c", archive.getFullPathName()});
    EXPECT_EQ (check.exitCode, 0) << check.output;
    const auto install = h2cli ({"-i", archive.getFullPathName()});
    EXPECT_EQ (install.exitCode, 0) << install.output;
    auto drumkit = juce::XmlDocument::parse (home.getChildFile (".hydrogen/data/drumkits/kit/drumkit.xml"));
    ASSERT_NE (drumkit, nullptr) << install.output;
    juce::StringArray components;
    for (auto* c : drumkit->getChildByName ("componentList")->getChildIterator())
        components.add (c->getChildElementAllSubText ("name", {}));
    EXPECT_EQ (components.joinIntoString (","), "close,oh,room,bleed");
    EXPECT_FALSE (mappingNotes.contains ("round-robin")) << mappingNotes;

    // Each drum 2 * variants times in each velocity layer, in the middle of the layer's range: Hydrogen's
    // first note of a range plays its second variant (measured), so the k-th plays (k + 1) mod variants.
    std::vector<SongNote> notes;
    std::vector<const Take*> expected;
    for (auto* i : drumkit->getChildByName ("instrumentList")->getChildWithTagNameIterator ("instrument"))
    {
        const auto name = i->getChildElementAllSubText ("name", {});
        int micComponents = 0;
        for (auto* c : i->getChildWithTagNameIterator ("instrumentComponent"))
            micComponents += c != nullptr ? 1 : 0;
        EXPECT_EQ (micComponents, components.size()) << name;
        EXPECT_EQ (i->getChildElementAllSubText ("sampleSelectionAlgo", {}),
                   variants > 1 ? "ROUND_ROBIN" : "VELOCITY");
        std::vector<std::pair<float, float>> ranges;
        for (auto* l : i->getChildByName ("instrumentComponent")->getChildWithTagNameIterator ("layer"))
        {
            const std::pair<float, float> range{l->getChildElementAllSubText ("min", {}).getFloatValue(),
                                                l->getChildElementAllSubText ("max", {}).getFloatValue()};
            if (ranges.empty() || ranges.back() != range)
                ranges.push_back (range);
        }
        EXPECT_EQ ((int)ranges.size(), layers) << name;
        for (int layer = 0; layer < (int)ranges.size(); ++layer)
            for (int k = 0; k < 2 * variants; ++k)
            {
                notes.push_back ({i->getChildElementAllSubText ("id", {}).getIntValue(),
                                  (ranges[(size_t)layer].first + ranges[(size_t)layer].second) / 2.0f});
                const Take* take = nullptr;
                for (const auto& t : takes.at (name))
                    if (t.layer == layer && t.variant == (k + 1) % variants)
                        take = &t;
                ASSERT_NE (take, nullptr) << name;
                expected.push_back (take);
            }
    }
    const auto song = writeSong (*drumkit, notes);
    const auto audio = renderSong (song, "multi.wav");
    ASSERT_EQ (audio.getNumChannels(), 2);

    // The mix of every mic of the one take: the mono ones (close, bleed) on both sides, each pair left and
    // right. A mic playing another variant than the others leaves that variant's difference in the mix.
    const int sideChannels[2][4] = {{0, 1, 3, 5}, {0, 2, 4, 5}};
    const float tolerance = 2.0f / (1 << 23);
    int matched = 0;
    for (size_t n = 0; n < notes.size(); ++n)
    {
        const auto& take = expected[n]->audio;
        SCOPED_TRACE ("note " + juce::String ((int)n) + ": " + expected[n]->path);
        juce::AudioBuffer<float> mix (2, take.getNumSamples());
        mix.clear();
        for (int side = 0; side < 2; ++side)
            for (const int c : sideChannels[side])
                mix.addFrom (side, 0, take, c, 0, take.getNumSamples());
        const int onset = (int)n * ticksPerPattern * framesPerTick;
        const int length = std::min (take.getNumSamples(), ticksPerPattern * framesPerTick);
        bool exact = true;
        for (int side = 0; side < 2; ++side)
        {
            const float diff = difference (audio, side, onset, mix, side, length);
            EXPECT_LE (diff, tolerance) << "side " << side;
            exact = exact && diff <= tolerance;
        }
        matched += exact ? 1 : 0;
    }
    std::cout << "[ hydrogen, 6 mics, " << gridName << " ] notes rendered " << notes.size()
              << ", matched exactly " << matched << "\n";
}

INSTANTIATE_TEST_SUITE_P (Grids, MultiMicHydrogenRender,
                          testing::Values (MultiMicGrid{"FourLayers", 4, 1, false},
                                           MultiMicGrid{"TwoLayersOfTwoVariants", 2, 2, false},
                                           MultiMicGrid{"ThreeVariants", 1, 3, false},
                                           MultiMicGrid{"TwoVariantsPerMicFiles", 2, 2, true}),
                          [] (const testing::TestParamInfo<MultiMicGrid>& test) { return test.param.name; });
