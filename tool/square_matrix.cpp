// Filling the square matrix a band of rows at a time: the band's entries
// after the diagonal from the packed rows, then its columns below.
#include "tool/square_matrix.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "tool/worker_team.h"
#include "tool/working_matrix.h"

namespace {

using working_matrix::CopyEntries;

constexpr int kTile = 64;
// Entries of the square matrix per thread that fills it (8 MB).
constexpr double kEntriesPerThread = 1 << 20;

struct SquareFill {
    const double *packed;
    double *square;
    int n;
    bool squared;
    std::vector<size_t> firstNotFinite;  // per part of the first run; SIZE_MAX when none
};

// The part's columns in the rows after it, from its rows just written (still
// in cache): every write runs along a row.
inline __attribute__((always_inline)) void FillLowerOf(SquareFill &f, int first, int end)
{
    const int n = f.n;
    double *const s = f.square;
    for (int j = first + 1; j < n; ++j) {
        double *to = s + (size_t)j * n;
        const int last = j < end ? j : end;
        for (int i = first; i < last; ++i) to[i] = s[(size_t)i * n + j];
    }
}

// Parts of kTile rows: each row's entries after the diagonal, copied from
// the packed row (noting the first entry that is not finite), then the
// same entries into the rows after them.
inline __attribute__((always_inline)) void FillRowsOf(void *context, int part)
{
    auto &f = *static_cast<SquareFill *>(context);
    const int n = f.n, first = part * kTile, end = first + kTile < n ? first + kTile : n;
    for (int i = first; i < end; ++i) {
        const size_t start = PackedIndex(n, i, i + 1);
        f.square[(size_t)i * n + i] = HUGE_VAL;
        const int bad = CopyEntries(f.packed + start, f.square + (size_t)i * n + i + 1, n - i - 1, f.squared);
        if (bad >= 0 && f.firstNotFinite[part] == SIZE_MAX) f.firstNotFinite[part] = start + bad;
    }
    FillLowerOf(f, first, end);
}

void FillRowsBaseline(void *context, int part) { FillRowsOf(context, part); }

// The copy's vectors are spilled to the stack without AVX.
__attribute__((target("avx2"))) void FillRowsAvx2(void *context, int part) { FillRowsOf(context, part); }

}  // namespace

double *SquareFromPacked(const double *packed, int n, bool squared, int threads, QErrReport **slot,
                         size_t *firstNotFinite)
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
    const int parts = (n + kTile - 1) / kTile;
    SquareFill fill{packed, square, n, squared, {}};
    try {
        fill.firstNotFinite.assign(parts, SIZE_MAX);
    } catch (const std::bad_alloc &) {
        qmsc_HeapFree(square);
        qmsc_ReportNoMemory(bytes, n, "items", purpose, origin, slot);
        return nullptr;
    }
    RunParts(std::min(WorkersFor(threads, (double)n * n, kEntriesPerThread), parts), parts,
             __builtin_cpu_supports("avx2") ? FillRowsAvx2 : FillRowsBaseline, &fill);
    if (firstNotFinite) {
        const size_t first = *std::min_element(fill.firstNotFinite.begin(), fill.firstNotFinite.end());
        *firstNotFinite = first == SIZE_MAX ? (size_t)n * (n - 1) / 2 : first;
    }
    return square;
}
