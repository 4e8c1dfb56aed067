// Take finishing (trim, fade, measure), the take store and the loudness-ordered slot grid.
#include "PluginProcessor.h"

namespace
{
// Where a recording is cut: the first and last sounding frames plus the kept margins.
struct TrimRange
{
    int from = 0;
    int count = 0;
    int fadeLength = 1;

    float gainAt (int i) const noexcept
    {
        if (i < count - fadeLength)
            return 1.0f;
        if (fadeLength <= 1)
            return 0.0f;
        return (float)(count - 1 - i) / (float)(fadeLength - 1);
    }
};

float framePeak (const juce::AudioBuffer<float>& b, int numChannels, int frame) noexcept
{
    float m = 0.0f;
    for (int c = 0; c < numChannels; ++c)
        m = std::max (m, std::abs (b.getSample (c, frame)));
    return m;
}
} // namespace

void TolmarautosamplerAudioProcessor::finishTake (int endSample)
{
    if (!recording)
        return;

    const int len = endSample < 0 ? recordedSamples : std::min (endSample, recordedSamples);
    const juce::int64 startFrame = recordingStartFrame;

    recording = false;
    recordedSamples = silenceRun = quietRun = 0;
    envelope = 0.0f;
    pendingSplitFrame = -1;

    if (len <= minTakeSamples)
        return;

    // The take is trimmed straight out of the recording, which nothing overwrites before this returns.
    const double rate = currentSampleRate.load();
    const int channels = captureChannels;

    float rawPeak = 0.0f;
    for (int c = 0; c < channels; ++c)
        rawPeak = std::max (rawPeak, recordBuffer.getMagnitude (c, 0, len));
    if (rawPeak <= 1.0e-6f)
        return;

    const float startLevel = std::max (rawPeak * 0.018f, 0.0018f);
    const float endLevel = std::max (rawPeak * 0.006f, 0.001f);

    int s = -1;
    for (int i = 0; i < len; ++i)
        if (framePeak (recordBuffer, channels, i) >= startLevel)
        {
            s = i;
            break;
        }
    if (s < 0)
        return;

    int e = s;
    for (int i = len - 1; i > s; --i)
        if (framePeak (recordBuffer, channels, i) >= endLevel)
        {
            e = i;
            break;
        }

    TrimRange range;
    range.from = std::max (0, s - juce::roundToInt (rate * 0.004));
    const int to = std::min (e + juce::roundToInt (rate * 0.08), len - 1);
    range.count = to - range.from + 1;
    range.fadeLength = juce::jlimit (1, std::max (1, range.count), juce::roundToInt (rate * 0.002));
    if (range.count <= 0)
        return;

    // Peak and RMS of the faded take, measured before deciding where (or whether) it is stored.
    float peak = 0.0f;
    double sumSquares = 0.0;
    for (int c = 0; c < channels; ++c)
    {
        const float* src = recordBuffer.getReadPointer (c, range.from);
        for (int i = 0; i < range.count; ++i)
        {
            const float v = src[i] * range.gainAt (i);
            peak = std::max (peak, std::abs (v));
            sumSquares += (double)v * (double)v;
        }
    }
    if (peak < 0.006f)
        return;

    // Takes of a store emptied by clearAllTakes since they were finished belong to nobody any more.
    const int generation = clearGeneration.load();
    {
        int kept = 0;
        for (int i = 0; i < numPendingTakes; ++i)
            if (pendingTakes[(size_t)i].generation == generation)
                pendingTakes[(size_t)kept++] = pendingTakes[(size_t)i];
        numPendingTakes = kept;
    }

    const int index = takeCount.load() + numPendingTakes;
    if (index >= kMaxTakes)
    {
        // Unreachable while recordings only start below the capacity; kept so that a store holding 12
        // takes can never be overrun.
        droppedTakes.fetch_add (1);
        listening = false;
        if (numPendingTakes == 0)
            full = true;
        return;
    }

    auto& take = takes[(size_t)index];
    if (takeCapacityChannels[(size_t)index] < channels || takeCapacityFrames[(size_t)index] < range.count)
        return; // only after a device change that clearAllTakes has not caught up with yet

    take.audio.setSize (channels, range.count, false, false, true);
    for (int c = 0; c < channels; ++c)
    {
        const float* src = recordBuffer.getReadPointer (c, range.from);
        float* dst = take.audio.getWritePointer (c);
        for (int i = 0; i < range.count; ++i)
            dst[i] = src[i] * range.gainAt (i);
    }
    take.peak = peak;
    take.rms = (float)std::sqrt (sumSquares / ((double)channels * range.count));
    take.sampleRate = rate;

    pendingTakes[(size_t)numPendingTakes++] = {index, generation, startFrame + range.from};
    if (gridWouldBeFull())
        listening = false;

    publishPendingTakes();
}

void TolmarautosamplerAudioProcessor::publishPendingTakes()
{
    if (numPendingTakes == 0 || !takesLock.tryEnter())
        return;

    const int generation = clearGeneration.load();
    for (int i = 0; i < numPendingTakes; ++i)
    {
        const auto& p = pendingTakes[(size_t)i];
        if (p.generation != generation)
            continue;

        const int target = takeCount.load();
        if (p.index != target)
        {
            std::swap (takes[(size_t)p.index], takes[(size_t)target]);
            std::swap (takeCapacityFrames[(size_t)p.index], takeCapacityFrames[(size_t)target]);
            std::swap (takeCapacityChannels[(size_t)p.index], takeCapacityChannels[(size_t)target]);
        }
        takes[(size_t)target].sequence = nextTakeSequence++;
        takeOnsetFrame[(size_t)target] = p.onsetFrame;
        takeCount = target + 1;
    }
    numPendingTakes = 0;

    relayoutSlots();
    const bool nowFull = countFilledSlots() >= rows.load() * columns.load();
    if (nowFull)
        listening = false;
    full = nowFull;
    takesLock.exit();
}

void TolmarautosamplerAudioProcessor::relayoutSlots()
{
    std::fill (std::begin (slotTake), std::end (slotTake), -1);
    const int n = takeCount.load();
    if (n <= 0)
        return;

    // Insertion sort: stable, allocation-free, and at most 12 entries.
    int order[kMaxTakes];
    for (int i = 0; i < n; ++i)
    {
        const float score = loudnessScore (takes[(size_t)i]);
        const int sequence = takes[(size_t)i].sequence;
        int k = i;
        while (k > 0)
        {
            const auto& other = takes[(size_t)order[k - 1]];
            const float otherScore = loudnessScore (other);
            if (otherScore < score || (otherScore == score && other.sequence <= sequence))
                break;
            order[k] = order[k - 1];
            --k;
        }
        order[k] = i;
    }

    const int cols = columns.load();
    const int shown = std::min (rows.load() * cols, n);
    for (int i = 0; i < shown; ++i)
        slotTake[slotIndex (i / cols, i % cols)] = order[i];
}

int TolmarautosamplerAudioProcessor::countFilledSlots() const
{
    int filled = 0;
    for (int s : slotTake)
        if (s != -1)
            ++filled;
    return filled;
}

void TolmarautosamplerAudioProcessor::sizeTakeBuffers (int from, int to)
{
    const int channels = takeBufferChannels.load();
    const int frames = takeBufferFrames.load();
    for (int i = std::max (0, from); i < std::min (to, kMaxTakes); ++i)
    {
        if (takeCapacityChannels[(size_t)i] >= channels && takeCapacityFrames[(size_t)i] >= frames)
            continue;
        takes[(size_t)i].audio.setSize (channels, frames);
        takeCapacityChannels[(size_t)i] = channels;
        takeCapacityFrames[(size_t)i] = frames;
    }
}
