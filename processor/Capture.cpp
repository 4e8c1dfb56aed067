// Hit detection and recording: the capture half of processBlock, on the audio thread.
#include "PluginProcessor.h"

namespace
{
constexpr float startThreshold = 0.02f;
constexpr float jumpRatio = 1.35f;
constexpr float jumpMinRise = 0.006f;
constexpr float quietThreshold = 0.012f;
constexpr float silenceThreshold = 0.0032f;

// A candidate second hit this far above everything in the last 12 ms is taken at once; noise peaks in a
// ringing decay never get there. Weaker candidates must show a lasting rise in level.
constexpr float strongJumpRatio = 2.0f;
constexpr float confirmEnergyRatio = 1.3f;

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

inline void raiseAtomicMax (std::atomic<float>& target, float value) noexcept
{
    float current = target.load();
    while (value > current && !target.compare_exchange_weak (current, value))
    {
    }
}
} // namespace

void TolmarautosamplerAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer,
                                                    juce::MidiBuffer&) VANTREEL_NONBLOCKING
{
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    const int numInputs = std::min (getTotalNumInputChannels(), buffer.getNumChannels());
    const int numOutputs = std::min (getTotalNumOutputChannels(), buffer.getNumChannels());
    for (int c = numInputs; c < numOutputs; ++c)
        buffer.clear (c, 0, numSamples);

    serveResetRequest();
    publishPendingTakes();

    if (listening.load())
        captureListening (buffer, numInputs, numSamples);
    else
        captureNotListening (buffer, numInputs, numSamples);

    inputFramePosition += numSamples;
    recordingFlag = recording;

    mixPlayback (buffer, numSamples);
}

void TolmarautosamplerAudioProcessor::serveResetRequest()
{
    if (resetRequested.exchange (false))
        resetDetectorNow();
}

void TolmarautosamplerAudioProcessor::resetDetectorNow()
{
    recording = false;
    recordedSamples = preRollWritePos = silenceRun = quietRun = 0;
    envelope = 0.0f;
    pendingSplitFrame = -1;
    recordingFlag = false;

    // The recording itself is never read beyond `recordedSamples`, so only the ring (read as pre-roll)
    // and the carry need to be clean again.
    preRollBuffer.clear();
    carryBuffer.clear();
}

bool TolmarautosamplerAudioProcessor::gridWouldBeFull() const
{
    return full.load() || takeCount.load() + numPendingTakes >= rows.load() * columns.load();
}

//==============================================================================
void TolmarautosamplerAudioProcessor::captureNotListening (const juce::AudioBuffer<float>& buffer,
                                                           int numInputs, int numSamples)
{
    float blockLevel = 0.0f;
    for (int j = 0; j < numSamples; ++j)
    {
        const float level = frameLevel (buffer, numInputs, j);
        blockLevel = std::max (blockLevel, level);
        noiseFloor.follow (level);
        noiseFloor.observeBackground();
    }
    raiseAtomicMax (inputPeak, blockLevel);

    if (recording)
        resetDetectorNow();
}

void TolmarautosamplerAudioProcessor::captureListening (const juce::AudioBuffer<float>& buffer, int numInputs,
                                                        int numSamples)
{
    if (numInputs <= 0 || numSamples <= 0)
        return;

    float blockLevel = 0.0f;
    for (int j = 0; j < numSamples; ++j)
    {
        const float level = frameLevel (buffer, numInputs, j);
        blockLevel = std::max (blockLevel, level);
        noiseFloor.follow (level);
        currentBlockFrame = j;

        if (!recording)
        {
            noiseFloor.observeBackground();
            if (level >= startThreshold && !gridWouldBeFull())
            {
                startRecording (-1);
                appendSample (buffer, j, numInputs, level);
            }
            else if (preRollSamples > 0 && preRollBuffer.getNumSamples() > 0)
            {
                for (int c = 0; c < captureChannels; ++c)
                    preRollBuffer.setSample (c, preRollWritePos,
                                             c < numInputs ? finiteOrZero (buffer.getSample (c, j)) : 0.0f);
                preRollWritePos = (preRollWritePos + 1) % preRollSamples;
            }
            continue;
        }

        // A candidate second hit that has waited long enough is settled before this frame is looked at.
        if (pendingSplitFrame >= 0 && recordedSamples - pendingSplitFrame >= confirmSamples)
        {
            const int candidate = pendingSplitFrame;
            pendingSplitFrame = -1;
            if (confirmPendingSplit (candidate))
            {
                if (splitAt (quietestFrameBefore (candidate)))
                    appendSample (buffer, j, numInputs, level);
                continue;
            }
        }

        if (recordedSamples < retriggerSamples.load() || pendingSplitFrame >= 0)
        {
            appendSample (buffer, j, numInputs, level);
            continue;
        }

        if (quietRun >= rearmQuietSamples && level >= startThreshold)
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
        const int chunk = chunkPeaks.getChunkLength();
        const float earlier =
            chunkPeaks.maxOverFrames (recordedSamples - 60 * chunk, recordedSamples - 3 * chunk);
        const bool jumpOverEarlier =
            level >= std::max (earlier * jumpRatio, startThreshold) && level - earlier >= jumpMinRise;

        if (jumpOverEnvelope || jumpOverEarlier)
        {
            float recent = 0.0f;
            for (int k = std::max (0, recordedSamples - splitSearchSamples); k < recordedSamples; ++k)
                recent = std::max (recent, recordLevels[k]);

            if (jumpOverEnvelope && level >= strongJumpRatio * recent)
            {
                if (splitAt (findSplitPoint()))
                    appendSample (buffer, j, numInputs, level);
                continue;
            }

            // A single noise peak in a ringing decay looks like this too; decide once the energy that
            // follows is known.
            if (jumpOverEarlier)
                pendingSplitFrame = recordedSamples;
        }

        appendSample (buffer, j, numInputs, level);
    }

    raiseAtomicMax (inputPeak, blockLevel);
}

//==============================================================================
void TolmarautosamplerAudioProcessor::startRecording (int preRollCount)
{
    recording = true;
    silenceRun = recordedSamples = quietRun = 0;
    envelope = 0.0f;
    pendingSplitFrame = -1;
    chunkPeaks.clear();

    const int count = preRollCount < 0 ? preRollSamples : preRollCount;
    const int n = std::min ({recordBuffer.getNumSamples(), preRollSamples, count});
    const int ringLength = std::max (1, preRollSamples);
    for (int i = 0; i < n; ++i)
    {
        const int from = (preRollWritePos + i) % ringLength;
        float level = 0.0f;
        for (int c = 0; c < captureChannels; ++c)
        {
            const float v = preRollBuffer.getSample (c, from);
            recordBuffer.setSample (c, recordedSamples, v);
            level = std::max (level, std::abs (v));
        }
        recordLevels[recordedSamples] = level;
        chunkPeaks.note (recordedSamples, level);
        ++recordedSamples;
    }

    recordingStartFrame = inputFramePosition + currentBlockFrame - n;
}

void TolmarautosamplerAudioProcessor::writeFrame (const juce::AudioBuffer<float>& buffer, int sample,
                                                  int numInputs, float level)
{
    for (int c = 0; c < captureChannels; ++c)
        recordBuffer.setSample (c, recordedSamples,
                                c < numInputs ? finiteOrZero (buffer.getSample (c, sample)) : 0.0f);
    recordLevels[recordedSamples] = level;
    chunkPeaks.note (recordedSamples, level);
    ++recordedSamples;
}

void TolmarautosamplerAudioProcessor::appendSample (const juce::AudioBuffer<float>& buffer, int sample,
                                                    int numInputs, float level)
{
    if (recordedSamples >= maxTakeSamples)
    {
        finishTake (-1);
        return;
    }

    writeFrame (buffer, sample, numInputs, level);

    quietRun = level < quietThreshold ? quietRun + 1 : 0;

    envelope = std::max (envelope * envelopeDecay, level);

    // On a noisy input the level never stays below the silence threshold; once the decay has sunk into
    // the noise floor that counts as silence too.
    if (recordedSamples > minTakeSamples && (level < silenceThreshold || noiseFloor.hasSunkIntoFloor()))
        ++silenceRun;
    else
        silenceRun = 0;

    if (silenceRun >= endSilenceSamples || recordedSamples >= maxTakeSamples)
        finishTake (-1);
}

//==============================================================================
int TolmarautosamplerAudioProcessor::findSplitPoint()
{
    if (quietRun >= rearmQuietSamples)
        return recordedSamples;
    return quietestFrameBefore (recordedSamples);
}

int TolmarautosamplerAudioProcessor::quietestFrameBefore (int position) const
{
    const int w = std::min (splitSearchSamples, position);
    if (w <= 0)
        return position;

    const int half = std::max (1, juce::roundToInt (currentSampleRate.load() * 0.00035));
    const int first = position - w;
    int best = position;
    float bestValue = std::numeric_limits<float>::max();
    for (int k = first; k < position; ++k)
    {
        const int lo = std::max (first, k - half);
        const int hi = std::min (k + half, position - 1);
        float m = 0.0f;
        for (int c = 0; c < captureChannels; ++c)
        {
            const float* data = recordBuffer.getReadPointer (c);
            for (int i = lo; i <= hi; ++i)
                m = std::max (m, std::abs (data[i]));
        }
        if (m < bestValue)
        {
            bestValue = m;
            best = k;
        }
    }
    return juce::jlimit (0, recordedSamples, best);
}

bool TolmarautosamplerAudioProcessor::confirmPendingSplit (int candidate) const
{
    const int from = std::max (0, candidate - splitSearchSamples);
    const int to = std::min (recordedSamples, candidate + confirmSamples);
    if (candidate <= from || to <= candidate)
        return false;

    double before = 0.0, after = 0.0;
    for (int k = from; k < candidate; ++k)
        before += recordLevels[k];
    for (int k = candidate; k < to; ++k)
        after += recordLevels[k];
    before /= (candidate - from);
    after /= (to - candidate);
    return after >= confirmEnergyRatio * before;
}

bool TolmarautosamplerAudioProcessor::splitAt (int splitPoint)
{
    carryBuffer.clear();
    const int n = std::min (carryBuffer.getNumSamples(), recordedSamples - splitPoint);
    if (n > 0)
        for (int c = 0; c < captureChannels; ++c)
            carryBuffer.copyFrom (c, 0, recordBuffer, c, splitPoint, n);
    const juce::int64 carriedFrom = recordingStartFrame + splitPoint;

    finishTake (splitPoint);

    if (gridWouldBeFull() || !listening.load())
        return false;

    startRecording (0);
    const int m = std::min (std::max (0, n), recordBuffer.getNumSamples());
    for (int i = 0; i < m; ++i)
    {
        float level = 0.0f;
        for (int c = 0; c < captureChannels; ++c)
        {
            const float v = carryBuffer.getSample (c, i);
            recordBuffer.setSample (c, i, v);
            level = std::max (level, std::abs (v));
        }
        recordLevels[i] = level;
        chunkPeaks.note (i, level);
    }
    recordedSamples = m;
    recordingStartFrame = carriedFrom;
    return true;
}
