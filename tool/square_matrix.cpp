// Filling the square matrix: the upper triangle row by row from the packed
// one, then the lower triangle from the upper one in small blocks.
#include "tool/square_matrix.h"

#include <cmath>

#include "tool/worker_team.h"

namespace {

constexpr int kTile = 64;

struct SquareFill {
    const double *packed;
    double *square;
    int n;
    bool squared;
};

inline double Stored(double v) { return v == v ? v : HUGE_VAL; }

// First run, parts of kTile rows: each row's entries after the diagonal,
// copied from the packed row.
void FillUpper(void *context, int part)
{
    const auto &f = *static_cast<const SquareFill *>(context);
    const int n = f.n, first = part * kTile, end = first + kTile < n ? first + kTile : n;
    for (int i = first; i < end; ++i) {
        const double *from = f.packed + PackedRowBase(n, i);  // + j: entry (i, j)
        double *row = f.square + (size_t)i * n;
        row[i] = HUGE_VAL;
        if (f.squared)
            for (int j = i + 1; j < n; ++j) row[j] = Stored(from[j] * from[j]);
        else
            for (int j = i + 1; j < n; ++j) row[j] = Stored(from[j]);
    }
}

constexpr int kBlock = 8;

// Second run, parts of kTile rows: each row's entries before the diagonal,
// from the rows above, in blocks of 8 x 8 so that every cache line read or
// written serves 8 entries.
void FillLower(void *context, int part)
{
    const auto &f = *static_cast<const SquareFill *>(context);
    const int n = f.n, first = part * kTile, end = first + kTile < n ? first + kTile : n;
    double *const s = f.square;
    for (int j0 = first; j0 < end; j0 += kBlock) {
        const int jEnd = j0 + kBlock < end ? j0 + kBlock : end;
        for (int i0 = 0; i0 < jEnd; i0 += kBlock)
            for (int j = j0; j < jEnd; ++j) {
                const int iEnd = i0 + kBlock < j ? i0 + kBlock : j;
                for (int i = i0; i < iEnd; ++i) s[(size_t)j * n + i] = s[(size_t)i * n + j];
            }
    }
}

}  // namespace

double *SquareFromPacked(const double *packed, int n, bool squared, int threads, QErrReport **slot)
{
    if (n <= 1 || !packed) return nullptr;
    const double bytes = SquareMatrixBytes(n);
    const char *origin = "SquareFromPacked", *purpose = "for the square working matrix";
    if (!qmsc_FitsMemoryBudget(bytes, n, "items", purpose, origin, slot)) return nullptr;
    auto *square = static_cast<double *>(qmsc_HeapMalloc((size_t)bytes));
    if (!square) {
        qmsc_ReportNoMemory(bytes, n, "items", purpose, origin, slot);
        return nullptr;
    }
    AdviseHugePages(square, (size_t)bytes);
    SquareFill fill{packed, square, n, squared};
    const int parts = (n + kTile - 1) / kTile;
    RunParts(threads, parts, FillUpper, &fill);
    RunParts(threads, parts, FillLower, &fill);
    return square;
}
