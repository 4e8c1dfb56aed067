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
void TolmarautosamplerAudioProcessor::prepareToPlay (double sampleRate, int)
{
    const double rate = sampleRate > 0.0 ? sampleRate : 44100.0;
    currentSampleRate = rate;
    captureChannels = std::max (1, getTotalNumInputChannels());
    maxTakeSamples = juce::roundToInt (rate * 5.0);
    preRollSamples = atLeastOne (juce::roundToInt (rate * 0.005));
    endSilenceSamples = atLeastOne (juce::roundToInt (rate * 0.35));
    minTakeSamples = atLeastOne (juce::roundToInt (rate * 0.03));
    retriggerSamples =
        atLeastOne (juce::roundToInt (juce::jlimit (20, 500, retriggerMs.load()) * rate / 1000.0));
    rearmQuietSamples = atLeastOne (juce::roundToInt (rate * 0.01));
    splitSearchSamples = atLeastOne (juce::roundToInt (rate * 0.012));
    envelopeDecay = std::exp (-1.0f / (float)(rate * 0.012));

    // A candidate second hit waits this long for the energy that follows it to confirm it.
    confirmSamples = atLeastOne (juce::roundToInt (rate * 0.005));

    auto sizeBuffer = [] (juce::AudioBuffer<float>& b, int channels, int frames)
    {
        if (b.getNumChannels() != channels || b.getNumSamples() != frames)
        {
            b.setSize (channels, frames);
            b.clear();
        }
    };
    sizeBuffer (recordBuffer, captureChannels, maxTakeSamples);
    sizeBuffer (preRollBuffer, captureChannels, preRollSamples);
    // A confirmed split may carry the confirmation window as well as the searched window.
    sizeBuffer (carryBuffer, captureChannels, splitSearchSamples + confirmSamples + 1);
    recordLevels.allocate ((size_t)std::max (1, maxTakeSamples), true);
    chunkPeaks.prepare (maxTakeSamples, atLeastOne (juce::roundToInt (rate * 0.001)));
    noiseFloor.prepare (rate);
    inputFramePosition = 0;

    takeBufferChannels = captureChannels;
    takeBufferFrames = maxTakeSamples;
    {
        const std::lock_guard<std::mutex> messageSide (messageThreadLock);
        const juce::SpinLock::ScopedLockType sl (takesLock);
        sizeTakeBuffers (takeCount.load(), kMaxTakes);
    }

    numPendingTakes = 0;
    resetRequested = false;
    resetDetectorNow();
}

void TolmarautosamplerAudioProcessor::releaseResources()
{
    resetDetectorNow();
}

//==============================================================================
void TolmarautosamplerAudioProcessor::setListening (bool on)
{
    bool nowListening;
    {
        // Under the lock that also guards `full`, so that listening can never be armed on a grid that a
        // commit is filling at the same moment.
        const juce::SpinLock::ScopedLockType sl (takesLock);
        nowListening = on && !full.load();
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

    // Buffers made for an earlier device are resized for the current one while they are still shown:
    // the audio thread only writes above the visible take count, so it cannot reach them yet.
    sizeTakeBuffers (0, takeCount.load());
    {
        const juce::SpinLock::ScopedLockType sl (takesLock);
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
        s.full = full.load();
        s.rows = rows.load();
        s.columns = columns.load();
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
