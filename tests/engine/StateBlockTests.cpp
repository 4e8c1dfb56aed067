// The saved state on its own: the settings block byte for byte as JUCE lays it out, takes back as they
// were saved, foreign or broken data refused, and a damaged take block costing the takes only.
#include "CaptureEngine.h"
#include "StateBlock.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
// The block layout around any text, as a host might hand it back: magic number, length, text as given,
// then `tail`.
juce::MemoryBlock rawBlock (const juce::String& text, const char* tail = "", size_t tailBytes = 0)
{
    juce::MemoryBlock b;
    b.append ("VC2!", 4);
    const auto length =
        juce::ByteOrder::swapIfBigEndian ((juce::uint32) (text.getNumBytesAsUTF8() + tailBytes));
    b.append (&length, 4);
    b.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
    b.append (tail, tailBytes);
    return b;
}

// As JUCE writes it: the length does not count the terminating zero.
juce::MemoryBlock blockFor (const juce::String& text)
{
    auto b = rawBlock (text);
    b.append ("", 1);
    return b;
}

Take makeTake (int sequence, int channels, int frames, float level, unsigned seed)
{
    Take take;
    take.audio.setSize (channels, frames);
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> sample (-level, level);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            take.audio.setSample (c, i, sample (random));
    take.peak = level;
    take.rms = level / 3.0f;
    take.sampleRate = 48000.0;
    take.sequence = sequence;
    take.id = (juce::uint64)sequence + 7;
    return take;
}

std::vector<TakeArchive::Entry> entriesFor (const std::vector<Take>& takes)
{
    std::vector<TakeArchive::Entry> entries;
    for (const auto& take : takes)
        entries.push_back (TakeArchive::entryFor (take, take.audio));
    return entries;
}

juce::MemoryBlock stateOf (const StateBlock::Settings& settings, const std::vector<Take>& takes)
{
    juce::MemoryBlock state;
    StateBlock::encode (state, settings, entriesFor (takes));
    return state;
}

size_t settingsSize (const juce::MemoryBlock& state)
{
    return 9 + juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (state.getData(), 4));
}

// Four takes on a 3 x 2 grid, two of them equally loud, one near full scale, one mono.
const StateBlock::Settings recordedSettings{3, 2, 90};
std::vector<Take> recordedTakes()
{
    return {makeTake (0, 2, 4000, 0.3f, 1), makeTake (1, 2, 3000, 0.97f, 2), makeTake (2, 1, 5000, 0.45f, 3),
            makeTake (3, 2, 2000, 0.3f, 4)};
}
} // namespace

TEST (StateBlock, TheSettingsAreJucesXmlBlockAndReadBack)
{
    juce::MemoryBlock state ("junk", 4); // replaced, not appended to
    StateBlock::encode (state, {}, {});
    const char text[] = R"(<?xml version="1.0" encoding="UTF-8"?> )"
                        R"(<TOLMAR_AUTOSAMPLER_STATE columns="6" rows="2" retriggerMs="70"/>)";
    EXPECT_TRUE (state == blockFor (text))
        << juce::String::fromUTF8 ((const char*)state.getData() + 8, (int)state.getSize() - 8);

    for (const StateBlock::Settings s :
         {StateBlock::Settings{}, StateBlock::Settings{3, 1, 120}, StateBlock::Settings{0, 9, -4}})
    {
        StateBlock::encode (state, s, {});
        const auto back = StateBlock::decode (state.getData(), state.getSize(), true);
        ASSERT_TRUE (back.has_value());
        EXPECT_EQ (back->settings.layers, s.layers);
        EXPECT_EQ (back->settings.variants, s.variants);
        EXPECT_EQ (back->settings.retriggerMs, s.retriggerMs);
        EXPECT_TRUE (back->takes.empty());
    }

    // Attributes that are missing are at their defaults.
    const auto rowsOnly = blockFor (R"(<TOLMAR_AUTOSAMPLER_STATE rows="1"/>)");
    const auto partial = StateBlock::decode (rowsOnly.getData(), rowsOnly.getSize(), true);
    ASSERT_TRUE (partial.has_value());
    EXPECT_EQ (partial->settings.layers, GridLimits::defaultLayers);
    EXPECT_EQ (partial->settings.variants, 1);
    EXPECT_EQ (partial->settings.retriggerMs, GridLimits::defaultRetriggerMs);
}

TEST (StateBlock, TakesComeBackAsSavedAndASecondSaveIsTheSame)
{
    const auto takes = recordedTakes();
    const auto state = stateOf (recordedSettings, takes);
    ASSERT_GT (state.getSize(), settingsSize (state));

    auto back = StateBlock::decode (state.getData(), state.getSize(), true);
    ASSERT_TRUE (back.has_value());
    EXPECT_EQ (back->settings.layers, 3);
    ASSERT_EQ (back->takes.size(), takes.size());
    for (size_t k = 0; k < takes.size(); ++k)
    {
        const auto& a = takes[k];
        const auto& b = back->takes[k];
        EXPECT_EQ (b.sequence, a.sequence);
        EXPECT_EQ (b.peak, a.peak);
        EXPECT_EQ (b.rms, a.rms);
        EXPECT_EQ (b.sampleRate, a.sampleRate);
        ASSERT_EQ (b.audio.getNumChannels(), a.audio.getNumChannels());
        ASSERT_EQ (b.audio.getNumSamples(), a.audio.getNumSamples());
        for (int c = 0; c < a.audio.getNumChannels(); ++c)
            for (int i = 0; i < a.audio.getNumSamples(); ++i)
                ASSERT_NEAR (b.audio.getSample (c, i), a.audio.getSample (c, i), 1.0 / (1 << 23)) << k;
    }
    // 24-bit audio saved again is the same block.
    EXPECT_TRUE (stateOf (recordedSettings, back->takes) == state);

    // A caller that keeps no takes is given none.
    const auto settingsOnly = StateBlock::decode (state.getData(), state.getSize(), false);
    ASSERT_TRUE (settingsOnly.has_value());
    EXPECT_EQ (settingsOnly->settings.layers, 3);
    EXPECT_TRUE (settingsOnly->takes.empty());
}

TEST (StateBlock, ForeignOrBrokenDataIsRefused)
{
    const auto good = blockFor (R"(<TOLMAR_AUTOSAMPLER_STATE columns="2" rows="1" retriggerMs="100"/>)");
    ASSERT_TRUE (StateBlock::decode (good.getData(), good.getSize(), true).has_value());

    auto withLength = [&] (juce::int32 length)
    {
        juce::MemoryBlock b (good);
        const auto le = juce::ByteOrder::swapIfBigEndian ((juce::uint32)length);
        b.copyFrom (&le, 4, 4);
        return b;
    };
    juce::MemoryBlock badMagic (good);
    static_cast<char*> (badMagic.getData())[0] = 'X';
    const juce::String element = R"(<TOLMAR_AUTOSAMPLER_STATE columns="2" rows="1" retriggerMs="100")";
    const juce::MemoryBlock cases[] = {
        juce::MemoryBlock (good.getData(), 8),
        badMagic,
        withLength (0),
        withLength (-5),
        // Found by fuzzing: text cut inside a UTF-8 sequence, which JUCE's parser reads past (and the
        // element before it would still be applied), and a comment or processing instruction followed by
        // text inside the element, on which it loops for ever, a text ending inside a hexadecimal
        // character reference, with or without digits, where it steps over the end of the text, and an
        // unknown entity, which it parses again as XML (here with an open reference at its end).
        rawBlock (element + "/> ", "\xd9", 1),
        rawBlock (element + ">&#x7"),
        rawBlock (element + ">&#X"),
        rawBlock (element + "><A>&<B>&#x;</A></TOLMAR_AUTOSAMPLER_STATE>"),
        rawBlock (element + "><!--c-->x</TOLMAR_AUTOSAMPLER_STATE>", "", 1),
        rawBlock (element + "><?p?>x</TOLMAR_AUTOSAMPLER_STATE>", "", 1),
        blockFor (R"(<OTHER_STATE columns="2" rows="1" retriggerMs="100"/>)"),
    };
    for (const auto& b : cases)
        EXPECT_FALSE (StateBlock::decode (b.getData(), b.getSize(), true).has_value())
            << juce::String::fromUTF8 ((const char*)b.getData(), (int)b.getSize());
    EXPECT_FALSE (StateBlock::decode (nullptr, 0, true).has_value());
}

TEST (StateBlock, ADamagedTakeBlockIsIgnoredAndTheSettingsStillLoad)
{
    const auto state = stateOf (recordedSettings, recordedTakes());
    const auto blockStart = settingsSize (state);
    ASSERT_GT (state.getSize(), blockStart + 100);

    auto cut = [&] (size_t length) { return juce::MemoryBlock (state.getData(), length); };
    auto withByte = [&] (size_t at, juce::uint8 value)
    {
        juce::MemoryBlock b (state);
        static_cast<juce::uint8*> (b.getData())[at] = value;
        return b;
    };
    auto withInt = [&] (size_t at, juce::uint32 value)
    {
        juce::MemoryBlock b (state);
        const auto le = juce::ByteOrder::swapIfBigEndian (value);
        b.copyFrom (&le, (int)at, 4);
        return b;
    };
    const auto firstTake = blockStart + 12; // after the magic, the version and the count
    const auto lastByte = state.getSize() - 1;
    const struct
    {
        const char* what;
        juce::MemoryBlock data;
    } cases[] = {
        {"cut inside the magic", cut (blockStart + 2)},
        {"cut inside the first take's header", cut (firstTake + 10)},
        {"cut inside the audio", cut (blockStart + (state.getSize() - blockStart) / 2)},
        {"last byte missing", cut (lastByte)},
        {"one byte of the last take's audio changed",
         withByte (lastByte - 20,
                   (juce::uint8) (static_cast<const juce::uint8*> (state.getData())[lastByte - 20] ^ 0x10))},
        {"an unknown version", withInt (blockStart + 4, 2)},
        {"a count beyond the grid", withInt (blockStart + 8, 1000)},
        {"a negative count", withInt (blockStart + 8, 0xffffffffu)},
        {"frames that are not the audio's", withInt (firstTake + 24, 1234)},
        {"a take of three channels", withInt (firstTake + 20, 3)},
        {"audio size past the end", withInt (firstTake + 28, 0x7fffffffu)},
    };
    for (const auto& c : cases)
    {
        auto contents = StateBlock::decode (c.data.getData(), c.data.getSize(), true);
        ASSERT_TRUE (contents.has_value()) << c.what;
        EXPECT_TRUE (contents->takes.empty()) << c.what;

        // Put into an engine holding takes: the settings load, the takes stay.
        CaptureEngine engine (GridLimits::window, CaptureEngine::TakeMoving::byCaller);
        engine.replaceTakes (recordedTakes());
        StateBlock::restore (engine, std::move (*contents));
        EXPECT_EQ (engine.getLayers(), 3) << c.what;
        EXPECT_EQ (engine.getRetriggerMs(), 90) << c.what;
        EXPECT_EQ (engine.listShownTakes().size(), 4u) << c.what;
    }
}

TEST (StateBlock, RestoringClampsTheSettingsAndReplacesTheTakesOnlyWhenThereAreSome)
{
    CaptureEngine engine (GridLimits::window, CaptureEngine::TakeMoving::byCaller);
    engine.replaceTakes (recordedTakes());

    StateBlock::restore (engine, {{0, 9, 9999}, {}});
    EXPECT_EQ (StateBlock::settingsOf (engine).layers, 1);
    EXPECT_EQ (StateBlock::settingsOf (engine).variants, GridLimits::maxVariants);
    EXPECT_EQ (StateBlock::settingsOf (engine).retriggerMs, GridLimits::maxRetriggerMs);
    EXPECT_EQ (engine.listShownTakes().size(), 4u);

    std::vector<Take> one;
    one.push_back (makeTake (5, 2, 1000, 0.5f, 9));
    StateBlock::restore (engine, {recordedSettings, std::move (one)});
    EXPECT_EQ (StateBlock::settingsOf (engine).layers, 3);
    ASSERT_EQ (engine.listShownTakes().size(), 1u);
    EXPECT_EQ (engine.listShownTakes()[0].peak, 0.5f);
}
