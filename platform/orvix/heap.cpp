// The host heap: malloc with a count of live blocks and of their bytes, so
// lifecycle tests can see that a tool instance gives back everything it
// took, a block that was only grown included.
#include "orvix.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>

namespace {
std::atomic<long> liveBlocks{0};
std::atomic<long> liveBytes{0};

long Usable(void *block) { return static_cast<long>(malloc_usable_size(block)); }
}

extern "C" void *qmsc_HeapMalloc(size_t bytes)
{
    void *block = std::malloc(bytes ? bytes : 1);
    if (!block) return nullptr;
    liveBlocks.fetch_add(1, std::memory_order_relaxed);
    liveBytes.fetch_add(Usable(block), std::memory_order_relaxed);
    return block;
}

extern "C" void *qmsc_HeapRealloc(void *block, size_t bytes)
{
    if (!block) return qmsc_HeapMalloc(bytes);
    long before = Usable(block);
    void *grown = std::realloc(block, bytes ? bytes : 1); /* on failure the old block stays live */
    if (grown) liveBytes.fetch_add(Usable(grown) - before, std::memory_order_relaxed);
    return grown;
}

extern "C" void qmsc_HeapFree(void *block)
{
    if (!block) return;
    liveBlocks.fetch_sub(1, std::memory_order_relaxed);
    liveBytes.fetch_sub(Usable(block), std::memory_order_relaxed);
    std::free(block);
}

extern "C" long qmsc_HeapLiveBlocks(void) { return liveBlocks.load(std::memory_order_relaxed); }

extern "C" long qmsc_HeapLiveBytes(void) { return liveBytes.load(std::memory_order_relaxed); }
