// Which key each drum of a kit sits on, what the command line may not ask for, and which drums choke.
#include "AutosampleOptions.h"
#include "DrumKit.h"

#include <gtest/gtest.h>

namespace
{
// Takes the members as they would be typed, without --kit or other options, and returns the plan
// even when it holds an error, so callers check ok() first.
KitPlan planOf (std::initializer_list<const char*> members)
{
    juce::StringArray args;
    for (auto* m : members)
        args.add (m);
    return planKit (args);
}

juce::Array<SamplerMapping::SampleFile> filesOf (const std::vector<SamplerMapping::SampleFile>& files)
{
    juce::Array<SamplerMapping::SampleFile> array;
    for (const auto& f : files)
        array.add (f);
    return array;
}

// Builds a member directly, without planKit, so the name is not split at '@' and the folder name
// is not cleaned. An override of 0 or more wins, which keeps key 0 usable. Otherwise the key comes
// from the table, or is -1 for an unknown name.
KitMember memberNamed (const juce::String& name, int keyOverride = -1)
{
    KitMember m;
    m.name = m.folderName = name;
    m.kind = findDrumKind (name);
    m.key = keyOverride >= 0 ? keyOverride : (m.kind != nullptr ? m.kind->key : -1);
    return m;
}
} // namespace

TEST (DrumKit, UsualNamesInAnySpellingFindTheirGeneralMidiKey)
{
    // Case, separators, joined capitals and word order must not matter: "hihat-closed",
    // "HatClosed" and "closed_hh" all give 42. A plain "Hi-Hat" counts as closed, and numbered
    // cymbals have keys of their own, so "crash2" is 57 while "Crash1" is 49.
    const std::pair<const char*, int> known[] = {
        {"kick", 36},           {"Kick Drum", 36},   {"BD", 36},        {"bass_drum", 36},
        {"SideStick", 37},      {"rim", 37},         {"snare", 38},     {"Snare Drum", 38},
        {"clap", 39},           {"HandClap", 39},    {"floor tom", 41}, {"hihat-closed", 42},
        {"HatClosed", 42},      {"closed_hh", 42},   {"Hi-Hat", 42},    {"HHClosed", 42},
        {"high floor tom", 43}, {"hihat-pedal", 44}, {"HatPedal", 44},  {"low tom", 45},
        {"hihat-open", 46},     {"Open Hi-Hat", 46}, {"hh open", 46},   {"mid tom", 47},
        {"hi-mid tom", 48},     {"crash", 49},       {"Crash1", 49},    {"tom-high", 50},
        {"ride", 51},           {"china", 52},       {"ride bell", 53}, {"tambourine", 54},
        {"splash", 55},         {"cowbell", 56},     {"crash2", 57},    {"Ride 2", 59},
    };
    for (const auto& [name, key] : known)
    {
        const auto* kind = findDrumKind (name);
        // Has to be an ASSERT, because the next line dereferences the pointer.
        ASSERT_NE (kind, nullptr) << name;
        EXPECT_EQ (kind->key, key) << name;
    }

    // Not one of the usual names, or two of them at once: these need a key from the user.
    for (auto* name : {"tom1", "hat semi open", "kick snare", "perc", "hihatopen", "", "--", "crash3"})
        EXPECT_EQ (findDrumKind (name), nullptr) << name;
}

TEST (DrumKit, KeysComeFromTheTableOrFromTheOverride)
{
    // The members are expected back in the order given, since the loop below pairs them with the
    // table by index.
    const auto plan = planOf ({"kick=kick.wav", "Snare@40=dir/snare.flac", "Perc Loop@70=p.wav",
                               "ride=a=b.wav", "hihat-open@0=ho.wav", "my/kick?@35=k2.wav"});
    ASSERT_TRUE (plan.ok()) << plan.error;
    // Stops the test before the loop reads six members from a shorter plan.
    ASSERT_EQ (plan.members.size(), 6);

    struct Expected
    {
        const char* name;
        const char* folder;
        int key;
        const char* file;
        bool known;
    };
    // Key 0 is the lowest valid key and must not be mistaken for a missing one. "my/kick?" stays
    // unknown although it contains "kick", so it depends on its override.
    const Expected expected[] = {
        {"kick", "kick", 36, "kick.wav", true},
        {"Snare", "Snare", 40, "dir/snare.flac", true}, // moved, still a snare
        {"Perc Loop", "Perc Loop", 70, "p.wav", false},
        {"ride", "ride", 51, "a=b.wav", true}, // the file name is everything after the first '='
        {"hihat-open", "hihat-open", 0, "ho.wav", true},
        {"my/kick?", "mykick", 35, "k2.wav", false}, // the folder name is made legal as a save's base
    };
    for (int i = 0; i < 6; ++i)
    {
        const auto& m = plan.members[i];
        SCOPED_TRACE (expected[i].name);
        // The name stays exactly as typed, and legal characters are forced on the folder name
        // alone.
        EXPECT_EQ (m.name, expected[i].name);
        EXPECT_EQ (m.folderName, expected[i].folder);
        EXPECT_EQ (m.key, expected[i].key);
        EXPECT_EQ (m.inputPath, expected[i].file);
        // Whether the drum is known depends on the name and not on the key: Snare moved to 40
        // still has a kind, while Perc Loop has none even with a valid key.
        EXPECT_EQ (m.kind != nullptr, expected[i].known);
    }
}

TEST (DrumKit, ClashesUnknownNamesAndMalformedMembersAreUsageErrorsNamingWhatClashes)
{
    // Each case pairs the members with texts that must all appear in the error. Kick@35 and kick
    // sit on different keys, 35 and 36, so what is left to clash is the folder, where case makes
    // no difference. The key range is tried just outside both ends, with 128 and -1, and the last
    // case has no members at all.
    const std::pair<std::vector<const char*>, std::vector<const char*>> cases[] = {
        {{"kick=a.wav", "bassdrum=b.wav"}, {"'kick' and 'bassdrum' are both on key 36"}},
        {{"kick=a.wav", "perc@36=b.wav"}, {"'kick' and 'perc' are both on key 36"}},
        {{"tom1=a.wav"}, {"'tom1' is not a drum name", "tom1@KEY=FILE"}},
        {{"Kick@35=a.wav", "kick=b.wav"}, {"'Kick' and 'kick' would share the folder kick"}},
        {{"kick"}, {"'kick' is not NAME=FILE"}},
        {{"=a.wav"}, {"needs a name"}},
        {{"..@60=a.wav"}, {"needs a name"}},
        {{"kick="}, {"no recording given for kick"}},
        {{"kick@128=a.wav"}, {"from 0 to 127, not '128'"}},
        {{"kick@-1=a.wav"}, {"not '-1'"}},
        {{"kick@=a.wav"}, {"not ''"}},
        {{}, {"no instrument given"}},
    };
    for (const auto& [members, messages] : cases)
    {
        // Through the option parser, as the command line reaches it.
        juce::StringArray args{"--kit", "-o", "out"};
        for (auto* m : members)
            args.add (m);
        // The other options are the same in each case, so the error checked below has to come from
        // the members.
        const auto parsed = parseAutosampleArguments (args);
        SCOPED_TRACE (args.joinIntoString (" "));
        EXPECT_FALSE (parsed.ok());
        for (auto* message : messages)
            EXPECT_TRUE (parsed.error.contains (message)) << parsed.error;
    }
}

TEST (DrumKit, OpenHiHatIsCutOffOnlyByAClosingHiHatInTheKit)
{
    // The expected list has one entry per instrument that reaches the mapping, so it can be
    // shorter than the member list.
    struct Case
    {
        const char* what;
        std::vector<KitMember> members;
        std::vector<bool> hasTakes;
        std::vector<std::pair<int, int>> chokes; // (chokeGroup, cutOffBy) per mapped instrument
    };
    // Group 1 marks the hats that close, a cutOffBy of 1 marks the open hat they silence, and 0
    // means no link. Both sides must be present with takes: where the open hat has none, it is
    // left out of the mapping and the closed hat loses its group too. The link follows the kind of
    // drum and not the key, so an open hat moved to 60 is still cut off.
    const Case cases[] = {
        {"whole hi-hat",
         {memberNamed ("kick"), memberNamed ("hihat-open"), memberNamed ("hihat-closed"),
          memberNamed ("hihat-pedal")},
         {true, true, true, true},
         {{0, 0}, {0, 1}, {1, 0}, {1, 0}}},
        {"open hat moved to another key",
         {memberNamed ("HatOpen", 60), memberNamed ("HatPedal")},
         {true, true},
         {{0, 1}, {1, 0}}},
        {"open hat alone",
         {memberNamed ("hihat-open"), memberNamed ("snare")},
         {true, true},
         {{0, 0}, {0, 0}}},
        {"no open hat",
         {memberNamed ("hihat-closed"), memberNamed ("hihat-pedal")},
         {true, true},
         {{0, 0}, {0, 0}}},
        {"open hat without takes",
         {memberNamed ("hihat-open"), memberNamed ("hihat-closed")},
         {false, true},
         {{0, 0}}},
        {"a closed hat under a name the table does not know",
         {memberNamed ("hihat-open"), memberNamed ("hats@42")},
         {true, true},
         {{0, 0}, {0, 0}}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::Array<KitMemberTakes> takes;
        for (size_t i = 0; i < c.members.size(); ++i)
        {
            KitMemberTakes t{c.members[i], {}};
            // The numbers are layer and variant counted from 0, while the file names count from 1.
            // A member without takes keeps an empty file list.
            if (c.hasTakes[i])
                t.files = filesOf ({{0, 0, c.members[i].folderName + "_v01_rr01.wav"},
                                    {1, 0, c.members[i].folderName + "_v02_rr01.wav"}});
            takes.add (t);
        }
        const auto mapping = buildKitMapping (takes);
        // The sizes must agree before the loop uses the mapping's index on the expected list.
        ASSERT_EQ ((size_t)mapping.size(), c.chokes.size());
        for (int i = 0; i < mapping.size(); ++i)
            EXPECT_EQ (std::make_pair (mapping[i].chokeGroup, mapping[i].cutOffBy), c.chokes[(size_t)i]) << i;
    }
}

TEST (DrumKit, EachInstrumentIsMappedOnItsKeyWithItsLayersInItsFolder)
{
    // Kick takes key 36 from the table. "my snare" is given 40 and has a space in its name, which
    // must survive in the folder part of the sample paths.
    const auto plan = planOf ({"Kick=k.wav", "my snare@40=s.wav"});
    ASSERT_TRUE (plan.ok()) << plan.error;
    juce::Array<KitMemberTakes> takes;
    // The files are passed in out of order, loudest layer first and rr02 before rr01, so the order
    // checked below has to come from buildKitMapping.
    takes.add (
        {plan.members[0],
         filesOf ({{1, 0, "Kick_v02_rr01.wav"}, {0, 1, "Kick_v01_rr02.wav"}, {0, 0, "Kick_v01_rr01.wav"}})});
    takes.add ({plan.members[1], filesOf ({{0, 0, "my snare_v01_rr01.wav"}})});
    const auto mapping = buildKitMapping (takes);
    ASSERT_EQ (mapping.size(), 2);

    EXPECT_EQ (mapping[0].name, "Kick");
    // Low, high and root key are equal, so each drum answers to a single key and plays at its
    // recorded pitch.
    EXPECT_EQ (std::make_tuple (mapping[0].loKey, mapping[0].hiKey, mapping[0].rootKey),
               std::make_tuple (36, 36, 36));
    ASSERT_EQ (mapping[0].layers.size(), 2);
    // Paths are relative to the kit's folder, with the member's folder in front and a forward
    // slash between.
    EXPECT_EQ (mapping[0].layers[0].variants,
               juce::StringArray ({"Kick/Kick_v01_rr01.wav", "Kick/Kick_v01_rr02.wav"}));
    EXPECT_EQ (mapping[0].layers[1].variants, juce::StringArray ({"Kick/Kick_v02_rr01.wav"}));
    // Two layers share the velocity range in halves, so the louder one starts at 64 and runs to
    // the top value, 127.
    EXPECT_EQ (std::make_pair (mapping[0].layers[1].loVel, mapping[0].layers[1].hiVel),
               std::make_pair (64, 127));

    EXPECT_EQ (mapping[1].rootKey, 40);
    ASSERT_EQ (mapping[1].layers.size(), 1);
    EXPECT_EQ (mapping[1].layers[0].variants, juce::StringArray ({"my snare/my snare_v01_rr01.wav"}));
}
