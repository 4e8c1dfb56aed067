#include "PluginProcessor.h"
#include "PluginEditor.h"

namespace
{
int atLeastOne (int v)
{
    return v < 1 ? 1 : v;
}
} // namespace

TolmarautosamplerAudioProcessor::TolmarautosamplerAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    std::fill (std::begin (slotTake), std::end (slotTake), -1);
    takeOnsetFrame.fill (-1);
}

TolmarautosamplerAudioProcessor::~TolmarautosamplerAudioProcessor()
{
    reclaimRetiredClips();
    delete incomingClip.exchange (nullptr);
    delete playbackClip;
}

const juce::String TolmarautosamplerAudioProcessor::getName() const
{
    return "Vantreel Sampler Rado";
}

bool TolmarautosamplerAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == out;
}

juce::AudioProcessorEditor* TolmarautosamplerAudioProcessor::createEditor()
{
    return new TolmarautosamplerAudioProcessorEditor (*this);
}

//==============================================================================
void TolmarautosamplerAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    const double rate = sampleRate > 0.0 ? sampleRate : 44100.0;

    // Takes that ended before the restart are still in the capture ring, which is about to be made
    // again: finish them now so that none is lost. They are shown at the next block.
    if (prepared)
        finishPendingTakesNow();

    currentSampleRate = rate;
    captureChannels = std::max (1, getTotalNumInputChannels());
    retriggerSamples =
        atLeastOne (juce::roundToInt (juce::jlimit (20, 500, retriggerMs.load()) * rate / 1000.0));
    detector.prepare (rate, captureChannels, retriggerSamples.load());
    inputFramePosition = 0;

    // Copying and measuring a take costs about 1.3 ns per sample of one channel whatever the rate (the
    // RMS sum is one long chain of additions). At 44.1 kHz this share is about 6 % of the device period:
    // a 5 s stereo take is ready at the end of the 512-frame block in which it ends. The share shrinks with
    // the square of the rate, since at high rates a block's period is short against the fixed costs of
    // detecting hits in it: at 192 kHz it is under 2 %, and a 5 s take is ready about 0.2 s after it ends.
    // It is counted per frame of the device's block, not of each call: hosts that split a period into
    // shorter calls still make them within that period.
    const double perFrame = 4.6e7 / rate * (44100.0 / rate);
    measureSamplesPerBlock =
        (juce::int64)std::max (1, samplesPerBlock) * std::max (8, juce::roundToInt (perFrame));

    {
        // Not the message-side lock: a save holds that while it writes, and activation must never wait
        // for the disk. Sizing take buffers is serialised with clearAllTakes by `takesLock`.
        const juce::SpinLock::ScopedLockType sl (takesLock);
        takeBufferChannels = captureChannels;
        takeBufferFrames = detector.getMaxTakeSamples();
        sizeTakeBuffers (takeCount.load() + numPendingTakes, kMaxTakes);
    }

    resetRequested = false;
    recordingFlag = false;
    prepared = true;
}

void TolmarautosamplerAudioProcessor::releaseResources()
{
    detector.reset();
    recordingFlag = false;
}

//==============================================================================
void TolmarautosamplerAudioProcessor::setListening (bool on)
{
    bool nowListening;
    {
        // Under the lock that also guards `full`, so that listening can never be armed on a grid that a
        // commit is filling at the same moment.
        const juce::SpinLock::ScopedLockType sl (takesLock);
        nowListening =
            on && !full.load() && takeCount.load() + getUnpublishedTakeCount() < rows.load() * columns.load();
        listening = nowListening;
    }
    if (!nowListening)
        resetDetector();
}

int TolmarautosamplerAudioProcessor::setRetriggerMs (int ms)
{
    const int clamped = juce::jlimit (20, 500, ms);
    retriggerMs = clamped;
    retriggerSamples = atLeastOne (juce::roundToInt (clamped * currentSampleRate.load() / 1000.0));
    detector.setRetriggerFrames (retriggerSamples.load());
    return clamped;
}

void TolmarautosamplerAudioProcessor::setGridSize (int newRows, int newColumns)
{
    const std::lock_guard<std::mutex> messageSide (messageThreadLock);
    const juce::SpinLock::ScopedLockType sl (takesLock);
    rows = juce::jlimit (1, kMaxRows, newRows);
    columns = juce::jlimit (1, kMaxColumns, newColumns);
    relayoutSlots();
    const bool nowFull = countFilledSlots() >= rows.load() * columns.load();
    if (nowFull)
        listening = false;
    full = nowFull;
}

void TolmarautosamplerAudioProcessor::clearAllTakes()
{
    const std::lock_guard<std::mutex> messageSide (messageThreadLock);

    {
        const juce::SpinLock::ScopedLockType sl (takesLock);
        // Buffers made for an earlier device are resized for the current one while they are still shown:
        // the audio thread only writes above the visible take count, so it cannot reach them yet.
        sizeTakeBuffers (0, takeCount.load());
        takeCount = 0;
        std::fill (std::begin (slotTake), std::end (slotTake), -1);
        takeOnsetFrame.fill (-1);
        nextTakeSequence = 0;
        ++clearGeneration;
        full = false;
    }

    reclaimRetiredClips();
    postClip (new PlaybackClip()); // an empty clip stops playback at the next block

    droppedTakes = 0;
    resetDetector();
}

void TolmarautosamplerAudioProcessor::resetDetector()
{
    ++resetCount;
    resetRequested = true;
}

TolmarautosamplerAudioProcessor::CaptureStatus TolmarautosamplerAudioProcessor::getStatus()
{
    reclaimRetiredClips();

    CaptureStatus s;
    {
        const juce::SpinLock::ScopedLockType sl (takesLock);
        s.takeCount = takeCount.load();
        s.filledSlots = countFilledSlots();
        s.rows = rows.load();
        s.columns = columns.load();
        // A take that has ended but is still being measured already counts, as it does for the detector.
        s.full = full.load() || s.takeCount + getUnpublishedTakeCount() >= s.rows * s.columns;
    }
    s.listening = listening.load();
    s.capacity = s.rows * s.columns;
    s.droppedTakes = droppedTakes.load();

    const float peak = inputPeak.exchange (0.0f);
    s.inputLevelDb = peak > 1.0e-9f ? std::max (-100.0f, 20.0f * std::log10 (peak)) : -100.0f;
    return s;
}

TolmarautosamplerAudioProcessor::SlotInfo TolmarautosamplerAudioProcessor::getSlotInfo (int row, int column)
{
    SlotInfo info;
    if (row < 0 || column < 0 || row >= rows.load() || column >= columns.load())
        return info;

    info.valid = true;
    const juce::SpinLock::ScopedLockType sl (takesLock);
    const int index = slotTake[slotIndex (row, column)];
    if (index < 0 || index >= takeCount.load())
        return info;

    const auto& take = takes[(size_t)index];
    info.hasTake = true;
    info.peak = take.peak;
    info.rms = take.rms;
    info.sampleRate = take.sampleRate;
    info.numSamples = take.audio.getNumSamples();
    info.lengthSeconds = take.sampleRate > 0.0 ? info.numSamples / take.sampleRate : 0.0;
    return info;
}

TolmarautosamplerAudioProcessor::GridSnapshot TolmarautosamplerAudioProcessor::getGridSnapshot()
{
    GridSnapshot g;
    const juce::SpinLock::ScopedLockType sl (takesLock);
    g.rows = rows.load();
    g.columns = columns.load();
    g.takeCount = takeCount.load();
    g.full = full.load();
    g.listening = listening.load();
    std::copy (std::begin (slotTake), std::end (slotTake), g.slotTake.begin());
    return g;
}

juce::int64 TolmarautosamplerAudioProcessor::getSlotOnsetFrame (int row, int column)
{
    if (row < 0 || column < 0 || row >= kMaxRows || column >= kMaxColumns)
        return -1;
    const juce::SpinLock::ScopedLockType sl (takesLock);
    const int index = slotTake[slotIndex (row, column)];
    return index >= 0 && index < takeCount.load() ? takeOnsetFrame[(size_t)index] : -1;
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TolmarautosamplerAudioProcessor();
}
