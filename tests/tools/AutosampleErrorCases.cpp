/*
 * Supplies one shared table of command lines that must fail, each entry carrying a lambda that
 * fills a given folder with the files its arguments name. Fetching the table writes nothing: the
 * disk is touched when a caller runs an entry's prepare, which has to come before the tool is
 * started. The file names in lambda, arguments and expected text have to agree, as the arguments
 * are relative to that folder. Most inputs start as the same short two-hit recording, which is
 * then cut, given an odd shape or paired with a mismatched second file; the rest are copied
 * fixtures or headers written byte by byte.
 */
#include "AutosampleErrorCases.h"
#include "ToolTestSupport.h"

#include "KeptTake.h"

using namespace ToolTest;

namespace
{
const std::vector<Hit> twoHits{{0.2, 0.7f}, {1.2, 0.3f}};

// Hands back its own argument so that the call can be nested in cutShort. The reference lasts no
// longer than the File passed in: with a temporary from getChildFile that is the end of the full
// expression, so it must not be stored.
const juce::File& writeTwoHits (const juce::File& file, int channels = 1, double sampleRate = 44100.0)
{
    // The length of 2.2 s is relied on by the session cases: b.wav repeats it where only the
    // sample rate may differ, and the case of two lengths quotes the frame count it gives.
    writeAudio (file, makeHits (twoHits, sampleRate, channels, 2.2), sampleRate, 16);
    return file;
}

// A recording whose copy or download stopped part way: the first `fraction` of its bytes.
void cutShort (const juce::File& file, double fraction)
{
    // The whole file has to be in memory first, because the shortened copy replaces it under the
    // same name.
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    // The cast drops any fraction of a byte. What remains is the untouched front of the file, so a
    // WAV halved this way still declares its full length in its header while about half its
    // samples are gone.
    file.replaceWithData (data.getData(), (size_t)((double)data.getSize() * fraction));
}

// The test hit's AIFF with `chunks` put before its own, the FORM size counting them.
void writeAiffWithChunksFirst (const juce::File& file, const juce::MemoryBlock& chunks)
{
    // The seed has to be there and hold at least its 12 bytes of FORM, size and AIFF, as the
    // unsigned sizes below subtract 8 and 12 from its length.
    juce::MemoryBlock aiff;
    juce::File (VANTREEL_TEST_DATA_DIR)
        .getSiblingFile ("fuzz")
        .getChildFile ("corpus/FuzzAutosampleInput/seed-hit.aiff")
        .loadFileAsData (aiff);
    juce::MemoryOutputStream out;
    out.write ("FORM", 4);
    // A FORM size leaves out the 8 bytes of its own id and size field. With a seed of 1000 bytes
    // and 10 bytes of chunks it is 1002, and the file written is 1010 bytes long.
    out.writeIntBigEndian ((int)(aiff.getSize() - 8 + chunks.getSize()));
    out.write ("AIFF", 4);
    out.write (chunks.getData(), chunks.getSize());
    // Skips the seed's first 12 bytes, which have just been written anew, and appends its chunks
    // unchanged. A reader that walks the file thus meets the added chunks before the format and
    // the samples.
    out.write (juce::addBytesToPointer (aiff.getData(), 12), aiff.getSize() - 12);
    file.replaceWithData (out.getData(), out.getDataSize());
}
} // namespace

const std::vector<ErrorCase>& autosampleErrorCases()
{
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference. The lambdas read twoHits, a namespace-scope object, so prepare should wait until
    // static initialisation is over, though the table itself may be fetched during it. Expected
    // statuses are 2 for a refused input or option, 1 for a recording without a take and 3 for an
    // output folder that cannot be made.
    static const std::vector<ErrorCase> cases{
        {"missing file", [] (const juce::File&) {}, {"nope.wav"}, 2, "nope.wav: no such file"},
        {"empty file",
         [] (const juce::File& f) { f.getChildFile ("empty.wav").create(); },
         {"empty.wav"},
         2,
         "empty.wav: the file is empty"},
        {"truncated WAV",
         [] (const juce::File& f) { cutShort (writeTwoHits (f.getChildFile ("cut.wav")), 0.5); },
         {"cut.wav"},
         2,
         "cut.wav: is truncated"},
        // The compressed formats' decoders read a cut-off file as if it ended in silence (FLAC) or ended
        // early (Ogg, from an encoder that writes a length on every page, as most do).
        {"truncated FLAC",
         [] (const juce::File& f) { cutShort (writeTwoHits (f.getChildFile ("cut.flac")), 0.6); },
         {"cut.flac"},
         2,
         "cut.flac: is truncated"},
        {"truncated Ogg Vorbis",
         [] (const juce::File& f)
         {
             // The cut is made on a copy, so the fixture stays whole for other tests.
             const auto file = f.getChildFile ("cut.ogg");
             juce::File (VANTREEL_TEST_DATA_DIR).getChildFile ("snare-hits.ogg").copyFileTo (file);
             cutShort (file, 0.6);
         },
         {"cut.ogg"},
         2,
         "cut.ogg: is truncated"},
        {"WAV cut inside its header",
         [] (const juce::File& f)
         {
             const auto file = f.getChildFile ("stub.wav");
             writeTwoHits (file);
             juce::MemoryBlock data;
             file.loadFileAsData (data);
             // 30 bytes are the 12 of the RIFF header and 18 more, fewer than the 24 of even the
             // smallest PCM format chunk with its id and size. No format can be read, hence a
             // different message from that of the file cut among its samples.
             file.replaceWithData (data.getData(), 30);
         },
         {"stub.wav"},
         2,
         "stub.wav: not a readable audio file"},
        // Found by fuzzing: JUCE's AIFF reader took a negative sample size from the header and looped for
        // ever on the first read.
        {"AIFF with a sample size no reader handles",
         [] (const juce::File& f)
         {
             juce::File (VANTREEL_TEST_DATA_DIR)
                 .getChildFile ("aiff-bad-sample-size.aiff")
                 .copyFileTo (f.getChildFile ("wide.aiff"));
         },
         {"wide.aiff"},
         2,
         "wide.aiff: has an unsupported sample format"},
        // Found by fuzzing: JUCE's AIFF reader reads as many comments as a COMT chunk's count says, past the
        // end of the chunk and of the file; a few hundred bytes kept it busy for seconds.
        {"AIFF whose comment count cannot fit in its chunk",
         [] (const juce::File& f)
         {
             juce::MemoryOutputStream comments;
             comments.write ("COMT", 4);
             // Two bytes hold the count and nothing else, so the 65535 comments it announces have
             // no room at all.
             comments.writeIntBigEndian (2);
             comments.writeShortBigEndian ((short)0xffff);
             writeAiffWithChunksFirst (f.getChildFile ("comments.aiff"), comments.getMemoryBlock());
         },
         {"comments.aiff"},
         2,
         "comments.aiff: is damaged: its comments do not fit in their chunk"},
        // Found by fuzzing: the same count behind empty chunks, in a COMT chunk that claims far more than the
        // file holds (the walk had stopped at the first empty chunk, where JUCE's reader goes on).
        {"AIFF whose comment count cannot fit in the file, behind empty chunks",
         [] (const juce::File& f)
         {
             juce::MemoryOutputStream chunks;
             // Each of these chunks is a bare 8-byte header, which puts COMT at byte 28 of the
             // file. The second id is four zero bytes, written by explicit length because a string
             // function would see it as empty.
             for (auto* empty : {"JUNK", "\0\0\0\0"})
             {
                 chunks.write (empty, 4);
                 chunks.writeIntBigEndian (0);
             }
             chunks.write ("COMT", 4);
             // The claimed size is about 808 MB. The count below is 63479, and at 8 bytes or more
             // per comment that needs some 508 kB: it fits the claimed chunk, so comparing it with
             // the chunk size alone would let it through. The bytes really left in the file have
             // to be the limit.
             chunks.writeIntBigEndian (0x30300000);
             chunks.writeShortBigEndian ((short)0xf7f7);
             writeAiffWithChunksFirst (f.getChildFile ("empty-chunks.aiff"), chunks.getMemoryBlock());
         },
         {"empty-chunks.aiff"},
         2,
         "empty-chunks.aiff: is damaged: its comments do not fit in their chunk"},
        // Found by fuzzing: JUCE's WAV reader negates the speaker mask as a signed number, and the mask of
        // "all speakers" overflows there.
        {"WAV whose speaker mask is every speaker",
         [] (const juce::File& f)
         {
             const short pcm[] = {0, 0, 1000, -1000, 0, 0};
             juce::MemoryOutputStream out;
             out.write ("RIFF", 4);
             // Counts WAVE (4), the format chunk with its header (8 + 40), the data header (8) and
             // the samples: six shorts, or three stereo frames, make 12, so the field is 72 and
             // the file 80 bytes.
             out.writeInt (4 + 48 + 8 + (int)sizeof (pcm));
             out.write ("WAVEfmt ", 8);
             // The extensible form of the chunk: 16 basic bytes, 2 for the extension's size and
             // the 22 of the extension itself, which are valid bits (2), speaker mask (4) and
             // format id (16).
             out.writeInt (40);
             out.writeShort ((short)0xfffe);
             out.writeShort (2);
             out.writeInt (44100);
             out.writeInt (44100 * 4);
             out.writeShort (4);
             out.writeShort (16);
             out.writeShort (22);
             out.writeShort (16);
             // Only the top bit is set. Read as a signed 32-bit number that is -2147483648, whose
             // positive counterpart does not fit in 32 bits.
             out.writeInt ((int)0x80000000u);
             const juce::uint8 pcmFormat[] = {1,    0, 0, 0,    0, 0,    0x10, 0,
                                              0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71};
             out.write (pcmFormat, sizeof (pcmFormat));
             out.write ("data", 4);
             out.writeInt ((int)sizeof (pcm));
             out.write (pcm, sizeof (pcm));
             f.getChildFile ("speakers.wav").replaceWithData (out.getData(), out.getDataSize());
         },
         {"speakers.wav"},
         2,
         "speakers.wav: has an unsupported channel layout"},
        {"text file named .wav",
         [] (const juce::File& f)
         { f.getChildFile ("notes.wav").replaceWithText ("these are not samples\n"); },
         {"notes.wav"},
         2,
         "notes.wav: not a readable audio file"},
        {"text file named .flac",
         [] (const juce::File& f)
         { f.getChildFile ("notes.flac").replaceWithText ("fLaC but not really\n"); },
         {"notes.flac"},
         2,
         "notes.flac: not a readable audio file"},
        {"33 channels",
         [] (const juce::File& f) { writeTwoHits (f.getChildFile ("many.wav"), 33); },
         {"many.wav", "-o", "out"},
         2,
         "many.wav: has 33 channels; at most 32 can be sampled"},
        {"session of 33 channels",
         [] (const juce::File& f)
         {
             // 32 channels are still accepted in one file, so it is the sum with b.wav that goes
             // over the limit.
             writeTwoHits (f.getChildFile ("a.wav"), 32);
             writeTwoHits (f.getChildFile ("b.wav"));
         },
         {"a.wav", "b.wav", "-o", "out"},
         2,
         "the session has 33 channels (a.wav 32, b.wav 1)"},
        {"session of two sample rates",
         [] (const juce::File& f)
         {
             writeTwoHits (f.getChildFile ("a.wav"));
             writeAudio (f.getChildFile ("b.wav"), makeHits (twoHits, 48000.0, 1, 2.2), 48000.0, 16);
         },
         {"a.wav", "b.wav", "-o", "out"},
         2,
         "a.wav is at 44100 Hz, b.wav at 48000 Hz"},
        {"session of two lengths",
         [] (const juce::File& f)
         {
             // The expected text has 97021 frames for this file, one more than the nominal 2.2 *
             // 44100 = 97020, and 2.0 * 44100 = 88200 for the other. Changing the length in
             // writeTwoHits means changing that text too.
             writeTwoHits (f.getChildFile ("a.wav"));
             writeAudio (f.getChildFile ("b.wav"), makeHits (twoHits, 44100.0, 2, 2.0), 44100.0, 16);
         },
         {"a.wav", "b.wav", "-o", "out"},
         2,
         "a.wav has 97021 frames, b.wav 88200"},
        {"detection on a channel the session lacks",
         [] (const juce::File& f) { writeTwoHits (f.getChildFile ("in.wav"), 2); },
         {"in.wav", "--detect", "3", "-o", "out"},
         2,
         "--detect names channel 3 but the session has 2 channels"},
        {"detection on a mic the session lacks",
         [] (const juce::File& f)
         {
             // The mics take their names from the files, without --mics. The expected text stops
             // right after "oh", leaving open what the tool prints behind the name of this
             // two-channel mic.
             writeTwoHits (f.getChildFile ("kick.wav"));
             writeTwoHits (f.getChildFile ("oh.wav"), 2);
         },
         {"kick.wav", "oh.wav", "--detect", "snare", "-o", "out"},
         2,
         "--detect: the session has no mic 'snare' (mics: kick, oh"},
        {"mics naming more channels than the session has",
         [] (const juce::File& f) { writeTwoHits (f.getChildFile ("in.wav")); },
         {"in.wav", "--mics", "kick,oh=2", "-o", "out"},
         2,
         "--mics names 3 channels but the session has 1 channel"},
        // Just outside the engine's range of sample rates, the one every kept take is checked against.
        {"sample rate below the engine's",
         [] (const juce::File& f)
         { writeTwoHits (f.getChildFile ("slow.wav"), 1, KeptTake::lowestRate - 1.0); },
         {"slow.wav"},
         2,
         "slow.wav: has an unusable sample rate (999"},
        {"sample rate above the engine's",
         [] (const juce::File& f)
         { writeTwoHits (f.getChildFile ("fast.wav"), 1, KeptTake::highestRate + 1.0); },
         {"fast.wav"},
         2,
         "fast.wav: has an unusable sample rate (768001"},
        {"folder as input",
         [] (const juce::File& f) { f.getChildFile ("dir.wav").createDirectory(); },
         {"dir.wav"},
         2,
         "dir.wav: is a folder"},
        {"silence only",
         [] (const juce::File& f)
         { writeAudio (f.getChildFile ("quiet.wav"), makeHits ({}, 44100.0, 2, 2.0), 44100.0, 16); },
         {"quiet.wav"},
         1,
         "quiet.wav: no take found"},
        {"layers out of range",
         [] (const juce::File& f) { writeTwoHits (f.getChildFile ("in.wav")); },
         {"in.wav", "--layers", "17"},
         2,
         "--layers must be"},
        {"block 0",
         [] (const juce::File& f) { writeTwoHits (f.getChildFile ("in.wav")); },
         {"in.wav", "--block", "0"},
         2,
         "--block must be"},
        {"block too large",
         [] (const juce::File& f) { writeTwoHits (f.getChildFile ("in.wav")); },
         {"in.wav", "--block", "65537"},
         2,
         "--block must be"},
        {"retrigger not a number",
         [] (const juce::File& f) { writeTwoHits (f.getChildFile ("in.wav")); },
         {"in.wav", "--retrigger", "fast"},
         2,
         "--retrigger must be"},
        {"unknown option",
         [] (const juce::File& f) { writeTwoHits (f.getChildFile ("in.wav")); },
         {"in.wav", "--layer", "3"},
         2,
         "unknown option --layer"},
        // A path below a regular file cannot be made into a folder, not even by root.
        {"output below a file",
         [] (const juce::File& f)
         {
             // The recording itself is good, so the output path is the only thing left to refuse.
             writeTwoHits (f.getChildFile ("in.wav"));
             f.getChildFile ("somefile.txt").replaceWithText ("x");
         },
         {"in.wav", "-o", "somefile.txt/out"},
         3,
         "cannot create output folder"},
        {"output is a file",
         [] (const juce::File& f)
         {
             // Here the regular file is the output path itself, not a parent of it as in the case
             // before.
             writeTwoHits (f.getChildFile ("in.wav"));
             f.getChildFile ("somefile.txt").replaceWithText ("x");
         },
         {"in.wav", "-o", "somefile.txt"},
         3,
         "cannot create output folder"},
    };
    return cases;
}
