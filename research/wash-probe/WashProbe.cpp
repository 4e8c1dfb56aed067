// Runs the hit detector over a recording and prints every weak second-hit candidate it settles, with
// what its confirmation measured, and every recording it ends: the raw figures research/wash-margin.py
// builds the wash rule's table from.
//
// Usage: wash-probe FILE
// Prints "candidate FRAME ENERGY_RATIO HELD_RATIO BRIGHT OVER_A_WASH CONFIRMED RISE HELD_AT_PEAK BRIGHTENING
// SWELL" (frames of the input, the candidate's own frame; HELD_RATIO and HELD_AT_PEAK are -1 when the take
// was too young to tell, RISE when the wash's test did not judge it) and "recording FIRST_FRAME LENGTH".
#include "DetectorTuning.h"
#include "GridLimits.h"
#include "HitDetector.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdio>

namespace
{
struct Host final : HitDetector::Host
{
    bool gridWouldBeFull() const noexcept override { return false; }
    bool isListeningNow() const noexcept override { return true; }
    void recordingEnded (juce::int64, int length, juce::int64 firstInputFrame, int) noexcept override
    {
        std::printf ("recording %lld %d\n", (long long)firstInputFrame, length);
    }
    int resetToken() const noexcept override { return 0; }
};
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: wash-probe FILE\n");
        return 2;
    }
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (
        formats.createReaderFor (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1])));
    if (reader == nullptr)
    {
        std::fprintf (stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    const int channels = (int)juce::jmin (2u, reader->numChannels);
    const auto length = reader->lengthInSamples;
    const double rate = reader->sampleRate;

    Host host;
    HitDetector detector (host);
    detector.prepare (rate, channels, juce::roundToInt (rate * GridLimits::defaultRetriggerMs / 1000.0));
    const int confirmFrames = juce::jmax (1, juce::roundToInt (rate * DetectorTuning::confirmSeconds));

    // One frame a block, so that a settled candidate is seen at the frame that settled it.
    constexpr int chunk = 65536;
    juce::AudioBuffer<float> audio (channels, chunk), frame (channels, 1);
    int settled = 0;
    for (juce::int64 pos = 0; pos < length; pos += chunk)
    {
        const int n = (int)juce::jmin ((juce::int64)chunk, length - pos);
        reader->read (&audio, 0, n, pos, true, channels > 1);
        for (int i = 0; i < n; ++i)
        {
            for (int c = 0; c < channels; ++c)
                frame.setSample (c, 0, audio.getSample (c, i));
            float peak = 0.0f;
            detector.processListening (frame, channels, 1, pos + i, peak);
            const auto& f = detector.getConfirmation().getLastFigures();
            if (f.settled != settled)
            {
                settled = f.settled;
                std::printf ("candidate %lld %.4f %.4f %d %d %d %.4f %.4f %.4f %d\n",
                             (long long)(pos + i - confirmFrames), f.energyRatio, f.heldRatio, (int)f.bright,
                             (int)f.overAWash, (int)f.confirmed, f.rise, f.heldAtPeak, f.brightening,
                             (int)f.swell);
            }
        }
    }
    return 0;
}
