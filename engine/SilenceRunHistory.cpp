/*
 * Allocates the zeroed ring, at least one slot, and rewinds it.
 */
#include "SilenceRunHistory.h"

void SilenceRunHistory::prepare (int framesToKeep)
{
    length = std::max (1, framesToKeep);
    runs.allocate ((size_t)length, true);
    next = 0;
}
