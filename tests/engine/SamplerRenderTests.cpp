// A saved kit played by third-party programs (see SamplerRender.h).
#include "SamplerRender.h"
#include "SfzReader.h"
#include "EngineRig.h"

#include <gtest/gtest.h>

using namespace signals;
using namespace SamplerRender;

TEST (SamplerRender, EachVelocityPlaysTheTakesOfItsOwnLayerUnpitched)
{
    ASSERT_NO_FATAL_FAILURE (requireRenderPrograms());

    // Two soft hits at 220 Hz and two loud ones at 1 kHz fill a 2 x 2 grid: the quiet layer holds only
    // 220 Hz takes, the loud one only 1 kHz takes.
    Rig rig;
    rig.engine.setGridSize (2, 2);
    Signal sig (ms (20));
    const std::pair<float, double> hits[] = {{0.5f, 1000.0}, {0.1f, 220.0}, {0.6f, 1000.0}, {0.15f, 220.0}};
    int at = ms (20);
    for (const auto& [level, hz] : hits)
    {
        sig.sineHit (at, level, hz, 80.0, 400.0);
        at += ms (1000);
    }
    sig.extendTo (at);
    rig.play (sig);
    ASSERT_EQ (rig.takeCount(), 4);

    TempDir temp;
    const auto kit = temp.dir.getChildFile ("kit");
    const auto saved = rig.engine.saveTakes (kit, "my kit"); // a space in every path
    ASSERT_TRUE (saved.ok) << saved.message;

    const auto soundFont =
        convertToSoundFont (kit.getChildFile ("my kit.sfz"), temp.dir.getChildFile ("sf2"));
    ASSERT_FALSE (::testing::Test::HasFailure());

    // Soft middle C, loud middle C, loud C two octaves up (must not be pitched up to 4 kHz).
    const std::vector<Note> notes{{0.0, 60, 30}, {1.0, 60, 110}, {2.0, 84, 110}};
    const auto midi = temp.dir.getChildFile ("notes.mid");
    writeMidi (midi, notes);
    double sr = 0.0;
    const auto audio = renderMidi (soundFont, midi, temp.dir.getChildFile ("render.wav"), sr);
    ASSERT_GT (audio.getNumSamples(), 0);

    struct Expectation
    {
        const char* what;
        double wantedHz;
        std::vector<double> unwantedHz;
    };
    const Expectation expected[] = {
        {"soft note", 220.0, {1000.0}},
        {"loud note", 1000.0, {220.0}},
        {"loud high note", 1000.0, {220.0, 4000.0}},
    };
    for (size_t i = 0; i < notes.size(); ++i)
    {
        SCOPED_TRACE (expected[i].what);
        const double from = notes[i].startSeconds + 0.01, length = 0.2;
        const double wanted = energyAt (audio, sr, expected[i].wantedHz, from, length);
        EXPECT_GT (wanted, 0.1) << "silent render";
        for (double hz : expected[i].unwantedHz)
            EXPECT_GT (wanted, 100.0 * energyAt (audio, sr, hz, from, length)) << hz << " Hz";
    }
}

TEST (SamplerRender, SixteenLayersOfFourVariantsEachPlayTheirOwnLayerInTurn)
{
    ASSERT_NO_FATAL_FAILURE (requireRenderPrograms());

    // 64 hits of rising level, each at a frequency of its own, fill a 16 x 4 grid of the size sample
    // libraries use (the tool's engine): hit 4 L + V is layer L's variant V.
    constexpr int layers = 16, variants = 4, count = layers * variants;
    auto hz = [] (int hit) { return 300.0 + 41.0 * hit; };
    Signal sig (ms (20));
    for (int h = 0; h < count; ++h)
        sig.sineHit (ms (20 + 500.0 * h), 0.08f + 0.9f * (float)h / count, hz (h), 60.0, 380.0);
    sig.extendTo (sig.size() + ms (600));

    CaptureEngine engine (GridLimits::library, CaptureEngine::TakeMoving::byCaller);
    engine.setGridSize (layers, variants);
    engine.prepare (rate, 1, 512);
    engine.setListening (true);
    juce::AudioBuffer<float> block (1, 512);
    for (int pos = 0; pos < sig.size(); pos += 512)
    {
        block.clear();
        block.copyFrom (0, 0, sig.samples.data() + pos, std::min (512, sig.size() - pos));
        engine.process (block, 1, 1);
        engine.settleTakesBetweenBlocks();
    }
    ASSERT_EQ (engine.getStatus().filledSlots, count);

    TempDir temp;
    const auto kit = temp.dir.getChildFile ("library");
    const auto saved = engine.saveTakes (kit, "tom");
    ASSERT_TRUE (saved.ok) << saved.message;
    const auto soundFont = convertToSoundFont (kit.getChildFile ("tom.sfz"), temp.dir.getChildFile ("sf2"));
    ASSERT_FALSE (::testing::Test::HasFailure());

    // Four notes in a row at the middle of each layer's velocity range.
    std::vector<Note> notes;
    for (int layer = 0; layer < layers; ++layer)
        for (int v = 0; v < variants; ++v)
        {
            const int lo = layer * 127 / layers + 1, hi = (layer + 1) * 127 / layers;
            notes.push_back ({0.5 * (double)notes.size(), 60, (lo + hi) / 2, 0.3});
        }
    const auto midi = temp.dir.getChildFile ("notes.mid");
    writeMidi (midi, notes);
    double sr = 0.0;
    const auto audio = renderMidi (soundFont, midi, temp.dir.getChildFile ("render.wav"), sr);
    ASSERT_GT (audio.getNumSamples(), 0);

    // Each note sounds its own layer's hits and no other layer's. (polyphone drops round-robin, so the
    // render plays a layer's four variants together; the turns are checked on the mapping below.)
    juce::String ratios;
    for (int layer = 0; layer < layers; ++layer)
    {
        double worst = 1.0e30;
        for (int k = 0; k < variants; ++k)
        {
            const auto& note = notes[(size_t)(layer * variants + k)];
            double own = 0.0, other = 0.0;
            for (int h = 0; h < count; ++h)
            {
                const double e = energyAt (audio, sr, hz (h), note.startSeconds + 0.01, 0.2);
                if (h / variants == layer)
                    own += e;
                else
                    other = std::max (other, e);
            }
            EXPECT_GT (own, 1.0e-3) << "layer " << layer + 1 << ": silent render";
            EXPECT_GT (own, 100.0 * other) << "layer " << layer + 1 << ", note " << k + 1;
            worst = std::min (worst, own / std::max (other, 1.0e-12));
        }
        ratios << " " << juce::roundToInt (worst);
    }
    std::printf ("own layer / loudest other layer, worst note of each layer:%s\n", ratios.toRawUTF8());

    // Successive notes of a layer take its variants in turn: each group counts its regions by
    // seq_position 1 to 4, and region k plays the layer's k-th quietest hit (its own frequency).
    const auto sections = SfzReader::parseSfz (kit.getChildFile ("tom.sfz").loadFileAsString());
    int layer = -1, position = 0;
    for (const auto& section : sections)
    {
        if (section.header == "<group>")
        {
            ++layer;
            position = 0;
            EXPECT_EQ (SfzReader::opcode (section, "seq_length"), juce::String (variants));
            continue;
        }
        ASSERT_GE (layer, 0);
        ++position;
        EXPECT_EQ (SfzReader::opcode (section, "seq_position"), juce::String (position));
        double takeRate = 0.0;
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (
            kit.getChildFile (SfzReader::opcode (section, "sample")).createInputStream().release(), true));
        ASSERT_NE (reader, nullptr) << SfzReader::opcode (section, "sample");
        juce::AudioBuffer<float> take ((int)reader->numChannels, (int)reader->lengthInSamples);
        reader->read (&take, 0, take.getNumSamples(), 0, true, true);
        takeRate = reader->sampleRate;
        const int hit = layer * variants + position - 1;
        const double own = energyAt (take, takeRate, hz (hit), 0.0, 0.2);
        for (int h = layer * variants; h < (layer + 1) * variants; ++h)
        {
            if (h != hit)
            {
                EXPECT_GT (own, 100.0 * energyAt (take, takeRate, hz (h), 0.0, 0.2))
                    << "layer " << layer + 1 << ", seq_position " << position;
            }
        }
    }
    EXPECT_EQ (layer, layers - 1);
}
