// Hit detection and recording, on the audio thread.
#include "HitDetector.h"

namespace
{
constexpr float startThreshold = 0.02f;
constexpr float jumpRatio = 1.35f;
constexpr float jumpMinRise = 0.006f;
constexpr float quietThreshold = 0.012f;
constexpr float silenceThreshold = NoiseFloorTracker::silenceLevel;

// A candidate second hit this far above everything in the last 12 ms is taken at once; noise peaks in a
// ringing decay never get there. Weaker candidates must show a lasting rise in level.
constexpr float strongJumpRatio = 2.0f;
constexpr float confirmEnergyRatio = 1.3f;

// The wash of a cymbal swells by itself: over a few milliseconds its level wanders up by as much as
// twice what it was (measured on slowed-down crash, ride and open hi-hat recordings, whose takes filled
// up with swells), while a stroke brings four times and more. Over a ring that is as bright as a wash
// (the RMS of its first differences at least what a sine of `washBrightnessHz` has against its RMS; a
// tom's ring is far below) and that has held its level like one (its last milliseconds within 3 dB of
// its level `washHeldMs` before, where a drum's hissy decay has long fallen away) a candidate must bring
// `washEnergyRatio` times the energy. Soft hits over a drum's decay (and every take of the kit and
// busy-drumming recordings measured) come out as before.
constexpr double washBrightnessHz = 280.0;
constexpr float washHeldRatio = 0.7f;
constexpr double washHeldMs = 200.0;
constexpr double washEnergyRatio = 3.0;

// How far below the take's decaying peak (`takePeak`) a second hit may still be: 6 dB.
constexpr float peakDecayRatio = 0.5f;

// Frames of the take's decaying peak caught up per recorded frame after a split, whose first frames were
// recorded before it: enough to be caught up well before the retrigger time lets a second hit count.
constexpr int peakCatchUpPerFrame = 8;

int atLeastOne (int v)
{
    return v < 1 ? 1 : v;
}

// Largest absolute sample of a frame over the input channels. Non-finite samples are treated as silence,
// so a corrupt input can neither start takes nor poison the loudness order.
inline float frameLevel (const juce::AudioBuffer<float>& buffer, int numInputs, int sample) noexcept
{
    float level = 0.0f;
    for (int c = 0; c < numInputs; ++c)
    {
        const float v = std::abs (buffer.getReadPointer (c)[sample]);
        if (v > level && v <= std::numeric_limits<float>::max())
            level = v;
    }
    return level;
}

inline float finiteOrZero (float v) noexcept
{
    return std::isfinite (v) ? v : 0.0f;
}
} // namespace

void HitDetector::prepare (double sampleRate, int numChannels, int retriggerFrames)
{
    rate = sampleRate;
    // The buses are mono or stereo; the bound only keeps the pre-roll copy's table of channels finite.
    captureChannels = juce::jlimit (1, maxChannels, numChannels);
    maxTakeSamples = juce::roundToInt (rate * 5.0);
    preRollSamples = atLeastOne (juce::roundToInt (rate * 0.005));
    endSilenceSamples = atLeastOne (juce::roundToInt (rate * 0.35));
    minTakeSamples = atLeastOne (juce::roundToInt (rate * 0.03));
    rearmQuietSamples = atLeastOne (juce::roundToInt (rate * 0.01));
    splitSearchSamples = atLeastOne (juce::roundToInt (rate * 0.012));
    envelopeDecay = std::exp (-1.0f / (float)(rate * 0.012));
    // A candidate second hit waits this long for the energy that follows it to confirm it.
    confirmSamples = atLeastOne (juce::roundToInt (rate * 0.005));
    chunkLength = atLeastOne (juce::roundToInt (rate * 0.001));
    // What a take cut at the limit hands on to its tail: enough for the split rules to judge its first
    // frames.
    tailCarrySamples = splitSearchSamples + confirmSamples + 1;
    washHeldSamples = atLeastOne (juce::roundToInt (rate * washHeldMs / 1000.0));
    // A sine's first differences have 2 sin (pi f / rate) times its RMS.
    washDifferenceRatio =
        juce::square (2.0 * std::sin (juce::MathConstants<double>::pi * washBrightnessHz / rate));
    retriggerSamples = retriggerFrames;

    // A finished take stays in the ring while the next one (at most a take long) is recorded after it.
    ring.prepare (captureChannels, 2 * (maxTakeSamples + preRollSamples));
    quietIndex.prepare (ring.getCapacity(), std::max (1, juce::roundToInt (rate * 0.00035)));
    noiseFloor.prepare (rate, endSilenceSamples);
    takePeak.prepare (rate);
    preRollBuffer.setSize (captureChannels, preRollSamples);
    preRollLevels.allocate ((size_t)preRollSamples, true);
    reset();
}

void HitDetector::reset() noexcept
{
    recording = false;
    recordedSamples = preRollWritePos = idleFrames = silenceRun = quietRun = peakFollowedTo = 0;
    envelope = 0.0f;
    takePeak.reset();
    pendingSplitFrame = -1;
    followingTail = false;

    clearPreRoll();
}

//==============================================================================
void HitDetector::processNotListening (const juce::AudioBuffer<float>& buffer, int numInputs, int numSamples,
                                       float& blockPeak) noexcept
{
    float blockLevel = 0.0f;
    for (int j = 0; j < numSamples; ++j)
    {
        const float level = frameLevel (buffer, numInputs, j);
        blockLevel = std::max (blockLevel, level);
        noiseFloor.follow (level);
        noiseFloor.observeBackground();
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
    for (int j = 0; j < numSamples; ++j)
    {
        const float level = frameLevel (buffer, numInputs, j);
        blockLevel = std::max (blockLevel, level);
        noiseFloor.follow (level);
        inputFrame = blockStartFrame + j;

        if (!recording)
        {
            noiseFloor.observeBackground();
            if (level >= startThreshold && !host.gridWouldBeFull())
            {
                startRecording (true);
                appendSample (buffer, j, numInputs, level);
            }
            else
            {
                for (int c = 0; c < captureChannels; ++c)
                {
                    const float v = c < numInputs ? finiteOrZero (buffer.getSample (c, j)) : 0.0f;
                    preRollBuffer.setSample (c, preRollWritePos, v);
                    *ring.sampleToWrite (c) = v;
                }
                // The level as the stored samples give it: non-finite samples are stored as silence.
                preRollLevels[preRollWritePos] = level;
                preRollWritePos = (preRollWritePos + 1) % preRollSamples;
                quietIndex.push (ring.getWritePosition(), level);
                ring.commitFrame (level);
                idleFrames = std::min (idleFrames + 1, preRollSamples);
            }
            continue;
        }

        // A candidate second hit that has waited long enough is settled before this frame is looked at.
        if (pendingSplitFrame >= 0 && recordedSamples - pendingSplitFrame >= confirmSamples)
        {
            const int candidate = pendingSplitFrame;
            const bool confirmed = confirmCandidate();
            pendingSplitFrame = -1;
            if (confirmed)
            {
                if (splitAt (quietestFrameBefore (candidate)))
                    appendSample (buffer, j, numInputs, level);
                continue;
            }
        }

        // The retrigger time counts from a hit. A tail holds none, and a stroke that comes right after the
        // cut that began it must still split off.
        if ((recordedSamples < retriggerSamples.load() && !followingTail) || pendingSplitFrame >= 0)
        {
            appendSample (buffer, j, numInputs, level);
            continue;
        }

        // A loud hit's own rattle or buzz can rise above everything in its last few milliseconds, or out
        // of a short quiet gap: a kick's beater rattling 130 ms after the stroke, 25 dB below it, is still
        // twice what the drum did just before. So a second hit must also come within 6 dB of the take's
        // own peak, falling at a fixed 100 dB a second since it was made (19 dB down 130 ms on, 26 dB down
        // 200 ms on).
        const bool reachesPeakDecay = level >= peakDecayRatio * followedTakePeak();

        if (quietRun >= rearmQuietSamples && level >= startThreshold && reachesPeakDecay)
        {
            // After a quiet gap the new hit starts exactly here.
            if (splitAt (recordedSamples))
                appendSample (buffer, j, numInputs, level);
            continue;
        }

        const bool jumpOverEnvelope =
            level >= std::max (envelope * jumpRatio, startThreshold) && level - envelope >= jumpMinRise;

        // The envelope follows a rise frame by frame and forgets within milliseconds, so the level is
        // also compared with everything the take did from 60 ms up to 3 ms ago: a hit that takes a few
        // milliseconds to rise still stands out against it, while the beating of two modes of one
        // drum, or a noisy decay, does not rise above its own recent past.
        const float earlier = earlierPeak();
        const bool jumpOverEarlier =
            level >= std::max (earlier * jumpRatio, startThreshold) && level - earlier >= jumpMinRise;

        if ((jumpOverEnvelope || jumpOverEarlier) && reachesPeakDecay)
        {
            const float recent =
                ring.maxLevel (at (std::max (0, recordedSamples - splitSearchSamples)), at (recordedSamples));

            if (jumpOverEnvelope && level >= strongJumpRatio * recent)
            {
                if (splitAt (findSplitPoint()))
                    appendSample (buffer, j, numInputs, level);
                continue;
            }

            // A single noise peak in a ringing decay looks like this too; decide once the energy that
            // follows is known.
            if (jumpOverEarlier)
                markCandidate();
        }

        appendSample (buffer, j, numInputs, level);
    }

    blockPeak = blockLevel;
}

//==============================================================================
void HitDetector::startRecording (bool withPreRoll) noexcept
{
    recording = true;
    followingTail = false;
    silenceRun = recordedSamples = quietRun = 0;
    envelope = 0.0f;
    takePeak.reset();
    pendingSplitFrame = -1;
    earlierFirstChunk = earlierLastChunk = -1;
    recordingToken = host.resetToken();
    takeStart = ring.getWritePosition();

    const int n = withPreRoll ? std::min (maxTakeSamples, preRollSamples) : 0;
    if (n > 0 && idleFrames >= n)
    {
        // The frames before the hit went into the ring as they came: the take simply starts there.
        takeStart -= n;
        recordedSamples = n;
    }
    else if (n > 0)
    {
        // Too few since the last take or reset: the pre-roll is what its own small ring holds, oldest
        // first from where it would be written next (partly older frames, or silence after a reset).
        jassert (n == preRollSamples);
        const float* channels[maxChannels] = {};
        auto appendFrom = [&] (int from, int count)
        {
            for (int c = 0; c < captureChannels; ++c)
                channels[c] = preRollBuffer.getReadPointer (c, from);
            ring.append (channels, preRollLevels + from, count,
                         [this] (juce::int64 position, float level) { quietIndex.push (position, level); });
        };
        appendFrom (preRollWritePos, preRollSamples - preRollWritePos);
        appendFrom (0, preRollWritePos);
        recordedSamples = n;
    }
    idleFrames = 0;
    peakFollowedTo = recordedSamples; // the pre-roll is no part of the hit's peak

    recordingStartFrame = inputFrame - n;
}

void HitDetector::record (const juce::AudioBuffer<float>& buffer, int sample, int numInputs,
                          float level) noexcept
{
    for (int c = 0; c < captureChannels; ++c)
        *ring.sampleToWrite (c) = c < numInputs ? finiteOrZero (buffer.getSample (c, sample)) : 0.0f;
    quietIndex.push (ring.getWritePosition(), level);
    ring.commitFrame (level);
    ++recordedSamples;

    if (pendingSplitFrame >= 0)
        followCandidate();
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

    quietRun = level < quietThreshold ? quietRun + 1 : 0;

    envelope = std::max (envelope * envelopeDecay, level);
    for (int i = 0; i < peakCatchUpPerFrame && peakFollowedTo < recordedSamples; ++i)
        takePeak.follow (ring.levelAt (at (peakFollowedTo++)));

    // On a noisy input the level never stays below the silence threshold; once the decay has sunk into
    // the noise floor that counts as silence too.
    if (recordedSamples > minTakeSamples && (level < silenceThreshold || noiseFloor.hasSunkIntoFloor()))
        ++silenceRun;
    else
        silenceRun = 0;

    if (silenceRun >= endSilenceSamples)
        endRecording (-1);
    else if (recordedSamples >= maxTakeSamples)
        cutAtLimit();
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

    followingTail = false;
    recording = false;
    recordedSamples = silenceRun = quietRun = 0;
    envelope = 0.0f;
    pendingSplitFrame = -1;
}

void HitDetector::followAsTail() noexcept
{
    // Cut off by STOP or CLEAR while the input goes on: the sound that was being taken is still ringing,
    // and is followed as a tail so that it does not come back as a take of its own remains, while a new
    // stroke over it splits off by the usual rules.
    followingTail = true;
    preRollWritePos = idleFrames = 0;
    clearPreRoll();
}

void HitDetector::clearPreRoll() noexcept
{
    // What was recorded is never read again; only the ring of pre-roll must be clean. (Nothing to clean
    // before the first prepare.)
    preRollBuffer.clear();
    if (preRollLevels != nullptr)
        std::fill (preRollLevels.get(), preRollLevels.get() + preRollSamples, 0.0f);
}

void HitDetector::finishRecording (int endSample) noexcept
{
    if (!recording)
        return;

    const int length = endSample < 0 ? recordedSamples : std::min (endSample, recordedSamples);
    recording = false;
    recordedSamples = silenceRun = quietRun = 0;
    envelope = 0.0f;
    pendingSplitFrame = -1;

    host.recordingEnded (takeStart, length, recordingStartFrame, recordingToken);
}

//==============================================================================
float HitDetector::earlierPeak() noexcept
{
    // Whole 1 ms chunks of the take from 60 ms up to 3 ms ago.
    const int from = recordedSamples - 60 * chunkLength;
    const int to = recordedSamples - 3 * chunkLength;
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

void HitDetector::markCandidate() noexcept
{
    pendingSplitFrame = recordedSamples;
    beforeFrom = beforeNext = std::max (0, pendingSplitFrame - splitSearchSamples);
    beforeSum = afterSum = beforeSquares = beforeDifferenceSquares = 0.0;
}

void HitDetector::sumBefore() noexcept
{
    const auto position = at (beforeNext++);
    beforeSum += ring.levelAt (position);
    for (int c = 0; c < captureChannels; ++c)
    {
        const double v = ring.sampleAt (c, position), difference = v - ring.sampleAt (c, position - 1);
        beforeSquares += v * v;
        beforeDifferenceSquares += difference * difference;
    }
}

void HitDetector::followCandidate() noexcept
{
    const int newest = recordedSamples - 1;
    if (newest < pendingSplitFrame + confirmSamples)
        afterSum += ring.levelAt (at (newest));

    // Enough of the sum before the candidate each frame to have it complete when the wait is over.
    const int step = splitSearchSamples / confirmSamples + 1;
    for (int i = 0; i < step && beforeNext < pendingSplitFrame; ++i)
        sumBefore();
}

bool HitDetector::confirmCandidate() noexcept
{
    const int candidate = pendingSplitFrame;
    const int from = beforeFrom;
    const int to = std::min (recordedSamples, candidate + confirmSamples);
    if (candidate <= from || to <= candidate)
        return false;

    while (beforeNext < candidate)
        sumBefore();

    const double before = beforeSum / (candidate - from);
    const double after = afterSum / (to - candidate);
    return after >= (isOverAWash (candidate) ? washEnergyRatio : confirmEnergyRatio) * before;
}

bool HitDetector::isOverAWash (int candidate) const noexcept
{
    const int back = candidate - washHeldSamples;
    if (back < splitSearchSamples || beforeDifferenceSquares < washDifferenceRatio * beforeSquares)
        return false;
    return ring.maxLevel (at (candidate - splitSearchSamples), at (candidate)) >=
           washHeldRatio * ring.maxLevel (at (back - splitSearchSamples), at (back));
}

int HitDetector::findSplitPoint() noexcept
{
    if (quietRun >= rearmQuietSamples)
        return recordedSamples;
    return quietestFrameBefore (recordedSamples);
}

// The frame in the window before `position` whose neighbourhood (the loudest level within a third of a
// millisecond either side, not reaching outside the window) is quietest; the earliest of equals.
int HitDetector::quietestFrameBefore (int position) const noexcept
{
    const int w = std::min (splitSearchSamples, position);
    if (w <= 0)
        return position;

    const int half = quietIndex.getHalfWidth();
    const int first = position - w;
    int best = position;
    float bestValue = std::numeric_limits<float>::max();

    if (w < 4 * half + 2)
    {
        // A window this short only happens at very low sample rates: look at every neighbourhood.
        for (int k = first; k < position; ++k)
        {
            const int lo = std::max (first, k - half);
            const int hi = std::min (k + half, position - 1);
            const float m = ring.maxLevel (at (lo), at (hi + 1));
            if (m < bestValue)
            {
                bestValue = m;
                best = k;
            }
        }
        return juce::jlimit (0, recordedSamples, best);
    }

    // Near the start of the window the neighbourhoods are cut off on the left and only grow, so the
    // first frame is the quietest of them.
    best = first;
    bestValue = ring.maxLevel (at (first), at (first + half + 1));

    // In the middle they are whole, and the index knows their quietest.
    const auto [middle, middleValue] = quietIndex.earliestMinimum (at (first + half), at (position - half));
    if (middleValue < bestValue)
    {
        bestValue = middleValue;
        best = (int)(middle - takeStart);
    }

    // Near the end they are cut off on the right and only shrink: the last one is the quietest, and the
    // earliest equal one is where the frames leaving on the left stop being louder than it.
    const float lastValue = ring.maxLevel (at (position - 1 - half), at (position));
    if (lastValue < bestValue)
    {
        int k = position - 1;
        while (k > position - half && ring.levelAt (at (k - 1 - half)) <= lastValue)
            --k;
        best = k;
    }
    return juce::jlimit (0, recordedSamples, best);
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
    return true;
}
