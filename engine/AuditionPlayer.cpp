#include "AuditionPlayer.h"

AuditionPlayer::~AuditionPlayer()
{
    reclaimRetiredClips();
    delete incomingClip.exchange (nullptr);
    delete playbackClip;
}

void AuditionPlayer::play (const juce::AudioBuffer<float>& take)
{
    if (take.getNumSamples() <= 0 || take.getNumChannels() <= 0)
        return;

    auto clip = std::make_unique<Clip>();
    clip->audio.makeCopyOf (take);

    reclaimRetiredClips();
    post (clip.release());
}

void AuditionPlayer::stop()
{
    reclaimRetiredClips();
    post (new Clip());
}

void AuditionPlayer::post (Clip* clip)
{
    // A clip the audio thread never picked up is simply replaced.
    delete incomingClip.exchange (clip);
}

void AuditionPlayer::reclaimRetiredClips()
{
    const std::lock_guard<std::mutex> sl (reclaimLock);
    const auto scope = retiredFifo.read (retiredFifo.getNumReady());
    for (int i = 0; i < scope.blockSize1; ++i)
        delete retiredClips[(size_t)(scope.startIndex1 + i)];
    for (int i = 0; i < scope.blockSize2; ++i)
        delete retiredClips[(size_t)(scope.startIndex2 + i)];
}

void AuditionPlayer::mixInto (juce::AudioBuffer<float>& buffer, int numOutputs, int numSamples) noexcept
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
        const int out = std::min (buffer.getNumChannels(), std::max (1, numOutputs));
        const int frames = std::min (numSamples, length - playbackPosition);

        // An output beyond the take's channels (a take of fewer channels than the bus now has) stays as
        // it is.
        for (int c = 0; c < out && frames > 0; ++c)
        {
            const int from = clipChannels == 1 ? 0 : c;
            if (from >= clipChannels)
                continue;
            const float* source = audio.getReadPointer (from, playbackPosition);
            float* dest = buffer.getWritePointer (c);
            for (int s = 0; s < frames; ++s)
                dest[s] += gain * source[s];
        }
        playbackPosition += frames;
        // A take that ends with the block is over at the next one, as a host sees it go idle.
        if (frames < numSamples)
            playbackPosition = -1;
    }

    playing = playbackPosition >= 0;
}
