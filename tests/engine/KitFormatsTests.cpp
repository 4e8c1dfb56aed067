// Choosing the mapping formats and where a save puts each.
#include "KitFormats.h"

#include <gtest/gtest.h>

using namespace KitFormats;

// Checks the way from a typed list to files on disk: the list becomes a set of bits, so "sfz,sfz"
// equals "sfz", and one unknown name, as in "sfz,gig", refuses it whole. A save then writes the
// chosen formats' files below one folder.
TEST (KitFormats, ListsAreParsedAndBadOnesRefused)
{
    const struct
    {
        const char* list;
        int formats; // 0: refused
    } cases[] = {
        {"sfz", sfz},
        {"sfz,dspreset", samplerFiles},
        {"hydrogen, DrumGizmo", hydrogen | drumgizmo},
        {"all", all},
        {"sfz,sfz", sfz},
        {"", 0},
        {",", 0},
        {"sfz,gig", 0},
        {"sf2", 0},
    };
    for (const auto& c : cases)
    {
        // No case expects -1, so a parse that succeeds without setting its result fails the
        // comparison.
        int formats = -1;
        juce::String error;
        const bool ok = parse (c.list, formats, error);
        EXPECT_EQ (ok, c.formats != 0) << c.list;
        if (ok)
            EXPECT_EQ (formats, c.formats) << c.list;
        else
            EXPECT_TRUE (error.contains ("sfz, dspreset, drumgizmo, hydrogen")) << error;
    }
    EXPECT_EQ (names (all), "sfz,dspreset,drumgizmo,hydrogen");
}

TEST (KitFormats, EachFormatGoesWhereTheListSaysAndOnlyTheChosenOnes)
{
    juce::TemporaryFile temp;
    const auto folder = temp.getFile();
    ASSERT_TRUE (folder.createDirectory().wasOk());
    // Plain text in place of audio: the saves must succeed without decoding the sample.
    ASSERT_TRUE (folder.getChildFile ("kit_v01_rr01.wav").replaceWithText ("not read"));
    auto instrument =
        SamplerMapping::wholeKeyboard (SamplerMapping::buildLayers ({{0, 0, "kit_v01_rr01.wav", 0.1f}}));

    const struct
    {
        int formats;
        juce::StringArray files;
    } cases[] = {
        {sfz, {"kit.sfz"}},
        {dspreset | drumgizmo,
         {"kit.dspreset", "drumgizmo/kit/drumkit.xml", "drumgizmo/kit/midimap.xml", "drumgizmo/kit/kit.xml"}},
        {hydrogen, {"hydrogen/kit/drumkit.xml", "hydrogen/kit.h2drumkit"}},
    };
    // The cases share the folder, so files of earlier ones remain; result.written is compared, not
    // the folder's contents.
    for (const auto& c : cases)
    {
        Options options;
        options.formats = c.formats;
        const auto result = write (folder, "kit", {instrument}, options);
        EXPECT_TRUE (result.failed.isEmpty()) << result.failed.joinIntoString (", ");
        juce::StringArray written;
        for (const auto& f : result.written)
            written.add (f.getRelativePathFrom (folder).replaceCharacter ('\\', '/'));
        // StringArray equality depends on order, so the order of writing is checked too.
        EXPECT_EQ (written, c.files) << names (c.formats);
    }
    // TemporaryFile's own cleanup does not remove a folder with files in it.
    folder.deleteRecursively();
}
