// Selection bit sets. Reads past the end give "unset"; setting past the end
// grows the set, so callers never size a set ahead of time.
#include "orvix.h"

#include <cstring>

namespace {

// Keeps a growable set of bits packed into 32-bit words, with index i in bit i % 32 of word i /
// 32. WordsFor turns a bit count into words, and growing, clearing and copying all size their
// memory work by it. Bits between count and the end of its last word stay clear, so raising count
// never brings stale bits into view.
size_t WordsFor(int count) { return count > 0 ? (static_cast<size_t>(count) + 31) / 32 : 0; }

/* Makes room for count bits; the new bits are clear. False when out of memory. */
bool GrowSelection(QSelection *set, int count)
{
    // The old size comes from count, not from the allocation, so words left over after copying a
    // smaller set are cleared again when this one regrows.
    size_t oldWords = WordsFor(set->count);
    size_t newWords = WordsFor(count);
    if (newWords > oldWords) {
        void *bits = qmsc_HeapRealloc(set->bits, newWords * sizeof(uint32_t));
        if (!bits) return false;
        set->bits = static_cast<uint32_t *>(bits);
        std::memset(set->bits + oldWords, 0, (newWords - oldWords) * sizeof(uint32_t));
    }
    if (count > set->count) set->count = count;
    return true;
}

} // namespace

extern "C" QSelection *qsel_SelectionCreate(int count)
{
    QSelection *set = static_cast<QSelection *>(qmsc_HeapMalloc(sizeof(QSelection)));
    if (!set) return nullptr;
    *set = QSelection{0, nullptr};
    if (count > 0 && !GrowSelection(set, count)) {
        qmsc_HeapFree(set);
        return nullptr;
    }
    return set;
}

extern "C" void qsel_SelectionCopy(const QSelection *source, QSelection **target)
{
    if (!target || source == *target) return;
    if (!*target && !(*target = qsel_SelectionCreate(0))) return;
    QSelection *set = *target;
    // Clearing comes first, so an empty source or a failed growth leaves the target all unset with
    // its count unchanged.
    if (set->bits) std::memset(set->bits, 0, WordsFor(set->count) * sizeof(uint32_t));
    if (!source || source->count <= 0) return;
    if (!GrowSelection(set, source->count)) return;
    std::memcpy(set->bits, source->bits, WordsFor(source->count) * sizeof(uint32_t));
    set->count = source->count;
}

extern "C" void qsel_SelectionSet(QSelection *set, int index)
{
    if (!set || index < 0) return;
    // Setting index 40 in an empty set raises count to 41, takes two words and sets bit 8 of word
    // 1. INT32_MAX is refused because index + 1 would overflow.
    if (index >= set->count && (index == INT32_MAX || !GrowSelection(set, index + 1))) return;
    set->bits[index / 32] |= 1u << (index % 32);
}

extern "C" void qsel_SelectionClear(QSelection *set, int index)
{
    if (!set || index < 0 || index >= set->count) return;
    set->bits[index / 32] &= ~(1u << (index % 32));
}

extern "C" int qsel_SelectionIsSet(const QSelection *set, int index)
{
    if (!set || index < 0 || index >= set->count) return 0;
    return (set->bits[index / 32] >> (index % 32)) & 1u;
}

extern "C" void qsel_SelectionDestroy(QSelection *set)
{
    if (!set) return;
    qmsc_HeapFree(set->bits);
    qmsc_HeapFree(set);
}
