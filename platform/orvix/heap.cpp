// The host heap: malloc with a live-block count, so lifecycle tests can see
// that a tool instance gives back everything it took.
#include "orvix.h"

#include <atomic>
#include <cstdlib>

namespace {
std::atomic<long> liveBlocks{0};
}

extern "C" void *qmsc_HeapMalloc(size_t bytes)
{
    void *block = std::malloc(bytes ? bytes : 1);
    if (block) liveBlocks.fetch_add(1, std::memory_order_relaxed);
    return block;
}

extern "C" void *qmsc_HeapRealloc(void *block, size_t bytes)
{
    if (!block) return qmsc_HeapMalloc(bytes);
    return std::realloc(block, bytes ? bytes : 1); /* on failure the old block stays live */
}

extern "C" void qmsc_HeapFree(void *block)
{
    if (!block) return;
    liveBlocks.fetch_sub(1, std::memory_order_relaxed);
    std::free(block);
}

extern "C" long qmsc_HeapLiveBlocks(void) { return liveBlocks.load(std::memory_order_relaxed); }
