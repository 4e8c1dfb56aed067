// Saving the shown takes as 24-bit WAV files.
#include "EngineRig.h"
#include "TakeExporter.h"
#include "WavBytes.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using namespace signals;

namespace
{
// The base rig is built first with two channels, so the constructor body can already play its
// hits. A test therefore starts with recorded takes and a folder of its own.
struct ExportRig : Rig
{
    // Must stay declared above dir, whose initialiser reads it; members are initialised in order
    // of declaration.
    TempDir tempDir;
    juce::File dir = tempDir.dir;

    explicit ExportRig (std::initializer_list<float> levels, double sampleRate = rate)
        : Rig (2, sampleRate)
    {
        addHits (levels);
    }

    void addHits (std::initializer_list<float> levels) { play (hitsAt (levels)); }

    // Lists files directly in the folder, hidden ones too, so that a leftover temporary file with
    // a leading dot makes an exact comparison fail. Subfolders are neither listed nor searched.
    juce::StringArray filesInDir() const
    {
        juce::StringArray names;
        for (const auto& f :
             dir.findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, false))
            names.add (f.getFileName());
        // Names with a leading dot come from this second pass alone; the first pass skips hidden
        // files, so no name is added twice.
        for (const auto& f : dir.findChildFiles (juce::File::findFiles, false, ".*"))
            names.add (f.getFileName());
        // The order in which a folder is listed is not fixed, so the names are sorted, with case,
        // before tests compare them. A dot sorts ahead of an underscore, which is why the mapping
        // files come before the WAV files in the expected lists.
        names.sort (false);
        return names;
    }
};

// The reader takes over the stream; the flag has the stream deleted as well if it cannot be opened
// as WAV, and the result is then null.
std::unique_ptr<juce::AudioFormatReader> readWav (const juce::File& f)
{
    juce::WavAudioFormat wav;
    return std::unique_ptr<juce::AudioFormatReader> (
        wav.createReaderFor (new juce::FileInputStream (f), true));
}
} // namespace

TEST (TakeExporter, WritesShownTakesAs24BitWithLayerAndVariantNames)
{
    // Played out of order on purpose: takes are dealt quietest first, so 0.1 and 0.2 fill the
    // first layer and 0.3 starts the second.
    ExportRig rig ({0.3f, 0.1f, 0.2f});
    const auto saved = rig.engine.saveTakes (rig.dir, "kit");
    ASSERT_TRUE (saved.ok);
    EXPECT_EQ (saved.message, "Saved 3 / 3 WAV files");
    EXPECT_EQ (rig.filesInDir(), juce::StringArray ({"kit.dspreset", "kit.sfz", "kit_v01_rr01.wav",
                                                     "kit_v01_rr02.wav", "kit_v02_rr01.wav"}));

    const float expectedPeaks[] = {0.1f, 0.2f, 0.3f};
    const char* names[] = {"kit_v01_rr01.wav", "kit_v01_rr02.wav", "kit_v02_rr01.wav"};
    // Slots count from zero and file names from one, so slot {1, 0} is the file kit_v02_rr01.wav.
    const int slots[][2] = {{0, 0}, {0, 1}, {1, 0}};
    for (int i = 0; i < 3; ++i)
    {
        auto reader = readWav (rig.dir.getChildFile (names[i]));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->bitsPerSample, 24u);
        EXPECT_EQ (reader->numChannels, 2u);
        EXPECT_DOUBLE_EQ (reader->sampleRate, rate);
        // The file holds exactly the take's own samples, with nothing padded or cut.
        EXPECT_EQ (reader->lengthInSamples, rig.engine.getSlotInfo (slots[i][0], slots[i][1]).numSamples);
        juce::Range<float> range[1];
        reader->readMaxLevels (0, reader->lengthInSamples, range, 1);
        // The loudest sample may be on the negative side, so the peak is the larger of the negated
        // minimum and the maximum. Only the first channel is read.
        EXPECT_NEAR (std::max (-range[0].getStart(), range[0].getEnd()), expectedPeaks[i], 0.01f) << names[i];
    }
}

TEST (TakeExporter, OnlyShownTakesAreWrittenInAOneVariantGrid)
{
    ExportRig rig ({0.1f, 0.2f, 0.3f, 0.4f});
    // Three layers of one variant have room for three of the four takes. The loudest, 0.4, is not
    // shown, and the total in the message counts shown takes, not recorded ones.
    rig.engine.setGridSize (3, 1);
    const auto saved = rig.engine.saveTakes (rig.dir, "kit");
    ASSERT_TRUE (saved.ok);
    EXPECT_EQ (saved.message, "Saved 3 / 3 WAV files");
    EXPECT_EQ (rig.filesInDir(), juce::StringArray ({"kit.dspreset", "kit.sfz", "kit_v01_rr01.wav",
                                                     "kit_v02_rr01.wav", "kit_v03_rr01.wav"}));
}

TEST (TakeExporter, BaseNamesAreTrimmedAndMadeLegal)
{
    struct Case
    {
        const char* base;
        juce::String legalBase;
    };
    // Names left with nothing usable fall back to "autosample". Reserved device names match in
    // either case and on the part before a dot or space, so the underscore goes right behind that
    // part: "nul.txt" becomes "nul_.txt", not "nul.txt_".
    const Case cases[] = {
        {"  my kit  ", "my kit"},
        {"   ", "autosample"},
        {"\"*?<>|", "autosample"},
        // Nothing outside the folder, nothing hidden by a leading dot, nothing Windows would send to a
        // device or cut short.
        {"../../escape", "escape"},
        {".hidden", "hidden"},
        {"~root", "root"},
        {"..", "autosample"},
        {"tab\tand\nnewline", "tabandnewline"},
        {"kit. ", "kit"},
        {"CON", "CON_"},
        {"nul.txt", "nul_.txt"},
        {"AUX .sfz", "AUX_ .sfz"},
        {"com7", "com7_"},
    };
    for (const auto& c : cases)
    {
        // A new rig for each case gives an empty folder, so the three expected files can only come
        // from this name.
        ExportRig rig ({0.3f});
        ASSERT_TRUE (rig.engine.saveTakes (rig.dir, c.base).ok) << c.base;
        const juce::StringArray expected{c.legalBase + ".dspreset", c.legalBase + ".sfz",
                                         c.legalBase + "_v01_rr01.wav"};
        EXPECT_EQ (rig.filesInDir(), expected) << c.base;
    }
}

TEST (TakeExporter, NothingToSaveCreatesNothing)
{
    CaptureEngine engine;
    TempDir temp;
    const auto dir = temp.dir.getChildFile ("a/b");
    const auto saved = engine.saveTakes (dir, "kit");
    EXPECT_FALSE (saved.ok);
    EXPECT_EQ (saved.message, "No samples to save");
    // Creating "a/b" would have created this parent too, so its absence shows that the save gave
    // up before touching the disk.
    EXPECT_FALSE (temp.dir.exists());
}

TEST (TakeExporter, MissingFoldersAreCreatedAndUncreatableOnesReported)
{
    ExportRig rig ({0.3f});
    ASSERT_TRUE (rig.engine.saveTakes (rig.dir.getChildFile ("x/y"), "kit").ok);
    EXPECT_TRUE (rig.dir.getChildFile ("x/y/kit_v01_rr01.wav").existsAsFile());

    // A regular file where a parent folder should be: not even root can create that folder.
    ASSERT_TRUE (rig.dir.getChildFile ("plain").replaceWithText ("x"));
    const auto saved = rig.engine.saveTakes (rig.dir.getChildFile ("plain/out"), "kit");
    EXPECT_FALSE (saved.ok);
    EXPECT_EQ (saved.message, "Cannot create output folder");
}

TEST (TakeExporter, SavingAgainReplacesTheFiles)
{
    ExportRig rig ({0.3f});
    ASSERT_TRUE (rig.engine.saveTakes (rig.dir, "kit").ok);
    // Without this the 0.6 take would be dealt after the 0.3 one and saved as kit_v01_rr02.wav,
    // leaving the first file as it was.
    rig.engine.clearAllTakes();
    rig.addHits ({0.6f});
    ASSERT_TRUE (rig.engine.saveTakes (rig.dir, "kit").ok);
    auto reader = readWav (rig.dir.getChildFile ("kit_v01_rr01.wav"));
    juce::Range<float> range[1];
    reader->readMaxLevels (0, reader->lengthInSamples, range, 1);
    EXPECT_NEAR (range[0].getEnd(), 0.6f, 0.01f);
    // One WAV file and two mapping files: the second save adds no names and leaves no temporary
    // file behind.
    EXPECT_EQ (rig.filesInDir().size(), 3);
}

TEST (TakeExporter, FailedWriteKeepsTheEarlierFileAndLeavesNoTemporaryFile)
{
    // This short take gives the earlier file, and its size is the base for the limit set further
    // down.
    ExportRig rig ({0.2f});
    ASSERT_TRUE (rig.engine.saveTakes (rig.dir, "kit").ok);
    const auto file = rig.dir.getChildFile ("kit_v01_rr01.wav");
    juce::MemoryBlock before;
    ASSERT_TRUE (file.loadFileAsData (before));
    // Marked, so that rewriting them with the same content would show too.
    for (auto* name : {"kit.sfz", "kit.dspreset"})
        ASSERT_TRUE (rig.dir.getChildFile (name).appendText ("// earlier\n"));
    const auto sfzBefore = rig.dir.getChildFile ("kit.sfz").loadFileAsString();
    const auto presetBefore = rig.dir.getChildFile ("kit.dspreset").loadFileAsString();

    // Record a take five seconds long, then save it with the file size limited below its size.
    rig.engine.clearAllTakes();
    // Ten milliseconds of silence come first, so the constant level has an onset. At 3 bytes a
    // sample, 220500 stereo frames take 1,323,000 bytes, far more than the 100000 the limit adds
    // to the earlier file's size.
    Signal constant (ms (10));
    constant.extendTo (ms (10) + 220500);
    for (int i = ms (10); i < constant.size(); ++i)
        constant.samples[(size_t)i] = 0.4f;
    rig.play (constant);
    ASSERT_EQ (rig.takeCount(), 1);

    rlimit old{};
    getrlimit (RLIMIT_FSIZE, &old);
    // Exceeding the file size limit raises SIGXFSZ, which ends the process by default. Once
    // ignored, the write itself fails and the exporter can report it.
    auto oldHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit limited = old;
    // Only the soft limit is lowered. The hard limit stays, because a process without privileges
    // could not raise it again afterwards.
    limited.rlim_cur = (rlim_t)before.getSize() + 100000;
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &limited), 0);
    const auto saved = rig.engine.saveTakes (rig.dir, "kit");
    // The limit holds for the whole process, so it is lifted before the checks below, which may
    // return early or write output, and before later tests run.
    setrlimit (RLIMIT_FSIZE, &old);
    std::signal (SIGXFSZ, oldHandler);

    EXPECT_FALSE (saved.ok);
    EXPECT_EQ (saved.message, "Saved 0 / 1 WAV files");
    juce::MemoryBlock after;
    ASSERT_TRUE (file.loadFileAsData (after));
    EXPECT_EQ (after, before);
    // No take was written, so the mapping files of the earlier save stay as they were.
    EXPECT_EQ (rig.dir.getChildFile ("kit.sfz").loadFileAsString(), sfzBefore);
    EXPECT_EQ (rig.dir.getChildFile ("kit.dspreset").loadFileAsString(), presetBefore);
    // The list includes hidden files, so a partly written temporary file would show up here.
    EXPECT_EQ (rig.filesInDir(), juce::StringArray ({"kit.dspreset", "kit.sfz", "kit_v01_rr01.wav"}));
}

// Several writer threads write the same bytes and report the takes in the grid's order, whole or split by
// mic; a take whose file cannot be written is reported as one writer reports it, and the others are written.
TEST (TakeExporter, WritersInParallelWriteWhatOneWritesInTheSameOrder)
{
    ExportRig rig ({0.1f, 0.5f, 0.2f, 0.7f, 0.3f, 0.6f, 0.4f, 0.8f, 0.15f});
    rig.engine.setGridSize (3, 3);
    juce::Array<TakeExporter::ChannelGroup> noSplit, byMic;
    byMic.add ({"l", 0, 1});
    byMic.add ({"r", 1, 1});
    KitFormats::Options mapping;
    mapping.formats = KitFormats::samplerFiles;
    for (const auto* split : {&noSplit, &byMic})
    {
        // Fresh folders for each round, so files of the unsplit save cannot pass for those of the
        // split one.
        TempDir one, many, failing;
        // The last argument is the number of writers: this save by one is the reference for the
        // saves by four below.
        const auto expected = rig.engine.saveTakes (one.dir, "kit", mapping, *split, 1);
        ASSERT_TRUE (expected.ok) << expected.message;
        const int n = expected.entries.size();
        // With at least four takes, each of the four writers can have one, and the blocked take at
        // index 2 has others on both sides.
        ASSERT_GE (n, 4);
        // A folder where a take's file goes: that take cannot be written.
        const auto blocked = expected.entries[2].file.getFileName();
        // The file inside creates the folder around it and keeps it from being empty, so it cannot
        // simply be replaced by a file.
        ASSERT_TRUE (failing.dir.getChildFile (blocked).getChildFile ("x").create());

        const auto files = one.dir.findChildFiles (juce::File::findFiles, false);
        for (const auto* dir : {&many, &failing})
        {
            const bool fails = dir == &failing;
            const auto saved = rig.engine.saveTakes (dir->dir, "kit", mapping, *split, 4);
            EXPECT_EQ (saved.ok, !fails);
            // With nine takes and one blocked, the message is "Saved 8 / 9 WAV files".
            EXPECT_EQ (saved.message,
                       fails ? "Saved " + juce::String (n - 1) + " / " + juce::String (n) + " WAV files"
                             : expected.message);
            // A take that failed keeps its entry and its place; only its written flag differs, so
            // the indices of both saves match.
            ASSERT_EQ (saved.entries.size(), expected.entries.size());
            for (int i = 0; i < saved.entries.size(); ++i)
            {
                const auto &a = saved.entries[i], &b = expected.entries[i];
                EXPECT_EQ (a.layer, b.layer) << i;
                EXPECT_EQ (a.variant, b.variant) << i;
                EXPECT_EQ (a.file.getFileName(), b.file.getFileName()) << i;
                EXPECT_EQ (a.written, !(fails && i == 2)) << i;
                EXPECT_EQ (a.level, b.level) << i;
                EXPECT_EQ (a.channelPeaks, b.channelPeaks) << i;
                EXPECT_EQ (a.micFiles.size(), b.micFiles.size()) << i;
            }
            for (const auto& f : files)
            {
                // Mapping files list written takes only, so with one take missing they rightly
                // differ from the reference and are left out of the comparison.
                if (fails && (f.getFileName() == blocked || f.getFileExtension() != ".wav"))
                    continue;
                juce::MemoryBlock want, got;
                ASSERT_TRUE (f.loadFileAsData (want));
                EXPECT_TRUE (dir->dir.getChildFile (f.getFileName()).loadFileAsData (got)) << f.getFileName();
                EXPECT_EQ (got, want) << f.getFileName();
            }
            // Checked after the failing save too: the blocked take must not leave a hidden
            // temporary file.
            EXPECT_EQ (dir->dir.findChildFiles (juce::File::findFiles, false, ".*").size(), 0);
        }
    }
}

TEST (TakeExporter, TakesKeepTheirOwnSampleRates)
{
    ExportRig rig ({0.3f}, 48000.0);
    // The take recorded at 48000 stays in the store. Its rate has to be kept with it, as the
    // device's rate at the time of saving is now 44100.
    rig.prepare (44100.0, rig.channels); // the device changed
    rig.addHits ({0.5f});
    ASSERT_TRUE (rig.engine.saveTakes (rig.dir, "kit").ok);
    // The quieter 0.3 take comes first, so the first file is the one from before the change of
    // device.
    EXPECT_DOUBLE_EQ (readWav (rig.dir.getChildFile ("kit_v01_rr01.wav"))->sampleRate, 48000.0);
    EXPECT_DOUBLE_EQ (readWav (rig.dir.getChildFile ("kit_v01_rr02.wav"))->sampleRate, 44100.0);
}

TEST (TakeExporter, FileNamesCountLayersAndVariantsFromOneWithTheMicLast)
{
    EXPECT_EQ (TakeExporter::takeFileName ("kit", 0, 0), "kit_v01_rr01.wav");
    // Each number is padded to at least two digits: layer 9 becomes v10 and variant 31 becomes
    // rr32.
    EXPECT_EQ (TakeExporter::takeFileName ("kit", 9, 31), "kit_v10_rr32.wav");
    EXPECT_EQ (TakeExporter::takeFileName ("my kit", 2, 1, "OH L"), "my kit_v03_rr02_OH L.wav");
}

TEST (TakeExporter, OnlyWrittenTakesAreMappedAndEachMicOnItsOwnOutput)
{
    // The entries are built by hand and their paths under /k are only compared as names, so
    // nothing has to exist on disk.
    auto entry = [] (int layer, int variant, bool written, float level, juce::StringArray mics = {})
    {
        TakeExporter::Entry e;
        e.layer = layer;
        e.variant = variant;
        e.written = written;
        e.level = level;
        e.file = juce::File ("/k").getChildFile (TakeExporter::takeFileName ("kit", layer, variant));
        for (const auto& mic : mics)
            e.micFiles.add (
                juce::File ("/k").getChildFile (TakeExporter::takeFileName ("kit", layer, variant, mic)));
        return e;
    };
    // Of four entries two were written. The first gives one file and the third one for each of its
    // two mics, three in all; the unwritten entry with mics gives none.
    const auto files = TakeExporter::writtenTakes ({entry (0, 0, true, 0.1f), entry (0, 1, false, 0.2f),
                                                    entry (1, 0, true, 0.3f, {"kick", "oh"}),
                                                    entry (1, 1, false, 0.4f, {"kick", "oh"})});
    // Output is -1 for a take kept in one file and otherwise the mic's index. Both mics carry the
    // level of their take, 0.3.
    const struct
    {
        const char* name;
        int layer, variant, output;
        float level;
    } expected[] = {
        {"kit_v01_rr01.wav", 0, 0, -1, 0.1f},
        {"kit_v02_rr01_kick.wav", 1, 0, 0, 0.3f},
        {"kit_v02_rr01_oh.wav", 1, 0, 1, 0.3f},
    };
    ASSERT_EQ (files.size(), (int)std::size (expected));
    for (int i = 0; i < files.size(); ++i)
    {
        EXPECT_EQ (files[i].fileName, expected[i].name) << i;
        EXPECT_EQ (files[i].layer, expected[i].layer) << i;
        EXPECT_EQ (files[i].variant, expected[i].variant) << i;
        EXPECT_EQ (files[i].output, expected[i].output) << i;
        EXPECT_EQ (files[i].level, expected[i].level) << i;
    }
}

// A multi-mic take's 24-bit samples are each sample times 2^23 rounded as std::round does (half a step away
// from zero), clipped to the 24-bit range: at and beside every half step, both signs, full scale and beyond.
TEST (TakeExporter, MultiMicSamplesRoundToTheNearest24BitStepHalfAwayFromZero)
{
    // Full scale is not symmetric: -1.0 is exactly -8388608, while 1.0 would be 8388608 and is
    // clipped to 8388607. 0.99999994f is 8388607.5 steps, which rounds up and is clipped as well.
    std::vector<float> values{0.0f, -0.0f, 1.0e-30f, -1.0e-30f, 1.5f, -1.5f, 1.0f, -1.0f, 0.99999994f};
    // An even k tells the rounding rules apart: 2.5 steps must give 3, where rounding half to even
    // would give 2. With k = 0 the offset -0.5 crosses zero and must give -1.
    for (const double k : {0.0, 1.0, 2.0, 3.0, 12345.0, 4194303.0, 8388606.0, 8388607.0})
        for (const double sign : {1.0, -1.0})
            for (const double offset : {0.5, 0.49999, 0.50001, -0.5})
                values.push_back ((float)(sign * (k + offset) / 8388608.0));

    juce::AudioBuffer<float> audio (3, (int)values.size());
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < (int)values.size(); ++i)
            audio.setSample (c, i, c == 1 ? -values[(size_t)i] : values[(size_t)i]);

    const auto wav = makeWavBytes (audio, 48000.0, 24);
    const auto* bytes = static_cast<const juce::uint8*> (wav.getData());
    const auto size = wav.getSize();
    // Skips the 12-byte RIFF header, then walks from chunk to chunk by 8 header bytes plus the
    // stored size until the data chunk.
    size_t data = 12;
    while (data + 8 <= size && std::memcmp (bytes + data, "data", 4) != 0)
        data += 8 + (size_t)juce::ByteOrder::littleEndianInt (bytes + data + 4);
    // A frame is 9 bytes, three channels of 3. If no data chunk was found, the offset is already
    // too close to the end and this stops the test before anything is read.
    ASSERT_LE (data + 8 + 9 * values.size(), size);

    const auto* sample = bytes + data + 8;
    for (int i = 0; i < audio.getNumSamples(); ++i)
        for (int c = 0; c < 3; ++c, sample += 3)
        {
            // Taken from the stored float rather than from k and the offset, since the cast can
            // move a value: near full scale floats lie half a step apart, so 8388606.49999 is
            // stored as 8388606.5.
            const float v = audio.getSample (c, i);
            const int expected =
                (int)juce::jlimit (-8388608.0, 8388607.0, std::round ((double)v * 8388608.0));
            // Three bytes, lowest first, with bit 23 as the sign, which has to be extended to 32
            // bits: 00 00 80 becomes 0xff800000, or -8388608.
            const int got = (int)((juce::uint32)sample[0] | ((juce::uint32)sample[1] << 8) |
                                  ((juce::uint32)sample[2] << 16) | (sample[2] & 0x80 ? 0xff000000u : 0u));
            EXPECT_EQ (got, expected) << "sample " << v;
        }
}
