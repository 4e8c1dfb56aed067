/*
 * Turns the kit arguments into a checked list of drums, each with a MIDI key and a folder, and
 * later turns the saved takes into sampler instruments. planKit finds a drum's kind by name
 * through findDrumKind, which reduces both the given name and the table's aliases to sorted words
 * and compares those. The kind is kept as a pointer into the static table, or null for an unknown
 * name that came with its own key. buildKitMapping reads it again for the drum name and the choke
 * settings.
 */
#include "DrumKit.h"

#include "BaseName.h"

#include <algorithm>
#include <vector>

namespace
{
// One drum of the table. The last two numbers of its kind work as a pair: the closed hi-hat is in
// choke group 1 and the open one is cut off by group 1.
struct DrumRow
{
    DrumKind kind;
    const char* names; // '|' between names; each is matched by its words (see drumWords)
};

// The General MIDI drum keys a drummer is likely to sample. Closing the hi-hat, with the stick or the
// pedal, stops an open hi-hat ringing: choke group 1.
const DrumRow drumTable[] = {
    {{36, "Bass Drum 1", 0, 0}, "kick|kick drum|kickdrum|bass drum|bassdrum|bd|bass drum 1"},
    {{37, "Side Stick", 0, 0}, "side stick|sidestick|stick|rim|rim click|cross stick"},
    {{38, "Acoustic Snare", 0, 0}, "snare|snare drum|sd|acoustic snare"},
    {{39, "Hand Clap", 0, 0}, "clap|hand clap|handclap"},
    {{41, "Low Floor Tom", 0, 0}, "floor tom|floortom|low floor tom"},
    {{42, "Closed Hi-Hat", 1, 0}, "hihat|closed hihat|chh|hhc"},
    {{43, "High Floor Tom", 0, 0}, "high floor tom"},
    {{44, "Pedal Hi-Hat", 1, 0}, "pedal hihat|foot hihat|phh|hhp"},
    {{45, "Low Tom", 0, 0}, "low tom"},
    {{46, "Open Hi-Hat", 0, 1}, "open hihat|ohh|hho"},
    {{47, "Low-Mid Tom", 0, 0}, "low mid tom|mid tom"},
    {{48, "Hi-Mid Tom", 0, 0}, "high mid tom"},
    {{49, "Crash Cymbal 1", 0, 0}, "crash|crash cymbal|crash 1|crash cymbal 1"},
    {{50, "High Tom", 0, 0}, "high tom"},
    {{51, "Ride Cymbal 1", 0, 0}, "ride|ride cymbal|ride 1|ride cymbal 1"},
    {{52, "Chinese Cymbal", 0, 0}, "china|china cymbal|chinese cymbal"},
    {{53, "Ride Bell", 0, 0}, "ride bell|bell"},
    {{54, "Tambourine", 0, 0}, "tambourine|tamb"},
    {{55, "Splash Cymbal", 0, 0}, "splash|splash cymbal"},
    {{56, "Cowbell", 0, 0}, "cowbell|cow bell"},
    {{57, "Crash Cymbal 2", 0, 0}, "crash 2|crash cymbal 2"},
    {{59, "Ride Cymbal 2", 0, 0}, "ride 2|ride cymbal 2"},
};

// A name as a sorted set of lower-case words. Words end at anything but a letter or digit, between
// letters and digits and where camel case starts a new word ("HatOpen2" is "hat open 2"); "hi hat",
// "hat" and "hh" all mean the hi-hat, "hi" and "lo" mean high and low.
juce::String drumWords (const juce::String& name)
{
    using CF = juce::CharacterFunctions;
    // Copied out so that the loop can look one character back and one ahead by index.
    std::vector<juce::juce_wchar> chars;
    for (auto p = name.getCharPointer(); !p.isEmpty();)
        chars.push_back (p.getAndAdvance());

    juce::StringArray words;
    juce::String word;
    for (size_t i = 0; i < chars.size(); ++i)
    {
        const auto c = chars[i];
        if (!CF::isLetterOrDigit (c))
        {
            // Two separators in a row add an empty word here; those are removed after the loop.
            words.add (word);
            word.clear();
            continue;
        }
        if (word.isNotEmpty())
        {
            // A word in progress means the previous character was a letter or digit, so i is at
            // least 1 here.
            const auto previous = chars[i - 1];
            const bool nextIsLower = i + 1 < chars.size() && CF::isLowerCase (chars[i + 1]);
            // The third case splits a run of capitals before its last one when a lower-case letter
            // follows: "HHClosed" becomes "hh closed", while "OHH" stays one word.
            const bool newWord = CF::isDigit (c) != CF::isDigit (previous) ||
                                 (CF::isUpperCase (c) && CF::isLowerCase (previous)) ||
                                 (CF::isUpperCase (c) && CF::isUpperCase (previous) && nextIsLower);
            if (newWord)
            {
                words.add (word);
                word.clear();
            }
        }
        word << CF::toLowerCase (c);
    }
    words.add (word);
    words.removeEmptyStrings();

    // Must come before the synonyms, which would turn this "hi" into "high", and before the sort,
    // which would part the two words.
    for (int i = 0; i + 1 < words.size(); ++i)
        if (words[i] == "hi" && words[i + 1] == "hat")
        {
            words.set (i, "hihat");
            words.remove (i + 1);
        }

    const std::pair<const char*, const char*> synonyms[] = {
        {"hat", "hihat"}, {"hh", "hihat"}, {"hi", "high"}, {"lo", "low"}};
    // No replacement is itself a word to be replaced, so the order of the pairs does not matter.
    for (auto& w : words)
        for (const auto& [from, to] : synonyms)
            if (w == from)
                w = to;

    // Sorting makes word order irrelevant: "Hi-Hat Closed" and "closed hihat" both end as "closed
    // hihat". Repeated words are kept, so "kick kick" does not equal "kick".
    words.sort (false);
    return words.joinIntoString (" ");
}

bool containsLetterOrDigit (const juce::String& text)
{
    for (auto p = text.getCharPointer(); !p.isEmpty();)
        if (juce::CharacterFunctions::isLetterOrDigit (p.getAndAdvance()))
            return true;
    return false;
}

// Plain decimal digits only, so that "36.5", "+36" or "0x24" are refused instead of being half-read.
int parseKey (const juce::String& text)
{
    // Three digits at most cannot overflow: "007" gives 7, while "128" passes this test and is
    // refused by the range below.
    if (text.isEmpty() || text.length() > 3 || !text.containsOnly ("0123456789"))
        return -1;
    const int key = text.getIntValue();
    return key <= 127 ? key : -1;
}

juce::String quoted (const juce::String& text)
{
    return "'" + text + "'";
}
} // namespace

// The whole set of words must match, so "Crash2" finds key 57 through "crash 2", but "snare top"
// finds nothing. The result points into the static table: it stays valid for the whole run and
// must not be deleted.
const DrumKind* findDrumKind (const juce::String& instrumentName)
{
    const auto words = drumWords (instrumentName);
    if (words.isEmpty())
        return nullptr;
    for (const auto& row : drumTable)
        for (const auto& alias : juce::StringArray::fromTokens (row.names, "|", ""))
            if (drumWords (alias) == words)
                return &row.kind;
    return nullptr;
}

KitPlan planKit (const juce::StringArray& memberArguments)
{
    KitPlan plan;
    // A failed plan carries its message and no members, so nothing from the arguments before the
    // bad one is left in it.
    auto fail = [&plan] (const juce::String& message)
    {
        plan.error = message;
        plan.members.clear();
        return plan;
    };

    for (const auto& argument : memberArguments)
    {
        if (!argument.containsChar ('='))
            return fail (quoted (argument) + " is not NAME=FILE or NAME@KEY=FILE");

        KitMember member;
        // The first '=' ends the name, so a path may hold more of them: "kick=a=b.wav" names the
        // file "a=b.wav". The '@' is sought in the name alone, and the last one counts.
        auto name = argument.upToFirstOccurrenceOf ("=", false, false);
        member.inputPath = argument.fromFirstOccurrenceOf ("=", false, false);
        if (name.containsChar ('@'))
        {
            const auto keyText = name.fromLastOccurrenceOf ("@", false, false);
            name = name.upToLastOccurrenceOf ("@", false, false);
            member.key = parseKey (keyText);
            // Refused here because a negative key further down means that none was given, and the
            // drum's usual key would silently take its place.
            if (member.key < 0)
                return fail (quoted (argument) + ": the key must be a MIDI note number from 0 to 127, not " +
                             quoted (keyText));
        }
        member.name = name.trim();
        if (!containsLetterOrDigit (member.name))
            return fail (quoted (argument) + ": the instrument needs a name with a letter or digit in it");
        if (member.inputPath.isEmpty())
            return fail (quoted (argument) + ": no recording given for " + member.name);

        member.inputPaths.add (member.inputPath);
        member.folderName = makeLegalBaseName (member.name);
        // Looked up even when a key was given: "open hihat@60" plays on key 60 but keeps its choke
        // behaviour.
        member.kind = findDrumKind (member.name);
        if (member.key < 0)
        {
            if (member.kind == nullptr)
                return fail (quoted (member.name) + " is not a drum name this tool knows; give its key as " +
                             member.name + "@KEY=FILE (a MIDI note number from 0 to 127)");
            member.key = member.kind->key;
        }

        // The same drum again: another file of its multi-mic session.
        if (auto* same = std::find_if (plan.members.begin(), plan.members.end(),
                                       [&] (const KitMember& m)
                                       { return m.name == member.name && m.key == member.key; });
            same != plan.members.end())
        {
            // The name must match exactly, case included: "kick=a.wav kick=b.wav" is one drum with
            // two files, but "Kick" and "kick" fail below on their shared key 36. Skipping the
            // rest matters, since the checks below would find this drum in conflict with itself.
            same->inputPaths.add (member.inputPath);
            continue;
        }

        for (const auto& other : plan.members)
        {
            if (other.key == member.key)
                return fail (quoted (other.name) + " and " + quoted (member.name) + " are both on key " +
                             juce::String (member.key) + "; move one with NAME@KEY=FILE");
            // Compared without case: on Windows and macOS "Kick" and "kick" are the same folder.
            if (other.folderName.equalsIgnoreCase (member.folderName))
                return fail (quoted (other.name) + " and " + quoted (member.name) +
                             " would share the folder " + member.folderName);
        }
        plan.members.add (member);
    }

    if (plan.members.isEmpty())
        return fail ("no instrument given: --kit takes NAME=FILE pairs such as kick=kick.wav");
    return plan;
}

// Gives one instrument per drum with saved files, in the order of the members.
juce::Array<SamplerMapping::Instrument> buildKitMapping (const juce::Array<KitMemberTakes>& members)
{
    // Whether a drum that has files and a known kind passes the given test. Drums without takes do
    // not count, as they are left out of the mapping.
    auto present = [&members] (auto matches)
    {
        return std::any_of (members.begin(), members.end(),
                            [&] (const KitMemberTakes& m) {
                                return !m.files.isEmpty() && m.member.kind != nullptr &&
                                       matches (*m.member.kind);
                            });
    };

    juce::Array<SamplerMapping::Instrument> instruments;
    for (const auto& m : members)
    {
        if (m.files.isEmpty())
            continue;

        SamplerMapping::Instrument instrument;
        instrument.name = m.member.folderName;
        instrument.channels = m.channels;
        if (m.member.kind != nullptr)
            instrument.drumName = m.member.kind->name;
        instrument.loKey = instrument.hiKey = instrument.rootKey = m.member.key;

        // Works on a copy, as the members are const. Each drum's files lie in its own folder, so
        // "a.wav" of the drum in "kick" becomes "kick/a.wav" before the layers are built from the
        // names.
        auto files = m.files;
        for (auto& f : files)
            f.fileName = m.member.folderName + "/" + f.fileName;
        instrument.layers = SamplerMapping::buildLayers (files);

        // Either half of the choke pair is written only if its counterpart is in the kit. Closed
        // and pedal hi-hat without an open one get no group, and an open hi-hat alone is cut off
        // by nothing.
        if (const auto* kind = m.member.kind)
        {
            if (kind->chokeGroup > 0 &&
                present ([kind] (const DrumKind& k) { return k.cutOffBy == kind->chokeGroup; }))
                instrument.chokeGroup = kind->chokeGroup;
            if (kind->cutOffBy > 0 &&
                present ([kind] (const DrumKind& k) { return k.chokeGroup == kind->cutOffBy; }))
                instrument.cutOffBy = kind->cutOffBy;
        }
        instruments.add (instrument);
    }
    return instruments;
}
