// Velocity ranges placed on one loudness curve for the whole kit.
#include "VelocityCurve.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace SamplerMapping;

namespace
{
// An instrument with one layer per level (an RMS gain), each of one variant, in equal split.
Instrument instrumentWithLevels (const juce::String& name, std::initializer_list<float> levels)
{
    juce::Array<SampleFile> files;
    int layer = 0;
    for (const float level : levels)
        files.add ({layer, 0, name + juce::String (layer + 1) + ".wav", level}), ++layer;
    Instrument instrument;
    instrument.name = name;
    instrument.layers = buildLayers (files);
    return instrument;
}

float dbOfVelocity (const Instrument& instrument, int velocity)
{
    for (const auto& layer : instrument.layers)
        if (layer.loVel <= velocity && velocity <= layer.hiVel)
            return *VelocityCurve::layerDb (layer);
    ADD_FAILURE() << "no layer holds velocity " << velocity;
    return 0.0f;
}

void expectTiling (const Instrument& instrument)
{
    int next = 1;
    for (const auto& layer : instrument.layers)
    {
        EXPECT_EQ (layer.loVel, next) << instrument.name;
        EXPECT_GE (layer.hiVel, layer.loVel) << instrument.name;
        next = layer.hiVel + 1;
    }
    EXPECT_EQ (next, 128) << instrument.name;
}
} // namespace

TEST (VelocityCurve, AVelocitySoundsEquallyLoudOnEveryDrumOfTheKit)
{
    // A loud kick (-20 .. -2 dB) and a quiet snare whose layers lie on the same dB steps (-20 .. -14 dB):
    // on one curve the snare's layers take the low velocities only, and a velocity that plays a -14 dB
    // layer on the kick plays the snare's -14 dB layer too.
    const auto db = [] (float d) { return std::pow (10.0f, d / 20.0f); };
    juce::Array<Instrument> kit{instrumentWithLevels ("kick", {db (-20), db (-14), db (-8), db (-2)}),
                                instrumentWithLevels ("snare", {db (-20), db (-17), db (-14)})};
    // The equal split plays velocity 64 at -8 dB on the kick and -17 dB on the snare.
    EXPECT_NEAR (dbOfVelocity (kit[0], 64) - dbOfVelocity (kit[1], 64), 9.0f, 0.01f);
    VelocityCurve::applyMeasured (kit);

    for (const auto& instrument : kit)
        expectTiling (instrument);
    // The curve runs from -20 dB at velocity 1 to -2 dB at 127: 7 velocities a dB.
    for (int v = 1; v <= 43; ++v)
        EXPECT_NEAR (dbOfVelocity (kit[0], v), dbOfVelocity (kit[1], v), 3.0f) << v;
    EXPECT_NEAR (dbOfVelocity (kit[0], 64), -14.0f, 0.01f);
    EXPECT_NEAR (dbOfVelocity (kit[1], 64), -14.0f, 0.01f);
    // Halfway between the -20 and -14 dB layers on the curve (velocities 1 and 43) the kick's first one ends.
    EXPECT_EQ (kit[0].layers[0].hiVel, 22);
}

TEST (VelocityCurve, RangesStayTiledWhateverTheLevelsAndUnmeasuredInstrumentsKeepTheirSplit)
{
    const struct
    {
        const char* name;
        std::initializer_list<float> levels;
    } cases[] = {
        {"all equal", {0.5f, 0.5f, 0.5f}},
        {"out of order", {0.5f, 0.1f, 0.3f}},
        {"many close layers", {0.1f, 0.1001f, 0.1002f, 0.1003f, 0.1004f, 0.1005f, 0.9f}},
        {"one layer", {0.2f}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::Array<Instrument> kit{instrumentWithLevels (c.name, c.levels),
                                    instrumentWithLevels ("other", {0.01f, 1.0f})};
        VelocityCurve::applyMeasured (kit);
        expectTiling (kit[0]);
        expectTiling (kit[1]);
    }

    // No levels measured (a save from before loudness was kept): the equal split stays.
    auto unmeasured = instrumentWithLevels ("old", {0.0f, 0.0f});
    const auto before = unmeasured.layers;
    juce::Array<Instrument> kit{unmeasured, instrumentWithLevels ("new", {0.1f, 0.9f})};
    VelocityCurve::applyMeasured (kit);
    for (int i = 0; i < before.size(); ++i)
        EXPECT_EQ (std::make_pair (kit[0].layers[i].loVel, kit[0].layers[i].hiVel),
                   std::make_pair (before[i].loVel, before[i].hiVel));
}
