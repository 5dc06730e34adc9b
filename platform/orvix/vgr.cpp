// Vector-graphics colours, bounding boxes and coordinate blocks: the small
// records the annotation and PostScript writers exchange with their callers.
#include "orvix.h"

#include <cstring>

namespace {
// One colour service per process; it carries no state yet, but callers hold
// its address as a handle, so it must be stable and non-null.
struct VgrService {
    int initialised;
};
VgrService theService{1};

template <typename T>
T *allocateZeroed(const char *origin, QErrReport **slot)
{
    T *record = static_cast<T *>(qmsc_HeapMalloc(sizeof(T)));
    if (!record) {
        qerr_Report(slot, origin, 1, "Out of memory allocating %zu bytes", sizeof(T));
        return nullptr;
    }
    std::memset(record, 0, sizeof(T));
    return record;
}
}  // namespace

struct QVgr {
    VgrService service;
};

extern "C" QVgr *qvgr_Init(QErrReport **) { return reinterpret_cast<QVgr *>(&theService); }

extern "C" QVgrColor *qvgr_ColorCreate(QErrReport **slot)
{
    return allocateZeroed<QVgrColor>("qvgr_ColorCreate", slot);
}

extern "C" void qvgr_ColorFree(QVgrColor *colour) { qmsc_HeapFree(colour); }

extern "C" QBbox *qvec_BboxCreate(QErrReport **slot) { return allocateZeroed<QBbox>("qvec_BboxCreate", slot); }

extern "C" void qvec_BboxDelete(QBbox *box) { qmsc_HeapFree(box); }

extern "C" QCoordBlock *qfga_BaseCoordBlockCreate(int columns, int rows, int, int, QErrReport **slot)
{
    if (columns < 0 || rows < 0) {
        qerr_Report(slot, "qfga_BaseCoordBlockCreate", 2, "Invalid block size %d x %d", columns, rows);
        return nullptr;
    }
    QCoordBlock *block = allocateZeroed<QCoordBlock>("qfga_BaseCoordBlockCreate", slot);
    if (!block) return nullptr;
    size_t count = static_cast<size_t>(columns) * static_cast<size_t>(rows);
    block->data = static_cast<double *>(qmsc_HeapMalloc(count * sizeof(double)));
    if (!block->data) {
        qmsc_HeapFree(block);
        qerr_Report(slot, "qfga_BaseCoordBlockCreate", 1, "Out of memory for %d x %d coordinates", columns, rows);
        return nullptr;
    }
    std::memset(block->data, 0, count * sizeof(double));
    block->columns = columns;
    block->rows = rows;
    return block;
}

extern "C" void qfga_CoordBlockDelete(QCoordBlock *block, QErrReport **)
{
    if (!block) return;
    qmsc_HeapFree(block->data);
    qmsc_HeapFree(block);
}
