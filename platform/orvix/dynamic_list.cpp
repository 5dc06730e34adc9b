// Dynamic lists: elements of one size stored inline in one heap block.
#include "orvix.h"

#include <cstdint>
#include <cstring>

namespace {

/* Bytes for count elements, or 0 when that does not fit in a size_t. */
size_t ListBytes(size_t elementSize, size_t count)
{
    if (count && elementSize > SIZE_MAX / count) return 0;
    return elementSize * count;
}

} // namespace

extern "C" QDynList *qdlm_Create(size_t elementSize, int count, QErrReport **slot)
{
    if (elementSize == 0 || count < 0) {
        qerr_Report(slot, "qdlm_Create", 1, "Cannot create a list of %d elements of %zu bytes", count, elementSize);
        return nullptr;
    }
    // An empty list still gets room for one element, so that the doubling in qdlm_Append starts
    // from 1 instead of staying at 0.
    size_t capacity = count ? static_cast<size_t>(count) : 1;
    size_t bytes = ListBytes(elementSize, capacity);
    QDynList *list = static_cast<QDynList *>(qmsc_HeapMalloc(sizeof(QDynList)));
    // Both factors are at least 1 here, so 0 bytes can only mean overflow; such a request then
    // ends in the out-of-memory branch.
    void *data = bytes ? qmsc_HeapMalloc(bytes) : nullptr;
    if (!list || !data) {
        qmsc_HeapFree(list);
        qmsc_HeapFree(data);
        qerr_Report(slot, "qdlm_Create", 2, "Out of memory for a list of %d elements of %zu bytes", count,
                    elementSize);
        return nullptr;
    }
    std::memset(data, 0, bytes);
    *list = QDynList{count, static_cast<int32_t>(capacity), elementSize, data};
    return list;
}

extern "C" void qdlm_Delete(QDynList *list)
{
    if (!list) return;
    qmsc_HeapFree(list->data);
    qmsc_HeapFree(list);
}

// The address points into the list's own block, so it goes stale when a later qdlm_Append moves
// that block to grow it.
extern "C" void *qdlm_GetAddr(const QDynList *list, int index, QErrReport **slot)
{
    if (!list || index < 0 || index >= list->count) {
        qerr_Report(slot, "qdlm_GetAddr", 1, "Index %d is outside the list of %d elements", index,
                    list ? list->count : 0);
        return nullptr;
    }
    return static_cast<char *>(list->data) + static_cast<size_t>(index) * list->elementSize;
}

extern "C" void *qdlm_Append(QDynList *list, QErrReport **slot)
{
    if (!list) {
        qerr_Report(slot, "qdlm_Append", 1, "Cannot append to a missing list");
        return nullptr;
    }
    if (list->count == list->capacity) {
        // The largest capacity that may still double is 1073741823, which gives 2147483646 and
        // fits in an int32_t.
        if (list->capacity > INT32_MAX / 2) {
            qerr_Report(slot, "qdlm_Append", 2, "The list cannot grow beyond %d elements", list->count);
            return nullptr;
        }
        int32_t capacity = list->capacity * 2;
        size_t bytes = ListBytes(list->elementSize, static_cast<size_t>(capacity));
        // A failed reallocation leaves the old block live, so the list's fields change only after
        // success and the list stays usable with its old elements.
        void *data = bytes ? qmsc_HeapRealloc(list->data, bytes) : nullptr;
        if (!data) {
            qerr_Report(slot, "qdlm_Append", 3, "Out of memory growing a list of %d elements", list->count);
            return nullptr;
        }
        list->data = data;
        list->capacity = capacity;
    }
    void *element = static_cast<char *>(list->data) + static_cast<size_t>(list->count) * list->elementSize;
    // Grown memory arrives with undefined contents, so each element is cleared as it is handed
    // out, matching the zeroed elements of qdlm_Create.
    std::memset(element, 0, list->elementSize);
    list->count++;
    return element;
}
