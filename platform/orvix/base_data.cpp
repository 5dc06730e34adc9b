// Base data: dense row-major matrices of doubles.
#include "orvix.h"

#include <cstdint>
#include <cstring>

// Allocates and frees zero-filled matrices of doubles, each made of a record and a separate data
// block from the host heap. Creation returns either a complete matrix or null with the reason
// reported in the slot; deletion releases both blocks and accepts null.
extern "C" QBaseData *qgda_BaseDataCreate(int rows, int columns, int type, int /*flags*/, int /*reserved*/,
                                          QErrReport **slot)
{
    if (rows < 0 || columns < 0 || type != QGDA_DOUBLE) {
        qerr_Report(slot, "qgda_BaseDataCreate", 1, "Cannot create a %d x %d matrix of element type %d", rows,
                    columns, type);
        return nullptr;
    }
    size_t elements = static_cast<size_t>(rows) * static_cast<size_t>(columns);
    if (elements > SIZE_MAX / sizeof(double)) {
        qerr_Report(slot, "qgda_BaseDataCreate", 2, "A %d x %d matrix is too large", rows, columns);
        return nullptr;
    }
    QBaseData *matrix = static_cast<QBaseData *>(qmsc_HeapMalloc(sizeof(QBaseData)));
    // A matrix without rows or columns still gets a non-null block, because qmsc_HeapMalloc turns
    // zero bytes into one, so null here means failure.
    double *data = static_cast<double *>(qmsc_HeapMalloc(elements * sizeof(double)));
    if (!matrix || !data) {
        qmsc_HeapFree(matrix);
        qmsc_HeapFree(data);
        qerr_Report(slot, "qgda_BaseDataCreate", 3, "Out of memory for a %d x %d matrix", rows, columns);
        return nullptr;
    }
    std::memset(data, 0, elements * sizeof(double));
    *matrix = QBaseData{rows, columns, type, data};
    return matrix;
}

extern "C" void qgda_BaseDataDelete(QBaseData *data, QErrReport ** /*slot*/)
{
    if (!data) return;
    qmsc_HeapFree(data->data);
    qmsc_HeapFree(data);
}
