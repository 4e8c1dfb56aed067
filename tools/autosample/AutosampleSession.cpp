/*
 * Splits one multi-channel recording of a whole kit into its drums. The close mics are parsed
 * first, then one capture engine runs over the recording and yields its hits in play order,
 * SessionSplit::claim gives each to a drum or to none, and a second engine per drum deals and
 * saves that drum's share. Members, mics and per-drum hit lists run parallel, so one index means
 * the same drum in all three. A bad input or mic ends the run early, while a failed write is noted
 * and the remaining drums are still handled.
 */
#include "AutosampleSession.h"

#include "AutosampleInput.h"
#include "BaseName.h"
#include "CaptureEngine.h"
#include "MicSession.h"
#include "SessionSplit.h"
#include "TakeDealing.h"

#include <algorithm>
#include <map>
#include <numeric>

namespace
{
// As a single run: long enough for any take to end after the input.
constexpr double kTrailingSilenceSeconds = 6.0;

// "1", "1,2" or "1-2": 1-based channels that follow each other, within the recording's.
bool parseCloseMic (const juce::String& text, int channels, SessionSplit::CloseMic& mic)
{
    // A dash counts as a comma, so "3-4" and "3,4" read alike: first 3 and last 4, stored as
    // zero-based channel 2 with a count of 2. A lone "3" is both first and last and gives channel
    // 2 with a count of 1.
    const auto parts = juce::StringArray::fromTokens (text.replaceCharacter ('-', ','), ",", "");
    if (parts.isEmpty() || parts.size() > 2)
        return false;
    std::vector<int> numbers;
    for (const auto& p : parts)
    {
        // Two digits at most keep the number small, and an empty part, a sign or a space is
        // refused instead of being half-read.
        if (p.isEmpty() || p.length() > 2 || !p.containsOnly ("0123456789"))
            return false;
        numbers.push_back (p.getIntValue());
    }
    const int first = numbers.front(), last = numbers.back();
    if (first < 1 || last < first || last > channels)
        return false;
    mic = {first - 1, last - first + 1};
    return true;
}

// The indexes of `takes` in the order the engine deals them, quietest first.
std::vector<int> dealingOrder (const std::vector<Take>& takes)
{
    // The result maps a rank to an index: if order[0] is 2, takes[2] is the quietest. The takes
    // themselves stay where they are.
    std::vector<int> entries (takes.size()), order (takes.size());
    std::iota (entries.begin(), entries.end(), 0);
    TakeDealing::rank (takes, entries.data(), (int)takes.size(), order.data());
    return order;
}

// A hit on its way from the recording to its drum. It is moved from list to list with its audio,
// so a list it has left must not be read for it again.
struct CapturedHit
{
    Take take;
    // Counted from the start of the recording; divided by the sample rate it gives the seconds in
    // the reports.
    juce::int64 onsetFrame = 0;
};

// Every hit of the recording, in the order played, each on every channel. The `detection` channels (a bit
// each) start and end the takes and measure their loudness, as in a single run; which drum a hit belongs to
// is the close mics' to say.
bool captureHits (juce::AudioFormatReader& reader, const AutosampleOptions& options, juce::uint32 detection,
                  std::vector<CapturedHit>& hits, juce::String& error)
{
    const int channels = (int)reader.numChannels, block = options.blockFrames;
    // The grid is the library's largest, not the one in the options, because the hits of all drums
    // share it; saveDrum applies the requested layers and variants to each drum. With byCaller,
    // the loops below settle the takes themselves after each block.
    CaptureEngine engine (GridLimits::library, CaptureEngine::TakeMoving::byCaller);
    engine.setGridSize (GridLimits::library.maxLayers, GridLimits::library.maxVariants);
    engine.setRetriggerMs (options.retriggerMs);
    engine.setDetectionChannels (detection);
    engine.prepare (reader.sampleRate, channels, block);
    engine.setListening (true);

    juce::AudioBuffer<float> buffer (channels, block);
    for (juce::int64 position = 0; position < reader.lengthInSamples;)
    {
        const int n = (int)std::min<juce::int64> (block, reader.lengthInSamples - position);
        // The last block shrinks to what is left: 1000 frames in blocks of 512 are read as 512 and
        // then 488.
        buffer.setSize (channels, n, false, false, true);
        if (!reader.read (&buffer, 0, n, position, true, channels > 1))
        {
            error = "read error at frame " + juce::String (position);
            return false;
        }
        engine.process (buffer, channels, channels);
        engine.settleTakesBetweenBlocks();
        position += n;
        if (!engine.isListening() && !engine.isRecording())
            break;
    }
    // The last read may have left the buffer shorter than a block.
    buffer.setSize (channels, block, false, false, true);
    // At least one silent block runs, then more while a take is still recording or unpublished.
    // The cap ends the wait in any case: at 48000 Hz with 512-frame blocks it is 288000 frames,
    // reached after 563 blocks.
    for (juce::int64 silence = 0;
         (silence == 0 || engine.isRecording() || engine.getUnpublishedTakeCount() > 0) &&
         silence < (juce::int64) (kTrailingSilenceSeconds * reader.sampleRate);
         silence += block)
    {
        buffer.clear();
        engine.process (buffer, channels, channels);
        engine.settleTakesBetweenBlocks();
    }
    buffer.clear();
    engine.process (buffer, channels, channels);
    engine.settleTakesBetweenBlocks();

    auto shown = engine.listShownTakes();
    // Play order is what saveDrum relies on when it keeps a drum's first hits and drops the later
    // ones.
    std::sort (shown.begin(), shown.end(),
               [] (const Take& a, const Take& b) { return a.sequence < b.sequence; });
    // The engine gives onsets by slot, not by take, so each rank is turned into its layer and
    // variant, and the onset found there goes to the take with that rank. The variant count must
    // be the one given to setGridSize above, or ranks would point at the wrong slots.
    const auto order = dealingOrder (shown);
    std::vector<juce::int64> onsets (shown.size(), 0);
    const int variants = GridLimits::library.maxVariants;
    for (int rank = 0; rank < (int)order.size(); ++rank)
        onsets[(size_t)order[(size_t)rank]] = engine.getSlotOnsetFrame (
            TakeDealing::layerOfRank (rank, variants), TakeDealing::variantOfRank (rank, variants));

    for (size_t i = 0; i < shown.size(); ++i)
    {
        CapturedHit hit{std::move (shown[i]), onsets[i]};
        // The take's audio is fetched by its id into the hit; the split by close mic reads it from
        // there.
        if (!engine.copyShownTake (hit.take.id, hit.take.audio))
        {
            error = "a take could not be read back";
            return false;
        }
        hits.push_back (std::move (hit));
    }
    return true;
}

// One drum's hits dealt and saved as a single run saves them, with the report that run would give.
AutosampleReport saveDrum (const AutosampleOptions& options, const AutosampleKitReport& kit,
                           const KitMember& member, const juce::AudioFormatReader& reader,
                           const MicSession& mics, const juce::File& input, std::vector<CapturedHit>&& hits)
{
    AutosampleReport run;
    run.input = input;
    run.formatName = reader.getFormatName();
    run.sampleRate = reader.sampleRate;
    run.channels = (int)reader.numChannels;
    run.inputFrames = reader.lengthInSamples;
    run.layers = options.layers;
    run.variants = options.variants;
    run.retriggerMs = options.retriggerMs;
    run.blockFrames = options.blockFrames;
    run.outputFolder = kit.outputFolder.getChildFile (member.folderName);

    // As a single run's grid does, the first hits fill it; the rest were never sampled.
    const auto capacity = (size_t)(options.layers * options.variants);
    // With 2 layers and 3 variants the capacity is 6, so a seventh hit, hits[6], marks when the
    // grid was full: an onset at frame 96000 and 48000 Hz gives 2.0 seconds. Exactly six hits
    // leave that time unset.
    if (hits.size() > capacity)
    {
        run.gridFullAtSeconds = (double)hits[capacity].onsetFrame / reader.sampleRate;
        hits.resize (capacity);
    }
    if (hits.empty())
    {
        run.exit = AutosampleExit::noTake;
        run.message = "No take found";
        return run;
    }

    std::vector<Take> takes;
    std::vector<juce::int64> onsets;
    for (auto& hit : hits)
    {
        onsets.push_back (hit.onsetFrame);
        takes.push_back (std::move (hit.take));
    }
    // Ranked before the takes are moved into the engine below; the onsets stay behind in the same
    // index order, so order finds them later.
    const auto order = dealingOrder (takes);

    // This engine is fed no audio. It holds the finished takes in a grid of the requested size and
    // writes them out.
    CaptureEngine engine (GridLimits::library, CaptureEngine::TakeMoving::byCaller);
    engine.setGridSize (options.layers, options.variants);
    engine.prepare (reader.sampleRate, (int)reader.numChannels, options.blockFrames);
    engine.replaceTakes (std::move (takes));

    KitFormats::Options mapping;
    mapping.formats = options.formats & KitFormats::samplerFiles;
    mapping.measuredVelocity = options.measuredVelocity;
    mapping.info.sampleRate = reader.sampleRate;
    // Left empty unless a file per mic was asked for; then each mic contributes its own range of
    // channels.
    juce::Array<TakeExporter::ChannelGroup> splitByMic;
    if (options.micOptions.perMic)
        for (const auto& mic : mics.getMics())
            splitByMic.add ({mic.name, mic.firstChannel, mic.numChannels});
    const auto saved = engine.saveTakes (run.outputFolder, member.folderName, mapping, splitByMic);
    run.message = saved.message;
    run.mappings = saved.mappingFiles;
    run.writtenTakes = TakeExporter::writtenTakes (saved.entries);

    for (const auto& entry : saved.entries)
    {
        auto take = takeReportOf (entry, engine.getSlotInfo (entry.layer, entry.variant));
        // The way back from slot to hit: layer and variant give the rank, order gives the index,
        // and onsets gives the frame. A rank beyond the takes reports frame 0.
        const auto rank = (size_t)TakeDealing::rankOf (entry.layer, entry.variant, options.variants);
        take.onsetFrame = rank < order.size() ? onsets[(size_t)order[rank]] : 0;
        take.onsetSeconds = (double)take.onsetFrame / reader.sampleRate;
        run.takes.add (take);
    }
    if (!saved.ok)
    {
        run.exit = AutosampleExit::writeFailed;
        run.error = "cannot write to " + run.outputFolder.getFullPathName() + ": " + saved.message;
    }
    return run;
}

} // namespace

AutosampleKitReport runAutosampleSession (const AutosampleOptions& options, const juce::File& workingFolder)
{
    auto report = newKitReport (options, workingFolder);

    const auto input = workingFolder.getChildFile (options.inputPath);
    juce::String reason;
    auto reader = openAutosampleInput (input, reason);
    if (reader == nullptr)
    {
        report.exit = AutosampleExit::badInput;
        report.error = options.inputPath + ": " + reason;
        return report;
    }

    // The recording's mics as a multi-mic run names them (after --mics, or ch1, ch2, ...): the kit's channels
    // are then those --kit gives the same drums recorded one per file.
    MicSession micSession;
    if (!micSession.open (juce::StringArray (options.inputPath), workingFolder, options.micOptions,
                          options.blockFrames, reason))
    {
        report.exit = AutosampleExit::badInput;
        report.error = reason;
        return report;
    }

    std::vector<SessionSplit::CloseMic> mics;
    for (const auto& member : options.kitMembers)
    {
        // In this mode the text after '=' in a kit argument is a channel, not a path, so "kick=1"
        // arrives here with "1" as its inputPath.
        SessionSplit::CloseMic mic;
        if (!parseCloseMic (member.inputPath, (int)reader->numChannels, mic))
        {
            report.exit = AutosampleExit::badInput;
            report.error =
                member.name + "=" + member.inputPath + ": the close mic must be a channel from 1 to " +
                juce::String (reader->numChannels) + " (or two that follow each other, such as 1-2)";
            return report;
        }
        mics.push_back (mic);
    }

    std::vector<CapturedHit> hits;
    if (!captureHits (*reader, options, micSession.getDetectionMask(), hits, reason))
    {
        report.exit = AutosampleExit::badInput;
        report.error = options.inputPath + ": " + reason;
        return report;
    }

    // Hits are handed out in play order, so each drum's list keeps that order too.
    std::vector<std::vector<CapturedHit>> byDrum (mics.size());
    for (auto& hit : hits)
    {
        const auto claim = SessionSplit::claim (hit.take.audio, mics);
        if (claim.drum >= 0)
        {
            byDrum[(size_t)claim.drum].push_back (std::move (hit));
            continue;
        }
        // An unclaimed hit is reported with its level on each close mic, as in "hit at 1.500 s:
        // kick -20.3 dB, snare -21.0 dB" for an onset at frame 72000 and 48000 Hz.
        juce::StringArray levels;
        for (size_t m = 0; m < mics.size(); ++m)
            levels.add (options.kitMembers[(int)m].name + " " + juce::String (claim.levelsDb[m], 1) + " dB");
        report.unclaimed.add ("hit at " + juce::String ((double)hit.onsetFrame / reader->sampleRate, 3) +
                              " s: " + levels.joinIntoString (", "));
    }

    bool writeFailed = false;
    juce::Array<KitMemberTakes> takes;
    for (size_t m = 0; m < mics.size(); ++m)
    {
        const auto& member = options.kitMembers.getReference ((int)m);
        AutosampleKitInstrument instrument;
        instrument.member = member;
        instrument.run =
            saveDrum (options, report, member, *reader, micSession, input, std::move (byDrum[m]));
        writeFailed = writeFailed || instrument.run.exit == AutosampleExit::writeFailed;
        takes.add ({member, instrument.run.writtenTakes, (int)reader->numChannels});
        // A drum with no written files still appears in the report, but as not mapped.
        instrument.mapped = !takes.getLast().files.isEmpty();
        report.instruments.add (instrument);
    }

    writeKitMapping (options, report, takes, reader->sampleRate, micSession.kitMics(), writeFailed, false);
    return report;
}
