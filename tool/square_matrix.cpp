// Filling the square matrix: the upper triangle row by row from the packed
// one, then the lower triangle from the upper one in small blocks.
#include "tool/square_matrix.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "tool/worker_team.h"

namespace {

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

inline double Stored(double v) { return v == v ? v : HUGE_VAL; }

// First run, parts of kTile rows: each row's entries after the diagonal,
// copied from the packed row, and the first entry that is not finite.
void FillUpper(void *context, int part)
{
    auto &f = *static_cast<SquareFill *>(context);
    const int n = f.n, first = part * kTile, end = first + kTile < n ? first + kTile : n;
    for (int i = first; i < end; ++i) {
        const size_t start = PackedIndex(n, i, i + 1);
        const double *from = f.packed + start;
        double *row = f.square + (size_t)i * n + i + 1;
        const int count = n - i - 1;
        f.square[(size_t)i * n + i] = HUGE_VAL;
        bool finite = true;
        if (f.squared)
            for (int j = 0; j < count; ++j) {
                finite &= std::isfinite(from[j]);
                row[j] = Stored(from[j] * from[j]);
            }
        else
            for (int j = 0; j < count; ++j) {
                finite &= std::isfinite(from[j]);
                row[j] = Stored(from[j]);
            }
        if (!finite && f.firstNotFinite[part] == SIZE_MAX)
            for (int j = 0; j < count; ++j)
                if (!std::isfinite(from[j])) {
                    f.firstNotFinite[part] = start + j;
                    break;
                }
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
    // One team for both runs: starting one costs more than a run here.
    const int members = std::min(WorkersFor(threads, (double)n * n, kEntriesPerThread), parts);
    WorkerTeam *team = members > 1 ? WorkerTeamStart(members) : nullptr;
    WorkerTeamRun(team, parts, FillUpper, &fill);
    WorkerTeamRun(team, parts, FillLower, &fill);
    WorkerTeamStop(team);
    if (firstNotFinite) {
        const size_t first = *std::min_element(fill.firstNotFinite.begin(), fill.firstNotFinite.end());
        *firstNotFinite = first == SIZE_MAX ? (size_t)n * (n - 1) / 2 : first;
    }
    return square;
}
