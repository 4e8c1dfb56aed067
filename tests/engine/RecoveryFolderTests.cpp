// The recovery folder on its own: takes come back bit for bit with the figures they were dealt by, a
// file lost or damaged costs its own take only, and what the manifest does not name is cleared away.
#include "RecoveryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>

namespace
{
// createTempFile only picks an unused name, so the constructor has to make the folder. The
// destructor deletes it with all it holds, which also covers a test that an ASSERT ends early.
// Hand it on by reference: a copy's destructor would delete the same folder.
struct ScratchFolder
{
    juce::File folder = juce::File::createTempFile ("recovery");
    ScratchFolder() { folder.createDirectory(); }
    ~ScratchFolder() { folder.deleteRecursively(); }
};

// Samples no 24-bit file could hold: random floats across the whole range, a denormal and a negative
// zero; each take its own.
Take makeTake (int sequence, int channels, int frames, double rate, unsigned seed)
{
    Take take;
    take.audio.setSize (channels, frames);
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> sample (-1.0f, 1.0f);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            take.audio.setSample (c, i, sample (random));
    // 1.0e-40 lies below the smallest normal float, about 1.18e-38, so it is lost wherever
    // denormals are flushed to zero or samples are rounded to integers.
    take.audio.setSample (0, 0, 1.0e-40f);
    take.audio.setSample (0, 1, -0.0f);
    // The figures are made up from the sequence, not measured: about 0.1, 0.31 and 0.59 for
    // sequences 0, 3 and 7. A loader that worked them out anew from the audio would not get these
    // bits.
    take.peak = 0.1f + 0.07f * (float)sequence + 1.0e-7f;
    take.rms = take.peak / 3.0f;
    take.sampleRate = rate;
    take.sequence = sequence;
    return take;
}

// Compares bytes, because == holds 0.0f and -0.0f equal and would miss a lost sign. The sizes are
// checked first: memcmp reads as many samples from b as a has.
bool sameBits (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c),
                         sizeof (float) * (size_t)a.getNumSamples()) != 0)
            return false;
    return true;
}

// Three takes written and listed as the keeper does it.
struct KeptFolder : ScratchFolder
{
    // Index k here and in manifest.takes is the same take; the constructor fills both in one order
    // and the tests rely on it.
    std::vector<Take> takes;
    RecoveryFolder::Manifest manifest;
    juce::int64 lastNumber = 0;

    KeptFolder()
    {
        takes.push_back (makeTake (0, 2, 4800, 48000.0, 1));
        takes.push_back (makeTake (3, 1, 96000, 96000.0, 2));
        takes.push_back (makeTake (7, 2, 1, 44100.0, 3));
        manifest.settings = {4, 1, 130};
        for (const auto& take : takes)
        {
            RecoveryFolder::Entry entry;
            // writeTake fills in the entry that the manifest lists, so the manifest is written
            // only after the loop. GoogleTest's ASSERT macros cannot stand in a constructor; hence
            // EXPECT.
            EXPECT_TRUE (RecoveryFolder::writeTake (
                folder, RecoveryFolder::newTakeFileName (folder, lastNumber), take, entry));
            manifest.takes.push_back (entry);
        }
        EXPECT_TRUE (RecoveryFolder::writeManifest (folder, manifest));
    }

    // Takes a place in the list, not a sequence: file (2) is the take with sequence 7. It reads
    // the fixture's own manifest, so a test that deletes an entry from a copy can still ask for
    // that take's file.
    juce::File file (int take) const { return folder.getChildFile (manifest.takes[(size_t)take].fileName); }
};
} // namespace

// The manifest as folders kept by earlier versions have it, byte for byte: the names, their order,
// "rows" for layers and "columns" for variants, and the take file's checksum.
TEST (RecoveryFolder, TheManifestIsWrittenAsKeptFoldersHaveIt)
{
    ScratchFolder scratch;
    Take take;
    take.audio.setSize (2, 64);
    // Channel 0 runs from 0 to 0.63 and channel 1 from -0.32 to 0.31. The samples are fixed
    // because the checksum in the expected text depends on them; another formula here needs
    // another checksum there.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            take.audio.setSample (c, i, 0.01f * (float)(i - 32 * c));
    // 0.63f has the bits 3f2147ae and 0.2f has 3e4ccccd, which is how the manifest spells them: as
    // hex of the float's bits, with no decimal rounding on the way.
    take.peak = 0.63f;
    take.rms = 0.2f;
    take.sampleRate = 48000.0;
    RecoveryFolder::Manifest manifest;
    manifest.settings = {5, 1, 150};
    manifest.takes.emplace_back();
    ASSERT_TRUE (RecoveryFolder::writeTake (scratch.folder, "take-1.wav", take, manifest.takes.back()));
    ASSERT_TRUE (RecoveryFolder::writeManifest (scratch.folder, manifest));

    const char* expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
        "<VANTREEL_KEPT_TAKES version=\"1\" rows=\"5\" columns=\"1\" retriggerMs=\"150\">\r\n"
        "  <TAKE file=\"take-1.wav\" sequence=\"0\" peakBits=\"3f2147ae\" rmsBits=\"3e4ccccd\"\r\n"
        "        sampleRate=\"48000.0\" channels=\"2\" frames=\"64\" checksum=\"c1f2f3d81b4da0a6\"/>\r\n"
        "</VANTREEL_KEPT_TAKES>\r\n";
    EXPECT_EQ (
        scratch.folder.getChildFile (RecoveryFolder::manifestFileName).loadFileAsString().toStdString(),
        expected);
}

TEST (RecoveryFolder, TakesComeBackBitForBitWithTheirFiguresAndTheGridsSettings)
{
    KeptFolder kept;
    const auto manifest = RecoveryFolder::readManifest (kept.folder);
    ASSERT_TRUE (manifest.has_value());
    EXPECT_EQ (manifest->settings, (RecoveryFolder::GridSettings{4, 1, 130}));
    const auto loaded = RecoveryFolder::loadTakes (kept.folder, *manifest);
    ASSERT_EQ (loaded.takes.size(), kept.takes.size());
    for (size_t k = 0; k < kept.takes.size(); ++k)
    {
        const auto& got = loaded.takes[k];
        const auto& want = kept.takes[k];
        EXPECT_TRUE (sameBits (got.audio, want.audio)) << "take " << k;
        // Bit for bit: the order the grid is dealt in depends on them.
        EXPECT_EQ (std::memcmp (&got.peak, &want.peak, sizeof (float)), 0) << "take " << k;
        EXPECT_EQ (std::memcmp (&got.rms, &want.rms, sizeof (float)), 0) << "take " << k;
        EXPECT_EQ (got.sampleRate, want.sampleRate);
        EXPECT_EQ (got.sequence, want.sequence);
    }
}

TEST (RecoveryFolder, TakesComeBackInArrivalOrderWhateverOrderTheManifestListsThemIn)
{
    // A take brought back by an undo is listed last, after takes that arrived later.
    KeptFolder kept;
    auto shuffled = kept.manifest;
    // next_permutation stops once it reaches the last order, so it has to start from the sorted
    // one to pass through all 3! = 6. Both calls need the same comparison, and the file names must
    // differ, or orders would be skipped.
    std::sort (shuffled.takes.begin(), shuffled.takes.end(),
               [] (const auto& a, const auto& b) { return a.fileName < b.fileName; });
    do
    {
        ASSERT_TRUE (RecoveryFolder::writeManifest (kept.folder, shuffled));
        const auto manifest = RecoveryFolder::readManifest (kept.folder);
        ASSERT_TRUE (manifest.has_value());
        const auto loaded = RecoveryFolder::loadTakes (kept.folder, *manifest);
        ASSERT_EQ (loaded.takes.size(), kept.takes.size());
        for (size_t k = 0; k < kept.takes.size(); ++k)
        {
            EXPECT_EQ (loaded.takes[k].sequence, kept.takes[k].sequence);
            EXPECT_TRUE (sameBits (loaded.takes[k].audio, kept.takes[k].audio)) << "take " << k;
            // entries runs parallel to takes, so it must be sorted along with them: place k in one
            // has to name the file of place k in the other.
            EXPECT_EQ (loaded.entries[k].fileName, kept.manifest.takes[k].fileName) << "take " << k;
        }
    } while (std::next_permutation (shuffled.takes.begin(), shuffled.takes.end(),
                                    [] (const auto& a, const auto& b) { return a.fileName < b.fileName; }));
}

TEST (RecoveryFolder, ALostOrDamagedFileCostsItsOwnTakeOnly)
{
    struct Damage
    {
        const char* what;
        std::function<void (KeptFolder&)> apply;
        std::vector<int> expectedSequences;
    };
    const auto truncate = [] (const juce::File& f, juce::int64 bytes)
    {
        juce::MemoryBlock data;
        f.loadFileAsData (data);
        data.setSize ((size_t)bytes);
        f.replaceWithData (data.getData(), data.getSize());
    };
    // Places 0, 1 and 2 carry the sequences 0, 3 and 7, so damage to file (1) leaves {0, 7}. The
    // swapped file is a whole take in itself and fails only because it is not the one its entry
    // describes; the take it was copied from still loads.
    const std::vector<Damage> cases{
        {"the newest take cut short by its last byte",
         [&] (KeptFolder& k) { truncate (k.file (2), k.file (2).getSize() - 1); },
         {0, 3}},
        {"the newest take cut to its header", [&] (KeptFolder& k) { truncate (k.file (2), 44); }, {0, 3}},
        {"a take cut in the middle",
         [&] (KeptFolder& k) { truncate (k.file (1), k.file (1).getSize() / 2); },
         {0, 7}},
        {"one sample of a take changed",
         [] (KeptFolder& k)
         {
             juce::MemoryBlock data;
             k.file (0).loadFileAsData (data);
             // Flipping one bit always changes the byte and keeps the file's length, so only a
             // check of the contents can find it.
             data[1000] = (char)(data[1000] ^ 0x10);
             k.file (0).replaceWithData (data.getData(), data.getSize());
         },
         {3, 7}},
        {"a take file missing", [] (KeptFolder& k) { k.file (1).deleteFile(); }, {0, 7}},
        {"a take file swapped for another's",
         [] (KeptFolder& k) { k.file (0).copyFileTo (k.file (2)); },
         {0, 3}},
        {"an entry that names a file outside the folder",
         [] (KeptFolder& k)
         {
             // The path leads out and back in to the very same file, which exists and is whole, so
             // the take can be refused only for the form of its name.
             k.manifest.takes[1].fileName =
                 "../" + k.folder.getFileName() + "/" + k.manifest.takes[1].fileName;
             RecoveryFolder::writeManifest (k.folder, k.manifest);
         },
         {0, 7}},
        {"an entry whose rate is not a number as JUCE writes one",
         [] (KeptFolder& k)
         {
             const auto manifest = k.folder.getChildFile (RecoveryFolder::manifestFileName);
             // 9.6E0004 is 96000 as a number, yet the entry must be dropped: the spelling alone
             // counts. Only the second take has this rate, so the others are untouched.
             manifest.replaceWithText (manifest.loadFileAsString().replace (
                 "sampleRate=\"96000.0\"", "sampleRate=\"9.6E0004\""));
         },
         {0, 7}},
        {"an entry with an impossible length",
         [] (KeptFolder& k)
         {
             k.manifest.takes[0].frames = -5;
             RecoveryFolder::writeManifest (k.folder, k.manifest);
         },
         {3, 7}},
    };
    for (const auto& damage : cases)
    {
        KeptFolder kept;
        damage.apply (kept);
        const auto manifest = RecoveryFolder::readManifest (kept.folder);
        ASSERT_TRUE (manifest.has_value()) << damage.what;
        std::vector<int> sequences;
        for (const auto& take : RecoveryFolder::loadTakes (kept.folder, *manifest).takes)
        {
            sequences.push_back (take.sequence);
            const auto& written = *std::find_if (kept.takes.begin(), kept.takes.end(),
                                                 [&] (const Take& t) { return t.sequence == take.sequence; });
            EXPECT_TRUE (sameBits (take.audio, written.audio)) << damage.what;
        }
        EXPECT_EQ (sequences, damage.expectedSequences) << damage.what;
    }
}

TEST (RecoveryFolder, AManifestThatCannotBeReadSafelyBringsNothingBack)
{
    KeptFolder kept;
    const auto manifestFile = kept.folder.getChildFile (RecoveryFolder::manifestFileName);
    const auto whole = manifestFile.loadFileAsString();
    const std::vector<juce::String> unreadable{
        whole.substring (0, whole.length() / 2), // cut by a disk that did not keep its promise
        "",
        "not xml at all",
        whole.replace ("version=\"1\"", "version=\"2\""),
        whole.replace ("VANTREEL_KEPT_TAKES", "OTHER"),
        whole.replace ("<TAKE", "<?x?><TAKE"), // JUCE's parser loops for ever on this kind of text
    };
    for (const auto& text : unreadable)
    {
        manifestFile.replaceWithText (text);
        EXPECT_FALSE (RecoveryFolder::readManifest (kept.folder).has_value()) << text;
    }

    // Settings out of range are brought into it; more entries than the grid holds are cut at its size.
    juce::String many = "<VANTREEL_KEPT_TAKES version=\"1\" rows=\"60\" columns=\"0\" retriggerMs=\"9\">";
    const auto entry =
        whole.fromFirstOccurrenceOf ("<TAKE", true, false).upToFirstOccurrenceOf ("/>", true, false);
    // Each copy gets its own sequence and file name, from take-100.wav on, so the entries differ
    // and only their number is too high. No such files exist; readManifest has to count entries
    // without them.
    for (int i = 0; i < GridLimits::maxTakes + 5; ++i)
        many << entry.replace ("sequence=\"0\"", "sequence=\"" + juce::String (i) + "\"")
                    .replace (kept.manifest.takes[0].fileName, "take-" + juce::String (100 + i) + ".wav");
    manifestFile.replaceWithText (many + "</VANTREEL_KEPT_TAKES>");
    const auto manifest = RecoveryFolder::readManifest (kept.folder);
    ASSERT_TRUE (manifest.has_value());
    // 60 rows come down to maxLayers, 0 columns go up to 1 and 9 ms goes up to minRetriggerMs.
    EXPECT_EQ (manifest->settings,
               (RecoveryFolder::GridSettings{GridLimits::maxLayers, 1, GridLimits::minRetriggerMs}));
    EXPECT_EQ ((int)manifest->takes.size(), GridLimits::maxTakes);
}

TEST (RecoveryFolder, WhatTheManifestDoesNotNameIsClearedAwayAndNamesAreNeverGivenTwice)
{
    KeptFolder kept;
    const auto stray = kept.folder.getChildFile (".take-9_temp1a2b.wav"); // a write cut short
    stray.replaceWithText ("x");
    const auto foreign = kept.folder.getChildFile ("notes.txt");
    foreign.replaceWithText ("the user's own");

    // A name is never one the folder holds, a temporary's included, nor one given before.
    juce::int64 lastNumber = 0;
    // The stray's 9 is the highest number in the folder, so with lastNumber at 0 the next is 10.
    // No file is written under it, so the 11 that follows can come only from lastNumber.
    const auto name = RecoveryFolder::newTakeFileName (kept.folder, lastNumber);
    EXPECT_EQ (name, "take-10.wav");
    EXPECT_EQ (RecoveryFolder::newTakeFileName (kept.folder, lastNumber), "take-11.wav");

    // The second take deleted from the grid.
    auto manifest = kept.manifest;
    // Erased from a copy; kept.manifest still names the file, so kept.file (1) can be asked
    // whether it is gone.
    manifest.takes.erase (manifest.takes.begin() + 1);
    // The manifest goes to disk before the files are removed. Stopped in between, the folder holds
    // a file too many, not a manifest that names a missing one.
    ASSERT_TRUE (RecoveryFolder::writeManifest (kept.folder, manifest));
    RecoveryFolder::removeUnlisted (kept.folder, manifest);
    EXPECT_FALSE (kept.file (1).exists());
    EXPECT_FALSE (stray.exists());
    EXPECT_TRUE (kept.file (0).exists());
    EXPECT_TRUE (kept.file (2).exists());
    EXPECT_TRUE (foreign.exists()) << "only the keeper's own files go";
    EXPECT_EQ (
        RecoveryFolder::loadTakes (kept.folder, *RecoveryFolder::readManifest (kept.folder)).takes.size(),
        2u);

    // Cleared.
    manifest.takes.clear();
    // A cleared grid still writes its manifest, with no entries, so removeUnlisted takes the
    // remaining take files and leaves the manifest itself.
    ASSERT_TRUE (RecoveryFolder::writeManifest (kept.folder, manifest));
    RecoveryFolder::removeUnlisted (kept.folder, manifest);
    EXPECT_EQ (kept.folder.getNumberOfChildFiles (juce::File::findFiles), 2)
        << "the manifest and the user's file";
}
