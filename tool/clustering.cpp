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
#include <cfloat>
#include <cmath>
#include <cstring>

#include "tool/cluster.h"

namespace {

#define ALWAYS_INLINE inline __attribute__((always_inline))

constexpr double kMax = DBL_MAX;
constexpr double kInf = HUGE_VAL;

typedef double v4d __attribute__((vector_size(32)));

constexpr int kPrefetchRows = 24;

// Linkage rules: a = d(k, lo), b = d(k, hi), d = d(lo, hi), sizes before the merge.
struct Single {
    ALWAYS_INLINE static double Apply(double a, double b, double, double, double, double) { return b <= a ? b : a; }
};
struct Complete {
    ALWAYS_INLINE static double Apply(double a, double b, double, double, double, double) { return b >= a ? b : a; }
};
struct SimpleAverage {
    ALWAYS_INLINE static double Apply(double a, double b, double, double, double, double) { return (a + b) * 0.5; }
};
struct GroupAverage {
    ALWAYS_INLINE static double Apply(double a, double b, double, double nlo, double nhi, double)
    {
        return (nlo * a + nhi * b) / (nlo + nhi);
    }
};
struct Centroid {
    ALWAYS_INLINE static double Apply(double a, double b, double d, double nlo, double nhi, double)
    {
        return (nlo * a + nhi * b - nlo * nhi * d / (nlo + nhi)) / (nlo + nhi);
    }
};
struct Median {
    ALWAYS_INLINE static double Apply(double a, double b, double d, double, double, double)
    {
        return (a + b) * 0.5 - d * 0.25;
    }
};
struct Ward {
    ALWAYS_INLINE static double Apply(double a, double b, double d, double nlo, double nhi, double nk)
    {
        return ((nlo + nk) * a + (nhi + nk) * b - nk * d) / (nlo + nhi + nk);
    }
};
struct Unchanged {  // a code outside 0..6
    ALWAYS_INLINE static double Apply(double a, double, double, double, double, double) { return a; }
};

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
    int32_t firstActive;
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
}

void InitialScan(Work &w)
{
    const int n = w.n;
    for (int r = 0; r < n; ++r) {
        w.clusterSize[r] = 1.0;
        w.nextActive[r] = r + 1;
        w.previousActive[r] = r - 1;
    }
    w.firstActive = 0;
    size_t count = (size_t)n * (n - 1) / 2;
    for (size_t e = 0; e < count; ++e)
        if (std::isnan(w.matrix[e])) w.matrix[e] = kInf;
    for (int r = 0; r + 1 < n; ++r) ScanRow(w, r);
    w.nearestDistance[n - 1] = kInf;  // the last row has no column after it
    w.nearestIndex[n - 1] = -1;
}

// Steps of one merge of lo and hi at distance d: update row lo with the rule,
// blank the retired column, then repair rows that pointed at lo or hi.
template <class Rule>
ALWAYS_INLINE void MergeRows(Work &w, int lo, int hi)
{
    const int n = w.n;
    const double d = Entry(w, lo, hi);
    const double nlo = w.clusterSize[lo], nhi = w.clusterSize[hi];
    Retire(w, hi);
    Minimum best{kMax, -1};
    // Rows k below hi are read at columns lo and hi, one cache line each and
    // a row apart: fetch them some rows ahead, or the loop waits on memory.
    int ahead = w.firstActive;
    for (int step = 0; step < kPrefetchRows && ahead < n; ++step) ahead = w.nextActive[ahead];
    for (int k = w.firstActive; k < n; k = w.nextActive[k]) {
        if (ahead < hi) {
            if (ahead < lo) __builtin_prefetch(&w.matrix[w.rowStart[ahead] + lo], 1);
            __builtin_prefetch(&w.matrix[w.rowStart[ahead] + hi], 1);
            ahead = w.nextActive[ahead];
        }
        if (k == lo) continue;
        double &a = Entry(w, lo, k);
        double &b = Entry(w, hi, k);
        double value = Rule::Apply(a, b, d, nlo, nhi, w.clusterSize[k]);
        a = std::isnan(value) ? kInf : value;
        if (k < hi) b = kInf;
        if constexpr (requires { Rule::looksBack; })
            if (k < lo && a < w.nearestDistance[k]) {
                w.nearestDistance[k] = a;
                w.nearestIndex[k] = lo;
            }
        if (k > lo && a < best.value) best = {a, k};
    }
    Entry(w, lo, hi) = kInf;
    w.clusterSize[lo] = nlo + nhi;
    w.nearestDistance[lo] = best.value;
    w.nearestIndex[lo] = best.index >= 0 ? best.index : (w.nextActive[lo] < n ? w.nextActive[lo] : -1);
    for (int r = w.firstActive; r < n - 1; r = w.nextActive[r]) {
        bool stale = w.nearestIndex[r] == lo || w.nearestIndex[r] == hi;
        // With exact entries, a row whose nearest is still lo at the distance
        // it holds has no nearer column: every other column is unchanged.
        if constexpr (requires { Rule::looksBack; })
            stale = w.nearestIndex[r] == hi || (w.nearestIndex[r] == lo && w.nearestDistance[r] != Entry(w, r, lo));
        if (stale) ScanRow(w, r);
    }
}

template <class Rule>
ALWAYS_INLINE void Cluster(Work &w, MergeRecord *merges)
{
    InitialScan(w);
    bool chained = false;
    for (int m = 0; m + 1 < w.n; ++m) {
        int lo, hi;
        double best;
        Minimum pair = chained ? Minimum{kMax, -1} : ScanMinimum(w.nearestDistance, w.n - 1);
        if (pair.index >= 0) {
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
        merges[m] = {lo, hi, best};
        if (chained)
            Retire(w, hi);
        else
            MergeRows<Rule>(w, lo, hi);
    }
}

// The same procedure for the baseline instruction set and for AVX2, picked
// at run time; lanes only compare, so both give the same merges.
template <class Rule>
void ClusterBaseline(Work &w, MergeRecord *merges)
{
    Cluster<Rule>(w, merges);
}

template <class Rule>
__attribute__((target("avx2"))) void ClusterAvx2(Work &w, MergeRecord *merges)
{
    Cluster<Rule>(w, merges);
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
    if (!w.nearestIndex || !w.nearestDistance || !w.clusterSize || !w.rowStart || !w.nextActive ||
        !w.previousActive)
        return false;
    // i*n - i*(i+1)/2 + (j-i-1) = rowStart[i] + j, in size_t arithmetic.
    for (int i = 0; i < n; ++i) w.rowStart[i] = (size_t)i * n - (size_t)i * (i + 1) / 2 - (size_t)i - 1;
    return true;
}

// The storage of one clustering and its merge list; false (nothing left
// allocated) when the heap is exhausted.
bool Prepare(Work &w, MergeRecord *&merges, double *matrix, int n)
{
    merges = static_cast<MergeRecord *>(qmsc_HeapMalloc((size_t)n * sizeof(MergeRecord)));
    w = Work{};
    if (!merges || !AllocateWork(w, matrix, n)) {
        ReleaseWork(w);
        qmsc_HeapFree(merges);
        merges = nullptr;
        return false;
    }
    std::memset(&merges[n - 1], 0, sizeof(MergeRecord));
    return true;
}

}  // namespace

MergeRecord *ClusterMatrix(double *matrix, int n, uint32_t linkage)
{
    if (n <= 1 || !matrix) return nullptr;
    Work w;
    MergeRecord *merges;
    if (!Prepare(w, merges, matrix, n)) return nullptr;
    switch (linkage) {  // the rule is chosen once, outside every loop
    case 0: Run<Single>(w, merges); break;
    case 1: Run<Complete>(w, merges); break;
    case 2: Run<SimpleAverage>(w, merges); break;
    case 3: Run<GroupAverage>(w, merges); break;
    case 4: Run<Centroid>(w, merges); break;
    case 5: Run<Median>(w, merges); break;
    case 6: Run<Ward>(w, merges); break;
    default: Run<Unchanged>(w, merges); break;
    }
    ReleaseWork(w);
    return merges;
}

MergeRecord *ClusterMatrixClosestPair(double *matrix, int n, uint32_t linkage)
{
    if (linkage != 4 && linkage != 5) return ClusterMatrix(matrix, n, linkage);
    if (n <= 1 || !matrix) return nullptr;
    Work w;
    MergeRecord *merges;
    if (!Prepare(w, merges, matrix, n)) return nullptr;
    if (linkage == 4)
        Run<LookingBack<Centroid>>(w, merges);
    else
        Run<LookingBack<Median>>(w, merges);
    ReleaseWork(w);
    return merges;
}
