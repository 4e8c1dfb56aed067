#include "PreRollRing.h"

void PreRollRing::prepare (int numChannels, int lengthInFrames)
{
    length = std::max (1, lengthInFrames);
    audio.setSize (numChannels, length);
    levels.allocate ((size_t)length, true);
    channels.allocate ((size_t)numChannels, true);
    clear();
}

void PreRollRing::clear() noexcept
{
    writePos = framesSinceTake = 0;
    audio.clear();
    if (levels != nullptr)
        std::fill (levels.get(), levels.get() + length, 0.0f);
}
