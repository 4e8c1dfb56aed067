#include "PreRollRing.h"

void PreRollRing::prepare (int numChannels, int lengthInFrames)
{
    length = std::max (1, lengthInFrames);
    audio.setSize (numChannels, length);
    audio.clear();
    levels.allocate ((size_t)length, true);
    energies.allocate ((size_t)(2 * length), true);
    silence.allocate ((size_t)length, true);
    channels.allocate ((size_t)std::max (1, numChannels), true);
    clear();
}
