// Audition playback: the message thread hands a private copy of a take to the audio thread, which mixes
// it into the output and hands the clip back for freeing once it has been replaced.
#include "PluginProcessor.h"

void TolmarautosamplerAudioProcessor::auditionSlot (int row, int column)
{
    if (row < 0 || row >= kMaxRows || column < 0 || column >= kMaxColumns)
        return;

    const std::lock_guard<std::mutex> messageSide (messageThreadLock);
    int index;
    {
        const juce::SpinLock::ScopedLockType sl (takesLock);
        index = slotTake[slotIndex (row, column)];
        if (index < 0 || index >= takeCount.load())
            return;
    }

    // Shown take audio is only rewritten after clearAllTakes, which cannot run while we hold the
    // message-side lock, so it is copied without holding up the audio thread.
    const auto& source = takes[(size_t)index].audio;
    if (source.getNumSamples() <= 0 || source.getNumChannels() <= 0)
        return;

    auto clip = std::make_unique<PlaybackClip>();
    clip->audio.makeCopyOf (source);

    reclaimRetiredClips();
    postClip (clip.release());
}

void TolmarautosamplerAudioProcessor::postClip (PlaybackClip* clip)
{
    // A clip the audio thread never picked up is simply replaced.
    delete incomingClip.exchange (clip);
}

void TolmarautosamplerAudioProcessor::reclaimRetiredClips()
{
    const std::lock_guard<std::mutex> sl (reclaimLock);
    const auto scope = retiredFifo.read (retiredFifo.getNumReady());
    for (int i = 0; i < scope.blockSize1; ++i)
        delete retiredClips[(size_t)(scope.startIndex1 + i)];
    for (int i = 0; i < scope.blockSize2; ++i)
        delete retiredClips[(size_t)(scope.startIndex2 + i)];
}

void TolmarautosamplerAudioProcessor::mixPlayback (juce::AudioBuffer<float>& buffer, int numSamples)
{
    // A new clip is taken only when the one it replaces can be handed back; otherwise it waits in the
    // mailbox for the next block.
    if (retiredFifo.getFreeSpace() > 0)
    {
        if (auto* clip = incomingClip.exchange (nullptr))
        {
            if (playbackClip != nullptr)
            {
                const auto scope = retiredFifo.write (1);
                retiredClips[(size_t)(scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)] =
                    playbackClip;
            }
            playbackClip = clip;
            playbackPosition = clip->audio.getNumSamples() > 0 && clip->audio.getNumChannels() > 0 ? 0 : -1;
        }
    }

    if (playbackPosition >= 0 && playbackClip != nullptr)
    {
        const auto& audio = playbackClip->audio;
        const int length = audio.getNumSamples();
        const int clipChannels = audio.getNumChannels();
        const int out = std::min (buffer.getNumChannels(), std::max (1, getTotalNumOutputChannels()));

        for (int s = 0; s < numSamples; ++s)
        {
            if (playbackPosition >= length)
            {
                playbackPosition = -1;
                break;
            }
            for (int c = 0; c < out; ++c)
                buffer.addSample (c, s,
                                  0.85f * audio.getSample (std::min (c, clipChannels - 1), playbackPosition));
            ++playbackPosition;
        }
    }

    playingFlag = playbackPosition >= 0;
}
