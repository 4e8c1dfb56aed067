// Hit detection and recording, on the audio thread.
#include "HitDetector.h"

#include "DetectorTuning.h"

using namespace DetectorTuning;

namespace
{
constexpr float silenceThreshold = NoiseFloorFollower::silenceLevel;

int atLeastOne (int v)
{
    return v < 1 ? 1 : v;
}

inline void raiseToFinite (float& level, float sample) noexcept
{
    const float v = std::abs (sample);
    if (v > level && v <= std::numeric_limits<float>::max())
        level = v;
}

// The largest of `count` levels (none of them NaN, so any order gives the same), over four lanes.
float loudest (const float* levels, int count) noexcept
{
    float lanes[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    int i = 0;
    for (; i + 4 <= count; i += 4)
        for (int k = 0; k < 4; ++k)
            lanes[k] = std::max (lanes[k], levels[i + k]);
    for (; i < count; ++i)
        lanes[0] = std::max (lanes[0], levels[i]);
    return std::max (std::max (lanes[0], lanes[1]), std::max (lanes[2], lanes[3]));
}

inline float finiteOrZero (float v) noexcept
{
    return std::isfinite (v) ? v : 0.0f;
}
} // namespace

// Largest absolute sample of each frame over the level channels, a channel at a time. Non-finite samples
// are treated as silence, so a corrupt input can neither start takes nor poison the loudness order.
namespace
{
inline float magnitude (float x) noexcept
{
    const float v = std::abs (x);
    return v <= std::numeric_limits<float>::max() ? v : 0.0f;
}

// Raises each of `count` levels to the loudest of four channels' samples there (a sample that is not finite
// counts as silence); fewer channels are given by repeating one, as a maximum is unchanged by a repeat.
// Four channels a pass, so that each level is read and written once per pass, not once per channel.
void raiseLevels (const float* __restrict a, const float* __restrict b, const float* __restrict c,
                  const float* __restrict d, float* __restrict levels, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        levels[i] = std::max (std::max (std::max (levels[i], magnitude (a[i])), magnitude (b[i])),
                              std::max (magnitude (c[i]), magnitude (d[i])));
}

// The levels of a mono or stereo input (most recordings) in one pass of two reads a frame, written rather
// than raised from zero: no magnitude is below zero.
void levelsOfTwo (const float* __restrict a, const float* __restrict b, float* __restrict levels,
                  int count) noexcept
{
    for (int i = 0; i < count; ++i)
        levels[i] = std::max (magnitude (a[i]), magnitude (b[i]));
}
} // namespace

void HitDetector::frameLevels (const juce::AudioBuffer<float>& buffer, int numInputs, int startSample,
                               int count, float* levels) const noexcept
{
    const bool all = ring.getNumLevelChannels() == captureChannels;
    if (all && (numInputs == 1 || numInputs == 2))
    {
        levelsOfTwo (buffer.getReadPointer (0, startSample),
                     buffer.getReadPointer (numInputs - 1, startSample), levels, count);
        return;
    }

    std::fill (levels, levels + count, 0.0f);
    const int candidates = all ? numInputs : ring.getNumLevelChannels();
    const float* group[4];
    int grouped = 0;
    auto raise = [&]
    {
        if (grouped == 0)
            return;
        for (int k = grouped; k < 4; ++k)
            group[k] = group[grouped - 1];
        raiseLevels (group[0], group[1], group[2], group[3], levels, count);
        grouped = 0;
    };
    for (int k = 0; k < candidates; ++k)
        if (const int c = all ? k : ring.getLevelChannel (k); c < numInputs)
        {
            group[grouped++] = buffer.getReadPointer (c, startSample);
            if (grouped == 4)
                raise();
        }
    raise();
}

void HitDetector::prepare (double sampleRate, int numChannels, int retriggerFrames, juce::uint32 levelMask)
{
    rate = sampleRate;
    // The bound keeps the pre-roll copy's table of channels finite.
    captureChannels = juce::jlimit (1, maxChannels, numChannels);
    maxTakeSamples = juce::roundToInt (rate * maxTakeSeconds);
    preRollSamples = atLeastOne (juce::roundToInt (rate * preRollSeconds));
    endSilenceSamples = atLeastOne (juce::roundToInt (rate * endSilenceSeconds));
    minTakeSamples = atLeastOne (juce::roundToInt (rate * minTakeSeconds));
    rearmQuietSamples = atLeastOne (juce::roundToInt (rate * rearmQuietSeconds));
    splitSearchSamples = atLeastOne (juce::roundToInt (rate * splitSearchSeconds));
    envelopeDecay = std::exp (-1.0f / (float)(rate * envelopeSeconds));
    // A candidate second hit waits this long for the energy that follows it to confirm it.
    confirmSamples = atLeastOne (juce::roundToInt (rate * confirmSeconds));
    chunkLength = atLeastOne (juce::roundToInt (rate * chunkSeconds));
    // What a take cut at the limit hands on to its tail: enough for the split rules to judge its first
    // frames.
    tailCarrySamples = splitSearchSamples + confirmSamples + 1;
    fadedRingSamples = atLeastOne (juce::roundToInt (rate * fadedRingSeconds));
    silenceHistory.prepare (preRollSamples + confirmSamples + 2);
    confirmation.prepare (rate, splitSearchSamples, confirmSamples);
    splitSearch.setWindow (splitSearchSamples);
    retriggerSamples = retriggerFrames;

    // A finished take stays in the ring while the next one (at most a take long) is recorded after it.
    ring.prepare (captureChannels, 2 * (maxTakeSamples + preRollSamples), levelMask);
    quietIndex.prepare (ring.getCapacity(),
                        std::max (1, juce::roundToInt (rate * quietNeighbourhoodSeconds)));
    rebuildLevels.allocate ((size_t)(preRollSamples + 2 * quietIndex.getHalfWidth() + 2 * quietBlock), true);
    noiseFloor.prepare (rate, endSilenceSamples, offlineNoiseFloor);
    takePeak.prepare (rate);
    preRoll.prepare (captureChannels, preRollSamples);
    reset();
}

void HitDetector::reset() noexcept
{
    clearRecordingState();
    peakFollowedTo = 0;
    takePeak.reset();
    preRoll.clear();
}

void HitDetector::clearRecordingState() noexcept
{
    recording = false;
    followingTail = false;
    recordedSamples = silenceRun = quietRun = 0;
    envelope = 0.0f;
    confirmation.clear();
}

//==============================================================================
void HitDetector::processNotListening (const juce::AudioBuffer<float>& buffer, int numInputs, int numSamples,
                                       float& blockPeak) noexcept
{
    float blockLevel = 0.0f;
    for (int runStart = 0; runStart < numSamples; runStart += levelRunFrames)
    {
        const int count = std::min (levelRunFrames, numSamples - runStart);
        frameLevels (buffer, numInputs, runStart, count, runLevels.data());
        for (int i = 0; i < count; ++i)
        {
            const float level = runLevels[(size_t)i];
            blockLevel = std::max (blockLevel, level);
            noiseFloor.follow (level);
            noiseFloor.observeBackground();
        }
    }
    blockPeak = blockLevel;

    if (recording)
        reset();
}

void HitDetector::processListening (const juce::AudioBuffer<float>& buffer, int numInputs, int numSamples,
                                    juce::int64 blockStartFrame, float& blockPeak) noexcept
{
    blockPeak = 0.0f;
    if (numInputs <= 0 || numSamples <= 0)
        return;

    float blockLevel = 0.0f;
    const int retrigger = retriggerSamples.load();
    for (int runStart = 0; runStart < numSamples; runStart += levelRunFrames)
    {
        const int count = std::min (levelRunFrames, numSamples - runStart);
        const float* const levels = runLevels.data();
        frameLevels (buffer, numInputs, runStart, count, runLevels.data());
        blockLevel = std::max (blockLevel, loudest (levels, count));

        // Most frames (the quiet ones between hits, a take's quiet decay) go by in runs; the others get
        // every rule, one at a time.
        for (int i = 0; i < count;)
        {
            const bool plain = !needsFullLook (levels[i], retrigger);
            if (plain && startsLongRun (levels, i, count, retrigger))
            {
                i += recording ? recordingRun (buffer, numInputs, runStart, levels, i, count, retrigger)
                               : idleRun (buffer, numInputs, runStart, levels, i, count);
                continue;
            }

            // A frame that needs the full look, or one of a few plain frames between such (a noisy decay
            // around the start threshold), which cost less one at a time than as a run.
            const int sample = runStart + i;
            const float level = levels[i];
            noiseFloor.follow (level);
            inputFrame = blockStartFrame + sample;
            if (!recording)
                idleFrame (buffer, sample, numInputs, level);
            else if (plain)
                appendSample (buffer, sample, numInputs, level);
            else
                recordingFrame (buffer, sample, numInputs, level);
            ++i;
        }
    }
    inputFrame = blockStartFrame + numSamples - 1;

    blockPeak = blockLevel;
}

// Frames below the start threshold while no take records: each only feeds the noise floor, the ring and
// the pre-roll, as idleFrame() does.
int HitDetector::idleRun (const juce::AudioBuffer<float>& buffer, int numInputs, int startSample,
                          const float* levels, int first, int count) noexcept
{
    int end = first;
    while (end < count && !needsFullLook (levels[end], 0))
        ++end;
    const int n = end - first;
    if (n == 0)
        return 0;

    const auto from = ring.getWritePosition();
    noiseFloor.followBackground (levels + first, n);
    ring.commitLevelsAhead (levels + first, n);
    ring.storeSamples (from, n, buffer, numInputs, startSample + first);
    preRoll.commitRun (ring, from, n);
    return n;
}

// Frames of a take that no rule can split or end: within the retrigger time, or below the start threshold
// (no split rule looks at a quieter frame), short of the length limit and of the silence that ends the
// take, with no candidate waiting. Each is what appendSample() makes of it.
int HitDetector::recordingRun (const juce::AudioBuffer<float>& buffer, int numInputs, int startSample,
                               const float* levels, int first, int count, int retrigger) noexcept
{
    int i = first;
    for (; i < count && !needsFullLook (levels[i], retrigger); ++i)
    {
        const float level = levels[i];
        noiseFloor.follow (level);
        ++recordedSamples;
        followRecordedFrame (level);
    }

    const int n = i - first;
    if (n == 0)
        return 0;
    const auto from = ring.getWritePosition();
    quietIndex.pushRun (from, levels + first, n);
    ring.commitLevelsAhead (levels + first, n);
    ring.storeSamples (from, n, buffer, numInputs, startSample + first);
    jassert (at (recordedSamples) == ring.getWritePosition());

    // The take's peak as far as appendSample() would have followed it: up to peakCatchUpPerFrame frames
    // more with each frame.
    const auto followTo =
        std::min<juce::int64> (recordedSamples, peakFollowedTo + (juce::int64)peakCatchUpPerFrame * n);
    while (peakFollowedTo < followTo)
        takePeak.follow (ring.levelAt (at (peakFollowedTo++)));
    return n;
}

//==============================================================================
// One frame while no take records: a hit starts one, anything else goes into the ring as pre-roll.
void HitDetector::idleFrame (const juce::AudioBuffer<float>& buffer, int sample, int numInputs,
                             float level) noexcept
{
    noiseFloor.observeBackground();
    if (level >= startThreshold && !host.gridWouldBeFull())
    {
        startRecording (true);
        appendSample (buffer, sample, numInputs, level);
        return;
    }

    for (int c = 0; c < captureChannels; ++c)
    {
        const float v = c < numInputs ? finiteOrZero (buffer.getSample (c, sample)) : 0.0f;
        preRoll.setSample (c, v);
        *ring.sampleToWrite (c) = v;
    }
    // The level as the stored samples give it: non-finite samples are stored as silence.
    ring.commitFrame (level);
    // The ring's energies are kept beside the samples, so that putting the pre-roll back costs copies alone.
    if (ring.keepsFrameEnergies())
        preRoll.commitFrame (level, ring.energyAt (ring.getWritePosition() - 1),
                             ring.differenceEnergyAt (ring.getWritePosition() - 1));
    else
        preRoll.commitFrame (level);
}

// One frame of a take: it may settle a waiting candidate, or begin a second hit after a quiet gap or as
// a jump in level; otherwise it is recorded.
void HitDetector::recordingFrame (const juce::AudioBuffer<float>& buffer, int sample, int numInputs,
                                  float level) noexcept
{
    if (settleCandidate (buffer, sample, numInputs, level))
        return;

    // The retrigger time counts from a hit. A tail holds none, and a stroke that comes right after the
    // cut that began it must still split off.
    if ((recordedSamples < retriggerSamples.load() && !followingTail) || confirmation.isWaiting())
    {
        appendSample (buffer, sample, numInputs, level);
        return;
    }

    // A loud hit's own rattle or buzz can rise above everything in its last few milliseconds, or out of a
    // short quiet gap, so a second hit must also come close to the take's own decaying peak.
    const bool reachesPeakDecay = level >= peakDecayRatio * followedTakePeak();

    if (quietGapSplit (buffer, sample, numInputs, level, reachesPeakDecay) ||
        jumpSplit (buffer, sample, numInputs, level, reachesPeakDecay))
        return;

    appendSample (buffer, sample, numInputs, level);
}

// A candidate second hit that has waited long enough is settled before the frame is looked at. True when
// it split the take (the frame then belongs to the new one).
bool HitDetector::settleCandidate (const juce::AudioBuffer<float>& buffer, int sample, int numInputs,
                                   float level) noexcept
{
    if (!confirmation.isDue (recordedSamples))
        return false;

    const int candidate = confirmation.getCandidate();
    if (!confirmation.settle (ring, takeStart))
        return false;

    if (splitAt (
            cutBefore (candidate, splitSearch.quietestFrameBefore (takeStart, candidate, recordedSamples))))
        appendSample (buffer, sample, numInputs, level);
    return true;
}

// After a quiet gap a new hit starts exactly at its first loud frame, or with its whole pre-roll when
// what it lands on has faded.
bool HitDetector::quietGapSplit (const juce::AudioBuffer<float>& buffer, int sample, int numInputs,
                                 float level, bool reachesPeakDecay) noexcept
{
    if (quietRun < rearmQuietSamples || level < startThreshold || !reachesPeakDecay)
        return false;

    if (splitAt (cutBefore (recordedSamples, recordedSamples)))
        appendSample (buffer, sample, numInputs, level);
    return true;
}

// A jump in level over the envelope, or over everything the take did from 60 ms up to 3 ms ago. The
// envelope follows a rise frame by frame and forgets within milliseconds, so the level is also compared
// with the take's recent past: a hit that takes a few milliseconds to rise still stands out against it,
// while the beating of two modes of one drum, or a noisy decay, does not rise above its own recent past.
// A strong jump splits at once; a weaker one over the recent past becomes a candidate, decided once the
// energy that follows is known (a single noise peak in a ringing decay looks like this too).
bool HitDetector::jumpSplit (const juce::AudioBuffer<float>& buffer, int sample, int numInputs, float level,
                             bool reachesPeakDecay) noexcept
{
    const bool jumpOverEnvelope =
        level >= std::max (envelope * jumpRatio, startThreshold) && level - envelope >= jumpMinRise;
    const float earlier = earlierPeak();
    const bool jumpOverEarlier =
        level >= std::max (earlier * jumpRatio, startThreshold) && level - earlier >= jumpMinRise;

    if (!(jumpOverEnvelope || jumpOverEarlier) || !reachesPeakDecay)
        return false;

    const float recent =
        ring.maxLevel (at (std::max (0, recordedSamples - splitSearchSamples)), at (recordedSamples));
    if (jumpOverEnvelope && level >= strongJumpRatio * recent)
    {
        if (splitAt (cutBefore (recordedSamples, findSplitPoint())))
            appendSample (buffer, sample, numInputs, level);
        return true;
    }

    if (jumpOverEarlier)
        confirmation.mark (ring, takeStart, recordedSamples);
    return false;
}

//==============================================================================
void HitDetector::startRecording (bool withPreRoll) noexcept
{
    clearRecordingState();
    recording = true;
    takePeak.reset();
    earlierFirstChunk = earlierLastChunk = -1;
    recordingToken = host.resetToken();
    takeStart = ring.getWritePosition();

    const int n = withPreRoll ? std::min (maxTakeSamples, preRollSamples) : 0;
    if (n > 0 && preRoll.getFramesSinceTake() >= n)
    {
        // The frames before the hit went into the ring as they came: the take simply starts there.
        takeStart -= n;
        recordedSamples = n;
    }
    else if (n > 0)
    {
        // Too few since the last take or reset: the pre-roll is what its own small ring holds (partly
        // older frames, or silence after a reset).
        jassert (n == preRoll.getLength());
        preRoll.readOldestFirst ([this] (const float* const* channels, const float* levels,
                                         const float* energies, const float* differenceEnergies, int count)
                                 { ring.append (channels, levels, energies, differenceEnergies, count); });
        recordedSamples = n;
    }
    if (withPreRoll)
        rebuildQuietIndex();
    preRoll.takeStarted();
    peakFollowedTo = recordedSamples; // the pre-roll is no part of the hit's peak
    silenceHistory.takeStarted (recordedSamples);

    recordingStartFrame = inputFrame - n;
}

// The index is fed only while a take records (a take carried on from a split or a cut keeps it going).
// What the split search reads of it lies inside the take: neighbourhoods whole within the take's frames and
// the minima of blocks of them. Each is a function of the levels around it, and the index's queue of the
// window's last levels only, so fed again from the ring's levels a window and a block before the take it
// holds exactly what feeding every frame would have given. At most a pre-roll and a few windows.
void HitDetector::rebuildQuietIndex() noexcept
{
    const auto to = ring.getWritePosition();
    const auto back = takeStart - 2 * quietIndex.getHalfWidth() - quietBlock;
    const auto from = std::max<juce::int64> (0, back & ~(juce::int64 (quietBlock) - 1));
    const int count = (int)(to - from);
    // A pre-roll, a window and less than two blocks: the ring holds them, the buffer was sized for them.
    jassert (count <= preRollSamples + 2 * quietIndex.getHalfWidth() + 2 * quietBlock &&
             count <= ring.getCapacity());
    ring.forEachLevelSpan (from, count,
                           [this] (const float* levels, int done, int n)
                           { std::copy (levels, levels + n, rebuildLevels.get() + done); });
    quietIndex.restartWith (from, rebuildLevels.get(), count);
}

void HitDetector::record (const juce::AudioBuffer<float>& buffer, int sample, int numInputs,
                          float level) noexcept
{
    for (int c = 0; c < captureChannels; ++c)
        *ring.sampleToWrite (c) = c < numInputs ? finiteOrZero (buffer.getSample (c, sample)) : 0.0f;
    quietIndex.push (ring.getWritePosition(), level);
    ring.commitFrame (level);
    ++recordedSamples;

    if (confirmation.isWaiting())
        confirmation.follow (ring, takeStart, recordedSamples);
}

void HitDetector::appendSample (const juce::AudioBuffer<float>& buffer, int sample, int numInputs,
                                float level) noexcept
{
    if (recordedSamples >= maxTakeSamples)
    {
        cutAtLimit();
        return;
    }

    record (buffer, sample, numInputs, level);
    followRecordedFrame (level);
    for (int i = 0; i < peakCatchUpPerFrame && peakFollowedTo < recordedSamples; ++i)
        takePeak.follow (ring.levelAt (at (peakFollowedTo++)));

    if (silenceRun >= endSilenceSamples)
        endRecording (-1);
    else if (recordedSamples >= maxTakeSamples)
        cutAtLimit();
}

// What a recorded frame changes in the followers and the end rule's count (the take's peak is followed
// from the ring, apart).
void HitDetector::followRecordedFrame (float level) noexcept
{
    quietRun = level < quietThreshold ? quietRun + 1 : 0;

    envelope = std::max (envelope * envelopeDecay, level);

    // On a noisy input the level never stays below the silence threshold; once the decay has sunk into
    // the noise floor that counts as silence too.
    if (recordedSamples > minTakeSamples && (level < silenceThreshold || noiseFloor.hasSunkIntoFloor()))
        ++silenceRun;
    else
        silenceRun = 0;
    silenceHistory.push (silenceRun);
}

float HitDetector::followedTakePeak() noexcept
{
    while (peakFollowedTo < recordedSamples)
        takePeak.follow (ring.levelAt (at (peakFollowedTo++)));
    return takePeak.get();
}

void HitDetector::cutAtLimit() noexcept
{
    // A sound still going on when its take reaches the 5 s limit is cut there, and what follows is that
    // sound's tail, not a new hit: a ride's wash swelling around the start threshold would otherwise deal
    // takes of nothing but wash into the grid. The tail is recorded and followed like a ringing take, so
    // that a stroke over it still splits off as a new take by the usual rules, but it is never stored;
    // once it has died away by the usual end rule the detector waits for hits again. It starts with the
    // take's last milliseconds and keeps its followers, so that the split rules can judge its first frames.
    const float tailEnvelope = envelope;
    followedTakePeak();
    const auto tailPeak = takePeak;
    if (!restartFrom (recordedSamples - tailCarrySamples, -1))
        return;

    followingTail = true;
    envelope = tailEnvelope;
    takePeak = tailPeak;
    peakFollowedTo = recordedSamples;
}

void HitDetector::endRecording (int endSample) noexcept
{
    if (!followingTail)
    {
        finishRecording (endSample);
        return;
    }

    clearRecordingState();
}

void HitDetector::followAsTail() noexcept
{
    // Cut off by STOP or CLEAR while the input goes on: the sound that was being taken is still ringing,
    // and is followed as a tail so that it does not come back as a take of its own remains, while a new
    // stroke over it splits off by the usual rules.
    followingTail = true;
    // What was recorded is never read again; only the pre-roll must be clean.
    preRoll.clear();
}

void HitDetector::finishRecording (int endSample) noexcept
{
    if (!recording)
        return;

    const int length = endSample < 0 ? recordedSamples : std::min (endSample, recordedSamples);
    clearRecordingState();

    host.recordingEnded (takeStart, length, recordingStartFrame, recordingToken);
}

//==============================================================================
float HitDetector::earlierPeak() noexcept
{
    // Whole 1 ms chunks of the take from 60 ms up to 3 ms ago.
    const int from = recordedSamples - earlierFromChunks * chunkLength;
    const int to = recordedSamples - earlierToChunks * chunkLength;
    const int first = std::max (0, (from + chunkLength - 1) / chunkLength);
    const int last = to / chunkLength; // exclusive
    if (first != earlierFirstChunk || last != earlierLastChunk)
    {
        earlierFirstChunk = first;
        earlierLastChunk = last;
        earlierValue =
            last > first ? ring.maxLevel (at (first * chunkLength), at (last * chunkLength)) : 0.0f;
    }
    return earlierValue;
}

// Whether a hit at take frame `hit` lands on a sound that has faded: every frame the old take would keep
// up to the hit's pre-roll, for `fadedRingSamples` back, already counted towards ending it. The frames of
// the pre-roll itself hold the new hit's rise, so they cannot tell.
bool HitDetector::landsOnFadedRing (int hit) const noexcept
{
    // A frame the history no longer holds (or never held: the pre-roll or the frames carried into the
    // take) gives -1.
    return silenceHistory.runAfter (hit - preRollSamples - 1, recordedSamples) >= fadedRingSamples;
}

// A hit on a faded sound starts its pre-roll before it, as a hit out of silence does, so that every take
// of a recording starts the same distance before its attack; the old take has nothing audible left to
// lose there. Over a sound still audible the take is cut at `splitPoint`.
int HitDetector::cutBefore (int hit, int splitPoint) const noexcept
{
    return landsOnFadedRing (hit) ? hit - preRollSamples : splitPoint;
}

int HitDetector::findSplitPoint() noexcept
{
    if (quietRun >= rearmQuietSamples)
        return recordedSamples;
    return splitSearch.quietestFrameBefore (takeStart, recordedSamples, recordedSamples);
}

bool HitDetector::splitAt (int splitPoint) noexcept
{
    return restartFrom (splitPoint, splitPoint);
}

bool HitDetector::restartFrom (int carryFrom, int endSample) noexcept
{
    // The next recording starts inside the one that ends: its first frames are already in the ring.
    carryFrom = juce::jlimit (0, recordedSamples, carryFrom);
    const int carried = recordedSamples - carryFrom;
    const auto newStart = at (carryFrom);
    const juce::int64 carriedFrom = recordingStartFrame + carryFrom;
    jassert (at (recordedSamples) == ring.getWritePosition());

    endRecording (endSample);

    if (host.gridWouldBeFull() || !host.isListeningNow())
        return false;

    startRecording (false);
    takeStart = newStart;
    recordedSamples = carried;
    recordingStartFrame = carriedFrom;
    peakFollowedTo = 0; // the carried frames belong to the new hit's peak, caught up frame by frame
    silenceHistory.takeStarted (carried);
    return true;
}
