// The generic algorithm on the packed working matrix (working_matrix.h).
// Each row r keeps the nearest row after it, nearest[r], and a lower bound
// of that distance, bound[r]: exact when computed, and kept a lower bound as
// merges change distances, so the row heading the queue holds the closest
// pair as soon as its bound is the distance it points at. Every re-scan reads a row's own entries,
// contiguous; only the merge update reads or writes columns.
//
// How a merge of hi into lo keeps the bounds: rows before lo see one changed
// entry, d(r, lo); a lower one lowers their bound at once, a higher one
// leaves the bound below the truth. A row pointing at hi (retired) or at lo
// with a changed distance fails the check when it reaches the head, and is
// scanned again then. Row lo is scanned at once; rows after lo did not
// change.
#include "tool/generic_linkage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "tool/choices.h"
#include "tool/linkage_rules.h"
#include "tool/worker_team.h"
#include "tool/working_matrix.h"

namespace {

using namespace working_matrix;
using namespace linkage_rule;

#define ALWAYS_INLINE inline __attribute__((always_inline))

// A binary heap of rows by bound, ties to the lower row.
struct Queue {
    int32_t *item;   // heap order
    int32_t *where;  // by row: position in item, -1 when not queued
    const double *key;
    int count;
};

ALWAYS_INLINE bool Before(const Queue &q, int x, int y) { return q.key[x] < q.key[y] || (q.key[x] == q.key[y] && x < y); }

ALWAYS_INLINE void Place(Queue &q, int at, int r)
{
    q.item[at] = r;
    q.where[r] = at;
}

ALWAYS_INLINE void SiftUp(Queue &q, int at)
{
    const int r = q.item[at];
    while (at > 0 && Before(q, r, q.item[(at - 1) / 2])) {
        Place(q, at, q.item[(at - 1) / 2]);
        at = (at - 1) / 2;
    }
    Place(q, at, r);
}

ALWAYS_INLINE void SiftDown(Queue &q, int at)
{
    const int r = q.item[at];
    for (;;) {
        int child = 2 * at + 1;
        if (child >= q.count) break;
        if (child + 1 < q.count && Before(q, q.item[child + 1], q.item[child])) ++child;
        if (!Before(q, q.item[child], r)) break;
        Place(q, at, q.item[child]);
        at = child;
    }
    Place(q, at, r);
}

ALWAYS_INLINE void Requeue(Queue &q, int r)
{
    SiftUp(q, q.where[r]);
    SiftDown(q, q.where[r]);
}

ALWAYS_INLINE void Dequeue(Queue &q, int r)
{
    const int at = q.where[r];
    q.where[r] = -1;
    const int last = q.item[--q.count];
    if (at == q.count) return;
    Place(q, at, last);
    Requeue(q, last);
}

// The input the first scans copy into the working matrix, when it is not
// there already.
struct InputCopy {
    const double *input;  // packed, entry (i, j) at the same index as in the matrix
    bool squared;
    std::vector<size_t> firstNotFinite;  // per part of the first scans; SIZE_MAX when none
};

template <class Matrix>
struct Generic {
    Matrix w;
    InputCopy *copy;
    double *size;
    double *bound;
    int32_t *nearest;
    uint8_t *alive;
    Queue queue;
};

// Scans row r again. Nothing below +inf: its next row in play at +inf, or,
// when it is the last row in play, out of the queue.
template <class Matrix>
ALWAYS_INLINE void Rescan(Generic<Matrix> &g, int r)
{
    Minimum m = g.w.After(r);
    if (m.index < 0) {
        const int t = Position(g.w.act, r) + 1;
        if (t == g.w.act.count) {
            Dequeue(g.queue, r);
            return;
        }
        m.index = g.w.act.row[t];
    }
    g.bound[r] = m.value;
    g.nearest[r] = m.index;
    Requeue(g.queue, r);
}

template <class Rule, class Matrix>
ALWAYS_INLINE void RunGeneric(Generic<Matrix> &g, MergeRecord *merges)
{
    for (int step = 0; g.w.act.count > 1; ++step) {
        int lo, hi;
        for (;;) {
            lo = g.queue.item[0];
            hi = g.nearest[lo];
            if (g.alive[hi] && g.bound[lo] == g.w.At(lo, hi)) break;
            Rescan(g, lo);
        }
        merges[step] = {lo, hi, g.bound[lo]};
        g.w.template Merge<Rule>(g.size, lo, hi, [&g, lo](int k, double v) {
            if (v < g.bound[k]) {
                g.bound[k] = v;
                g.nearest[k] = lo;
                SiftUp(g.queue, g.queue.where[k]);
            }
        });
        g.size[lo] += g.size[hi];
        g.alive[hi] = 0;
        if (g.queue.where[hi] >= 0) Dequeue(g.queue, hi);
        Rescan(g, lo);
    }
}

template <class Rule, class Matrix>
void RunBaseline(Generic<Matrix> &g, MergeRecord *merges)
{
    RunGeneric<Rule>(g, merges);
}

template <class Rule, class Matrix>
__attribute__((target("avx2,prfchw"))) void RunAvx2(Generic<Matrix> &g, MergeRecord *merges)
{
    RunGeneric<Rule>(g, merges);
}

template <class Rule, class Matrix>
void Run(Generic<Matrix> &g, MergeRecord *merges)
{
    if (__builtin_cpu_supports("avx2"))
        RunAvx2<Rule>(g, merges);
    else
        RunBaseline<Rule>(g, merges);
}

constexpr int kScanRows = 16;
// Matrix entries per thread of the first scans (8 MB).
constexpr double kEntriesPerThread = 1 << 20;

// Row i's entries from the input, squared when asked and NaN as +inf, noting
// the first that is not finite; the row's first smallest entry (its offset
// after the diagonal) found on the way.
ALWAYS_INLINE Minimum CopyRow(InputCopy &c, const Packed &w, int i, int part)
{
    const size_t start = PackedIndex(w.n, i, i + 1);
    int bad = -1;
    Minimum m = c.squared ? CopyFirstMinimum<true>(c.input + start, w.matrix + start, w.n - i - 1, &bad)
                          : CopyFirstMinimum<false>(c.input + start, w.matrix + start, w.n - i - 1, &bad);
    if (bad >= 0 && c.firstNotFinite[part] == SIZE_MAX) c.firstNotFinite[part] = start + bad;
    return m;
}

// The first scans, parts of 16 rows shared by the cores. No row is retired
// yet: no mask to apply.
template <class Matrix>
ALWAYS_INLINE void ScanRowsOf(void *context, int part)
{
    auto &g = *static_cast<Generic<Matrix> *>(context);
    const int n = g.w.n, first = part * kScanRows, end = first + kScanRows < n - 1 ? first + kScanRows : n - 1;
    for (int i = first; i < end; ++i) {
        Minimum m = g.copy ? CopyRow(*g.copy, g.w, i, part) : FirstMinimum<false>(&g.w.At(i, i + 1), nullptr, n - i - 1);
        if (m.index >= 0) m.index += i + 1;
        g.bound[i] = m.value;
        g.nearest[i] = m.index >= 0 ? m.index : i + 1;
    }
}

template <class Matrix>
void ScanRowsBaseline(void *context, int part)
{
    ScanRowsOf<Matrix>(context, part);
}

// Vectorised only with AVX: the baseline build spills the scan's vectors.
template <class Matrix>
__attribute__((target("avx2"))) void ScanRowsAvx2(void *context, int part)
{
    ScanRowsOf<Matrix>(context, part);
}

template <class Matrix>
void Start(Generic<Matrix> &g, int threads)
{
    const int n = g.w.n;
    StartRows(g.w, n, g.w.act);
    for (int i = 0; i < n; ++i) {
        g.size[i] = 1.0;
        g.alive[i] = 1;
        g.queue.where[i] = -1;
    }
    RunParts(WorkersFor(threads, (double)n * n / 2, kEntriesPerThread), (n - 1 + kScanRows - 1) / kScanRows,
             __builtin_cpu_supports("avx2") ? ScanRowsAvx2<Matrix> : ScanRowsBaseline<Matrix>, &g);
    for (int i = 0; i + 1 < n; ++i) Place(g.queue, i, i);
    g.queue.count = n - 1;
    for (int at = (n - 1) / 2; at >= 0; --at) SiftDown(g.queue, at);
}

// The first entry of the copy that is not finite, or SIZE_MAX.
size_t FirstNotFinite(const InputCopy *copy)
{
    if (!copy || copy->firstNotFinite.empty()) return SIZE_MAX;
    return *std::min_element(copy->firstNotFinite.begin(), copy->firstNotFinite.end());
}

template <class Matrix>
void RunRule(int32_t linkage, Generic<Matrix> &g, MergeRecord *merges)
{
    switch (linkage) {  // the rule is chosen once, outside every loop
    case LINKAGE_SINGLE: Run<Single>(g, merges); break;
    case LINKAGE_COMPLETE: Run<Complete>(g, merges); break;
    case LINKAGE_SIMPLE_AVERAGE: Run<SimpleAverage>(g, merges); break;
    case LINKAGE_GROUP_AVERAGE: Run<GroupAverage>(g, merges); break;
    case LINKAGE_CENTROID: Run<Centroid>(g, merges); break;
    case LINKAGE_MEDIAN: Run<Median>(g, merges); break;
    case LINKAGE_WARD: Run<Ward>(g, merges); break;
    default: Run<Unchanged>(g, merges); break;
    }
}

template <class Matrix>
void Release(Generic<Matrix> &g)
{
    qmsc_HeapFree(g.w.act.row);
    qmsc_HeapFree(g.w.act.base);
    qmsc_HeapFree(g.size);
    qmsc_HeapFree(g.bound);
    qmsc_HeapFree(g.nearest);
    qmsc_HeapFree(g.alive);
    qmsc_HeapFree(g.queue.item);
    qmsc_HeapFree(g.queue.where);
}

// Stops before the merges when checks finds an entry that is not finite.
template <class Matrix>
MergeRecord *Cluster(Matrix w, int32_t linkage, int threads, InputCopy *copy, bool checks)
{
    const int n = w.n;
    auto *merges = static_cast<MergeRecord *>(qmsc_HeapMalloc((size_t)n * sizeof(MergeRecord)));
    Generic<Matrix> g{};
    g.w = w;
    g.copy = copy;
    g.w.act = {static_cast<int32_t *>(qmsc_HeapMalloc((size_t)n * sizeof(int32_t))),
               static_cast<size_t *>(qmsc_HeapMalloc((size_t)n * sizeof(size_t))), 0};
    g.size = static_cast<double *>(qmsc_HeapMalloc((size_t)n * sizeof(double)));
    g.bound = static_cast<double *>(qmsc_HeapMalloc((size_t)n * sizeof(double)));
    g.nearest = static_cast<int32_t *>(qmsc_HeapMalloc((size_t)n * sizeof(int32_t)));
    g.alive = static_cast<uint8_t *>(qmsc_HeapMalloc((size_t)n));
    g.queue = {static_cast<int32_t *>(qmsc_HeapMalloc((size_t)n * sizeof(int32_t))),
               static_cast<int32_t *>(qmsc_HeapMalloc((size_t)n * sizeof(int32_t))), g.bound, 0};
    const bool stored = merges && g.w.act.row && g.w.act.base && g.size && g.bound && g.nearest && g.alive &&
                        g.queue.item && g.queue.where;
    if (stored) {
        std::memset(&merges[n - 1], 0, sizeof(MergeRecord));
        Start(g, threads);
    }
    if (stored && !(checks && FirstNotFinite(copy) != SIZE_MAX)) {
        RunRule(linkage, g, merges);
    } else {
        qmsc_HeapFree(merges);
        merges = nullptr;
    }
    Release(g);
    return merges;
}

}  // namespace

namespace {

MergeRecord *ClusterPacked(double *matrix, int n, int32_t linkage, int threads, InputCopy *copy, bool checks)
{
    auto *mask = static_cast<double *>(qmsc_HeapMalloc((size_t)n * sizeof(double)));
    if (!mask) return nullptr;
    for (int i = 0; i < n; ++i) mask[i] = -kInf;
    MergeRecord *merges = Cluster(Packed{n, matrix, {}, mask}, linkage, threads, copy, checks);
    qmsc_HeapFree(mask);
    return merges;
}

}  // namespace

MergeRecord *ClusterMatrixGeneric(double *matrix, int n, int32_t linkage, int threads)
{
    if (n <= 1 || !matrix) return nullptr;
    return ClusterPacked(matrix, n, linkage, threads, nullptr, false);
}

MergeRecord *ClusterMatrixGenericFrom(const double *input, bool squared, bool checks, double *matrix, int n,
                                      int32_t linkage, int threads, size_t *firstNotFinite)
{
    *firstNotFinite = n > 1 ? (size_t)n * (n - 1) / 2 : 0;
    if (n <= 1 || !matrix || !input) return nullptr;
    InputCopy copy{input, squared, {}};
    try {
        copy.firstNotFinite.assign((size_t)(n - 1 + kScanRows - 1) / kScanRows, SIZE_MAX);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    MergeRecord *merges = ClusterPacked(matrix, n, linkage, threads, &copy, checks);
    if (checks && FirstNotFinite(&copy) != SIZE_MAX) *firstNotFinite = FirstNotFinite(&copy);
    return merges;
}
