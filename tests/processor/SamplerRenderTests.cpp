// A saved kit played by third-party programs (see SamplerRender.h).
#include "engine/SamplerRender.h"
#include "Signals.h"

#include <gtest/gtest.h>

using namespace signals;
using namespace SamplerRender;

TEST (SamplerRender, EachVelocityPlaysTheTakesOfItsOwnLayerUnpitched)
{
    ASSERT_NO_FATAL_FAILURE (requireRenderPrograms());

    // Two soft hits at 220 Hz and two loud ones at 1 kHz fill a 2 x 2 grid: the quiet layer holds only
    // 220 Hz takes, the loud one only 1 kHz takes.
    Rig rig;
    rig.processor.setGridSize (2, 2);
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
    juce::String message;
    ASSERT_TRUE (rig.processor.saveTakes (kit, "my kit", message)) << message; // a space in every path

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
