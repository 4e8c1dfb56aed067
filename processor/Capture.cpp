// The audio thread's block: capture, finishing takes a share at a time, publishing, then playback.
#include "PluginProcessor.h"

namespace
{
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

    if (prepared)
    {
        serveResetRequest();
        dropStalePendingTakes();
        publishPendingTakes();

        keepPendingAudioInRing (numSamples);
        float blockPeak = 0.0f;
        if (listening.load())
            detector.processListening (buffer, numInputs, numSamples, inputFramePosition, blockPeak);
        else
            detector.processNotListening (buffer, numInputs, numSamples, blockPeak);
        raiseAtomicMax (inputPeak, blockPeak);

        // A share of every block goes to copying and measuring finished takes, so a long take costs the
        // same small fraction of each period until it is ready.
        measurePendingTakes (
            (int)std::min<juce::int64> (std::numeric_limits<int>::max(), measureSamplesPerBlock));
        publishPendingTakes();
    }

    inputFramePosition += numSamples;
    recordingFlag = detector.isRecording();

    mixPlayback (buffer, numSamples);
}

void TolmarautosamplerAudioProcessor::serveResetRequest()
{
    if (!resetRequested.exchange (false))
        return;

    // CLEAR (or STOP and LISTEN again) while a take records and the input goes on: the sound being taken
    // is not taken, and its remains are no new hit.
    if (listening.load() && detector.isRecording())
        detector.followAsTail();
    else
        detector.reset();
}

bool TolmarautosamplerAudioProcessor::gridWouldBeFull() const noexcept
{
    return full.load() || takeCount.load() + numPendingTakes >= rows.load() * columns.load();
}
