// Agglomerative clustering of a packed distance matrix by the stored-matrix
// nearest-neighbour procedure with the Lance-Williams update formulas
// (G. N. Lance and W. T. Williams, "A general theory of classificatory
// sorting strategies", Computer Journal 9, 1967; the nearest-neighbour list
// follows F. Murtagh, "Multidimensional clustering algorithms", 1985).
//
// Every minimum search uses a strict less-than test starting at the largest
// finite double, so ties go to the lowest index. The formulas are evaluated
// as written, left to right, on the distances as given.
//
// Distances that are not numbers count as larger than every number: they are
// stored as +inf before the first scan, and a formula that yields NaN stores
// +inf as well. When no active row has a nearest distance below the largest
// finite double, the remaining clusters are merged in ascending row order,
// each into the lowest active row, at distance +inf; the tree is always
// complete.
//
// Threads: the rows are cut into ranges of about equal numbers of active
// rows, a few per member of a worker team. In a merge each range is one part:
// its rows are updated and those whose nearest row was lo or hi re-scanned;
// every matrix entry a part writes lies in one of its rows, except in row
// lo, where it writes its rows' columns. The parts' minima of row lo are
// combined in row order, so the merges are those of one thread, bit for
// bit; so are the parts' smallest nearest distances, from which the next
// pair is chosen without another scan. Single linkage without ties is read
// off a minimum spanning tree instead (single_linkage.cpp).
#include <cfloat>
#include <cmath>
#include <cstring>

#include "tool/cluster.h"
#include "tool/linkage_rules.h"
#include "tool/single_linkage.h"
#include "tool/worker_team.h"

namespace {

using namespace linkage_rule;

#define ALWAYS_INLINE inline __attribute__((always_inline))

constexpr double kMax = DBL_MAX;
constexpr double kInf = HUGE_VAL;

typedef double v4d __attribute__((vector_size(32)));

constexpr int kPrefetchRows = 24;

// Merges with fewer active rows than this run on the calling thread alone:
// below it, waking the team costs more than the work it shares.
constexpr int kParallelRows = 256;
// The row ranges are cut again whenever the active rows have dropped by a
// sixteenth since the last cut.
constexpr int kRebalanceShift = 4;
// Whether sharing pays is measured as it goes: over each window of shared
// merges, the ticks the members spent in parts against the window's wall
// time say how many worked at once. Where that falls below the threshold
// (members without a core on a busy machine, merges too small to share),
// the caller goes on alone until the active rows have dropped by a
// sixteenth, then shares a window again. This choice changes the speed
// alone: the merges are the same either way.
constexpr int kPaceWindow = 64;
constexpr double kPayingParallelism = 1.5;
constexpr int kMaxMembers = 64;
constexpr int kRangesPerMember = 4;
constexpr int kMaxRanges = kMaxMembers * kRangesPerMember;

// A rule with one more repair: a row before lo whose new distance to lo falls
// below its nearest distance takes lo as its nearest. Centroid and median can
// bring a merged cluster nearer to a row than anything was (they are not
// monotone); with the repair every nearest-neighbour entry stays exact, so
// each step joins the closest pair of all clusters.
template <class Rule>
struct LookingBack : Rule {
    static constexpr bool looksBack = true;
};

// Storage of one clustering, allocated once from the host heap.
struct Work {
    int n;
    double *matrix;
    int32_t *nearestIndex;     // column of the row's nearest active row; -1 when it has none
    double *nearestDistance;   // +inf for retired rows, so the pair search needs no test
    double *clusterSize;
    size_t *rowStart;          // entry (i, j) is matrix[rowStart[i] + j]
    int32_t *nextActive;       // active rows as a list in ascending order; n ends it
    int32_t *previousActive;   // -1 begins it
    int32_t *label;            // the input row a row of the layout stands for (see Compact)
    int32_t *position;         // Compact's scratch: new row of an old one
    int32_t firstActive;
    int32_t activeCount;
    // Row ranges: range t holds rows rangeBegin[t] to rangeBegin[t+1]-1, of
    // which rangeFirst[t] is the first active one (or one past the range).
    WorkerTeam *team;
    int ranges;
    int32_t rangeBegin[kMaxRanges + 1];
    int32_t rangeFirst[kMaxRanges];
    int32_t balancedAt;        // activeCount when the ranges were last cut
    // Pace (see kPaceWindow): merges run alone while activeCount is above
    // aloneUntil; a window of shared merges began at windowTicks and
    // windowBusy, and windowMerges of it are done.
    int32_t aloneUntil;
    int32_t windowMerges;
    uint64_t windowTicks;
    uint64_t windowBusy;
};

ALWAYS_INLINE double &Entry(const Work &w, int i, int j)
{
    return i < j ? w.matrix[w.rowStart[i] + j] : w.matrix[w.rowStart[j] + i];
}

struct Minimum {
    double value;
    int index;  // -1 when nothing is below the largest finite double
};

// First smallest of p[0..count-1] by strict less-than from kMax. Blocks of 8
// are reduced with a lane-wise minimum first; only a block whose minimum
// wins is searched for the first entry equal to it.
ALWAYS_INLINE Minimum ScanMinimum(const double *p, int count)
{
    Minimum best{kMax, -1};
    int j = 0;
    for (; j + 8 <= count; j += 8) {
        v4d x, y;
        std::memcpy(&x, p + j, sizeof x);
        std::memcpy(&y, p + j + 4, sizeof y);
        v4d m = x < y ? x : y;
        double m0 = m[0] < m[1] ? m[0] : m[1], m1 = m[2] < m[3] ? m[2] : m[3];
        double blockMin = m0 < m1 ? m0 : m1;
        if (blockMin < best.value) {
            int l = 0;
            while (!(p[j + l] == blockMin)) ++l;
            best = {p[j + l], j + l};
        }
    }
    for (; j < count; ++j)
        if (p[j] < best.value) best = {p[j], j};
    return best;
}

// Nearest active row of row r among the columns after it. Retired columns
// hold +inf and never win.
ALWAYS_INLINE void ScanRow(Work &w, int r)
{
    Minimum m = ScanMinimum(&w.matrix[w.rowStart[r] + r + 1], w.n - r - 1);
    w.nearestDistance[r] = m.value;
    // Without a candidate the row still points at its next active row, so a
    // merge of that row makes it look again.
    w.nearestIndex[r] = m.index >= 0 ? r + 1 + m.index : (w.nextActive[r] < w.n ? w.nextActive[r] : -1);
}

void Retire(Work &w, int hi)
{
    int before = w.previousActive[hi], after = w.nextActive[hi];
    if (before >= 0) w.nextActive[before] = after; else w.firstActive = after;
    if (after < w.n) w.previousActive[after] = before;
    w.nearestDistance[hi] = kInf;
    --w.activeCount;
    for (int t = 0; t < w.ranges; ++t)
        if (w.rangeFirst[t] == hi) w.rangeFirst[t] = after < w.rangeBegin[t + 1] ? after : w.rangeBegin[t + 1];
}

// Cuts the active rows into ranges of equal counts, in row order.
void Rebalance(Work &w)
{
    const int share = (w.activeCount + w.ranges - 1) / w.ranges;
    int t = 0, taken = 0;
    w.rangeBegin[0] = 0;
    w.rangeFirst[0] = w.firstActive;
    for (int k = w.firstActive; k < w.n; k = w.nextActive[k]) {
        if (taken == share && t + 1 < w.ranges) {
            w.rangeBegin[++t] = k;
            w.rangeFirst[t] = k;
            taken = 0;
        }
        ++taken;
    }
    while (++t <= w.ranges) {  // ranges left without rows
        w.rangeBegin[t] = w.n;
        if (t < w.ranges) w.rangeFirst[t] = w.n;
    }
    w.balancedAt = w.activeCount;
}

constexpr int kScanRowsPerPart = 16;

// Parts of 16 rows, taken by whichever member is free: the rows get shorter
// toward the end of the matrix.
ALWAYS_INLINE void InitialScanPart(void *context, int index)
{
    Work &w = *static_cast<Work *>(context);
    int first = index * kScanRowsPerPart, end = first + kScanRowsPerPart < w.n - 1 ? first + kScanRowsPerPart : w.n - 1;
    for (int r = first; r < end; ++r) {
        double *row = &w.matrix[w.rowStart[r] + r + 1];
        for (int j = 0; j < w.n - r - 1; ++j)
            if (std::isnan(row[j])) row[j] = kInf;
        ScanRow(w, r);
    }
}

void InitialScanBaseline(void *context, int index) { InitialScanPart(context, index); }

__attribute__((target("avx2"))) void InitialScanAvx2(void *context, int index) { InitialScanPart(context, index); }

void InitialScan(Work &w)
{
    const int n = w.n;
    for (int r = 0; r < n; ++r) {
        w.clusterSize[r] = 1.0;
        w.nextActive[r] = r + 1;
        w.previousActive[r] = r - 1;
    }
    w.firstActive = 0;
    w.activeCount = n;
    WorkerTeamRun(w.team, (n - 1 + kScanRowsPerPart - 1) / kScanRowsPerPart,
                  __builtin_cpu_supports("avx2") ? InitialScanAvx2 : InitialScanBaseline, &w);
    w.nearestDistance[n - 1] = kInf;  // the last row has no column after it
    w.nearestIndex[n - 1] = -1;
    Rebalance(w);
}

// Compaction. Once half the rows of the matrix are retired, the active rows
// are packed into a matrix of their own size in the same memory, in the same
// order: the entries keep their bits and the rows their order, so ties go as
// before, and labels name the input rows in the merges. Re-scans and updates
// then read short rows near each other instead of long ones full of
// retired columns. An entry's new place is never after its old one (fewer
// pairs come before it), so the move is done in place: first each row
// gathers its active columns to the front of its own stretch (the rows on
// all cores at once), then the rows slide down in order.
constexpr int kCompactRows = 64;  // fewer active rows: not worth a move

struct CompactStep {
    Work *w;
    const int32_t *rows;  // the active rows in order
    int count;
};

constexpr int kCompactRowsPerPart = 32;

void GatherPart(void *context, int index)
{
    auto &c = *static_cast<CompactStep *>(context);
    const Work &w = *c.w;
    int first = index * kCompactRowsPerPart, end = first + kCompactRowsPerPart < c.count ? first + kCompactRowsPerPart : c.count;
    for (int r = first; r < end; ++r) {
        const size_t base = w.rowStart[c.rows[r]];
        double *front = &w.matrix[base + c.rows[r] + 1];
        for (int t = r + 1; t < c.count; ++t) front[t - r - 1] = w.matrix[base + c.rows[t]];
    }
}

void Compact(Work &w, Minimum &pair)
{
    const int count = w.activeCount;
    int32_t *rows = w.previousActive;  // rebuilt below
    int r = 0;
    for (int k = w.firstActive; k < w.n; k = w.nextActive[k]) {
        w.position[k] = r;
        rows[r++] = k;
    }
    CompactStep step{&w, rows, count};
    WorkerTeamRun(w.team, (count + kCompactRowsPerPart - 1) / kCompactRowsPerPart, GatherPart, &step);
    for (r = 0; r + 1 < count; ++r) {
        const int old = rows[r];
        std::memmove(&w.matrix[PackedRowBase(count, r) + r + 1], &w.matrix[w.rowStart[old] + old + 1],
                     (size_t)(count - r - 1) * sizeof(double));
    }
    for (r = 0; r < count; ++r) {  // new rows are never after old ones
        const int old = rows[r];
        w.nearestIndex[r] = w.nearestIndex[old] >= 0 ? w.position[w.nearestIndex[old]] : -1;
        w.nearestDistance[r] = w.nearestDistance[old];
        w.clusterSize[r] = w.clusterSize[old];
        w.label[r] = w.label[old];
        w.rowStart[r] = PackedRowBase(count, r);
    }
    if (pair.index >= 0) pair.index = w.position[pair.index];
    for (r = 0; r < count; ++r) {
        w.nextActive[r] = r + 1;
        w.previousActive[r] = r - 1;
    }
    w.n = count;
    w.firstActive = 0;
    Rebalance(w);
}

// What one range of rows gives back from a merge: its nearest column of row
// lo, and its row (lo aside) with the smallest nearest distance, which the
// next merge's pair is chosen from. Both are the first of their equals in
// row order.
struct RangeResult {
    Minimum lo;
    Minimum pair;
};

// One merge of lo and hi at distance d, as the parts share it.
struct MergeStep {
    Work *w;
    int lo;
    int hi;
    double d;
    double nlo;
    double nhi;
    struct alignas(64) {
        RangeResult value;
    } result[kMaxRanges];
};

// Rows first..end-1 (first active) of a merge: update each row k with the
// rule, blank the retired column, and re-scan row k when its nearest row was
// lo or hi. Row k's own entries are written at step k alone, so its re-scan
// can follow at once, and its nearest distance is then final for this merge.
template <class Rule>
ALWAYS_INLINE RangeResult MergeRange(Work &w, const MergeStep &s, int first, int end)
{
    const int n = w.n, lo = s.lo, hi = s.hi;
    Minimum best{kMax, -1}, pair{kMax, -1};
    // Rows k below hi are read at columns lo and hi, one cache line each and
    // a row apart: fetch them some rows ahead, or the loop waits on memory.
    int ahead = first;
    for (int step = 0; step < kPrefetchRows && ahead < end; ++step) ahead = w.nextActive[ahead];
    for (int k = first; k < end; k = w.nextActive[k]) {
        if (ahead < hi && ahead < end) {
            if (ahead < lo) __builtin_prefetch(&w.matrix[w.rowStart[ahead] + lo], 1);
            __builtin_prefetch(&w.matrix[w.rowStart[ahead] + hi], 1);
            ahead = w.nextActive[ahead];
        }
        if (k == lo) continue;
        double &a = Entry(w, lo, k);
        double &b = Entry(w, hi, k);
        double value = Rule::Apply(a, b, s.d, s.nlo, s.nhi, w.clusterSize[k]);
        a = std::isnan(value) ? kInf : value;
        if (k < hi) b = kInf;
        if constexpr (requires { Rule::looksBack; })
            if (k < lo && a < w.nearestDistance[k]) {
                w.nearestDistance[k] = a;
                w.nearestIndex[k] = lo;
            }
        if (k > lo && a < best.value) best = {a, k};
        bool stale = w.nearestIndex[k] == lo || w.nearestIndex[k] == hi;
        // With exact entries, a row whose nearest is still lo at the distance
        // it holds has no nearer column: every other column is unchanged.
        if constexpr (requires { Rule::looksBack; })
            stale = w.nearestIndex[k] == hi || (w.nearestIndex[k] == lo && w.nearestDistance[k] != a);
        if (k < n - 1 && stale) ScanRow(w, k);
        if (w.nearestDistance[k] < pair.value) pair = {w.nearestDistance[k], k};
    }
    return {best, pair};
}

template <class Rule>
ALWAYS_INLINE void MergePart(void *context, int range)
{
    auto *s = static_cast<MergeStep *>(context);
    Work &w = *s->w;
    s->result[range].value = MergeRange<Rule>(w, *s, w.rangeFirst[range], w.rangeBegin[range + 1]);
}

template <class Rule>
void MergePartBaseline(void *context, int range)
{
    MergePart<Rule>(context, range);
}

template <class Rule>
__attribute__((target("avx2"))) void MergePartAvx2(void *context, int range)
{
    MergePart<Rule>(context, range);
}

// Whether the next merge is shared with the team, and the pace's bookkeeping
// of the windows (see kPaceWindow).
bool ShareNextMerge(Work &w)
{
    if (!w.team || w.activeCount < kParallelRows || w.activeCount > w.aloneUntil) return false;
    if (w.windowMerges == 0) {
        w.windowTicks = WorkerTicks();
        w.windowBusy = WorkerTeamBusyTicks(w.team);
    }
    return true;
}

void EndSharedMerge(Work &w)
{
    if (++w.windowMerges < kPaceWindow) return;
    double wall = (double)(WorkerTicks() - w.windowTicks);
    double busy = (double)(WorkerTeamBusyTicks(w.team) - w.windowBusy);
    if (busy < kPayingParallelism * wall) w.aloneUntil = w.activeCount - (w.activeCount >> kRebalanceShift);
    w.windowMerges = 0;
}

// Merges lo and hi; returns the row (other than retired ones) with the
// smallest nearest distance afterwards, the first of its equals, as a scan
// of all rows would find it.
template <class Rule>
ALWAYS_INLINE Minimum MergeRows(Work &w, int lo, int hi, WorkerPart part, MergeStep &s)
{
    const int n = w.n;
    s.lo = lo;
    s.hi = hi;
    s.d = Entry(w, lo, hi);
    s.nlo = w.clusterSize[lo];
    s.nhi = w.clusterSize[hi];
    Retire(w, hi);
    RangeResult all{{kMax, -1}, {kMax, -1}};
    if (ShareNextMerge(w)) {
        if (w.activeCount <= w.balancedAt - (w.balancedAt >> kRebalanceShift)) Rebalance(w);
        WorkerTeamRun(w.team, w.ranges, part, &s);
        for (int t = 0; t < w.ranges; ++t) {  // in row order: ties go to the lowest row
            const RangeResult &r = s.result[t].value;
            if (r.lo.value < all.lo.value) all.lo = r.lo;
            if (r.pair.value < all.pair.value) all.pair = r.pair;
        }
        EndSharedMerge(w);
    } else {
        all = MergeRange<Rule>(w, s, w.firstActive, n);
    }
    Entry(w, lo, hi) = kInf;
    w.clusterSize[lo] = s.nlo + s.nhi;
    w.nearestDistance[lo] = all.lo.value;
    w.nearestIndex[lo] = all.lo.index >= 0 ? all.lo.index : (w.nextActive[lo] < n ? w.nextActive[lo] : -1);
    // Row lo among the others, at its place in row order.
    if (all.lo.value < all.pair.value || (all.lo.value == all.pair.value && lo < all.pair.index))
        all.pair = {all.lo.value, lo};
    return all.pair;
}

template <class Rule>
ALWAYS_INLINE void Cluster(Work &w, MergeRecord *merges, WorkerPart part)
{
    InitialScan(w);
    MergeStep step{};
    step.w = &w;
    bool chained = false;
    Minimum pair = ScanMinimum(w.nearestDistance, w.n - 1);
    for (int m = 0, total = w.n; m + 1 < total; ++m) {
        if (!chained && w.activeCount >= kCompactRows && w.activeCount <= w.n / 2) Compact(w, pair);
        int lo, hi;
        double best;
        if (!chained && pair.index >= 0) {
            int i = pair.index, j = w.nearestIndex[i];
            lo = i < j ? i : j;
            hi = i < j ? j : i;
            best = pair.value;
        } else {
            chained = true;  // only pairs at no finite distance remain
            lo = w.firstActive;
            hi = w.nextActive[lo];
            best = kInf;
        }
        merges[m] = {w.label[lo], w.label[hi], best};
        if (chained)
            Retire(w, hi);
        else
            pair = MergeRows<Rule>(w, lo, hi, part, step);
    }
}

// The same procedure for the baseline instruction set and for AVX2, picked
// at run time; lanes only compare, so both give the same merges.
template <class Rule>
void ClusterBaseline(Work &w, MergeRecord *merges)
{
    Cluster<Rule>(w, merges, MergePartBaseline<Rule>);
}

template <class Rule>
__attribute__((target("avx2"))) void ClusterAvx2(Work &w, MergeRecord *merges)
{
    Cluster<Rule>(w, merges, MergePartAvx2<Rule>);
}

template <class Rule>
void Run(Work &w, MergeRecord *merges)
{
    if (__builtin_cpu_supports("avx2"))
        ClusterAvx2<Rule>(w, merges);
    else
        ClusterBaseline<Rule>(w, merges);
}

void ReleaseWork(Work &w)
{
    qmsc_HeapFree(w.nearestIndex);
    qmsc_HeapFree(w.nearestDistance);
    qmsc_HeapFree(w.clusterSize);
    qmsc_HeapFree(w.rowStart);
    qmsc_HeapFree(w.nextActive);
    qmsc_HeapFree(w.previousActive);
    qmsc_HeapFree(w.label);
    qmsc_HeapFree(w.position);
}

bool AllocateWork(Work &w, double *matrix, int n)
{
    w.n = n;
    w.matrix = matrix;
    w.nearestIndex = static_cast<int32_t *>(qmsc_HeapMalloc(n * sizeof(int32_t)));
    w.nearestDistance = static_cast<double *>(qmsc_HeapMalloc(n * sizeof(double)));
    w.clusterSize = static_cast<double *>(qmsc_HeapMalloc(n * sizeof(double)));
    w.rowStart = static_cast<size_t *>(qmsc_HeapMalloc(n * sizeof(size_t)));
    w.nextActive = static_cast<int32_t *>(qmsc_HeapMalloc(n * sizeof(int32_t)));
    w.previousActive = static_cast<int32_t *>(qmsc_HeapMalloc(n * sizeof(int32_t)));
    w.label = static_cast<int32_t *>(qmsc_HeapMalloc(n * sizeof(int32_t)));
    w.position = static_cast<int32_t *>(qmsc_HeapMalloc(n * sizeof(int32_t)));
    if (!w.nearestIndex || !w.nearestDistance || !w.clusterSize || !w.rowStart || !w.nextActive ||
        !w.previousActive || !w.label || !w.position)
        return false;
    // PackedIndex(n, i, j) = rowStart[i] + j.
    for (int i = 0; i < n; ++i) {
        w.rowStart[i] = PackedRowBase(n, i);
        w.label[i] = i;
    }
    return true;
}

MergeRecord *ClusterWith(double *matrix, int n, int32_t linkage, int threads, bool spanningTree, bool closestPair)
{
    if (n <= 1 || !matrix) return nullptr;
    auto *merges = static_cast<MergeRecord *>(qmsc_HeapMalloc((size_t)n * sizeof(MergeRecord)));
    Work w{};
    if (!merges || !AllocateWork(w, matrix, n)) {
        ReleaseWork(w);
        qmsc_HeapFree(merges);
        return nullptr;
    }
    std::memset(&merges[n - 1], 0, sizeof(MergeRecord));
    if (spanningTree && linkage == LINKAGE_SINGLE && SingleLinkageFromSpanningTree(matrix, n, merges, threads)) {
        ReleaseWork(w);
        return merges;
    }
    int members = ResolveWorkerCount(threads);
    if (members > kMaxMembers) members = kMaxMembers;
    if (n < kParallelRows) members = 1;
    w.team = members > 1 ? WorkerTeamStart(members) : nullptr;
    w.ranges = WorkerTeamSize(w.team) * kRangesPerMember;
    w.aloneUntil = n;
    switch (linkage) {  // the rule is chosen once, outside every loop
    case LINKAGE_SINGLE: Run<Single>(w, merges); break;
    case LINKAGE_COMPLETE: Run<Complete>(w, merges); break;
    case LINKAGE_SIMPLE_AVERAGE: Run<SimpleAverage>(w, merges); break;
    case LINKAGE_GROUP_AVERAGE: Run<GroupAverage>(w, merges); break;
    case LINKAGE_CENTROID: closestPair ? Run<LookingBack<Centroid>>(w, merges) : Run<Centroid>(w, merges); break;
    case LINKAGE_MEDIAN: closestPair ? Run<LookingBack<Median>>(w, merges) : Run<Median>(w, merges); break;
    case LINKAGE_WARD: Run<Ward>(w, merges); break;
    default: Run<Unchanged>(w, merges); break;
    }
    WorkerTeamStop(w.team);
    ReleaseWork(w);
    return merges;
}

}  // namespace

MergeRecord *ClusterMatrix(double *matrix, int n, int32_t linkage, int threads)
{
    return ClusterWith(matrix, n, linkage, threads, true, false);
}

MergeRecord *ClusterMatrixByProcedure(double *matrix, int n, int32_t linkage, int threads)
{
    return ClusterWith(matrix, n, linkage, threads, false, false);
}

MergeRecord *ClusterMatrixClosestPair(double *matrix, int n, int32_t linkage, int threads)
{
    return ClusterWith(matrix, n, linkage, threads, true, true);
}

MergeRecord *ClusterMatrixKeeping(const double *matrix, int n, int32_t linkage, int threads, QErrReport **slot)
{
    if (n <= 1 || !matrix) return nullptr;
    if (linkage == LINKAGE_SINGLE) {
        auto *merges = static_cast<MergeRecord *>(qmsc_HeapMalloc((size_t)n * sizeof(MergeRecord)));
        if (!merges) return nullptr;
        std::memset(&merges[n - 1], 0, sizeof(MergeRecord));
        if (SingleLinkageFromSpanningTree(matrix, n, merges, threads)) return merges;
        qmsc_HeapFree(merges);
    }
    double *copy = AllocateDistanceMatrix(n, slot);
    if (!copy) return nullptr;
    std::memcpy(copy, matrix, (size_t)n * (n - 1) / 2 * sizeof(double));
    MergeRecord *merges = ClusterWith(copy, n, linkage, threads, false, false);
    qmsc_HeapFree(copy);
    return merges;
}
