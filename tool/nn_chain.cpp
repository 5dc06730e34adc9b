// The nearest-neighbour chain on either layout of the working matrix
// (working_matrix.h).
#include "tool/nn_chain.h"

#include <type_traits>

#include "tool/choices.h"
#include "tool/linkage_rules.h"
#include "tool/working_matrix.h"

namespace {

using namespace working_matrix;
using namespace linkage_rule;

// Inlining is required, not just wished for: the body of RunChain must be compiled inside RunAvx2
// to be built with that function's instruction set.
#define ALWAYS_INLINE inline __attribute__((always_inline))

// A stack of rows in which each one was found as the nearest of the one below it. inChain[r] is 1
// exactly while r is on the stack, so membership is tested without a search.
struct Chain {
    int32_t *rows;
    uint8_t *inChain;  // by row
    int length;
};

// Each pass either pushes the nearest row of the top one or merges the top two, until one cluster
// is left. Rows are active matrix rows, not item numbers; Label translates them for the records.
template <class Rule, class Matrix>
ALWAYS_INLINE void RunChain(Matrix &w, double *size, Chain &chain, MergeRecord *merges)
{
    ActiveRows &act = w.act;
    int made = 0;
    while (act.count > 1) {
        // True at the start and again whenever a merge has used up the whole chain; any active row
        // may begin a new one.
        if (chain.length == 0) {
            chain.rows[chain.length++] = act.row[0];
            chain.inChain[act.row[0]] = 1;
        }
        const int a = chain.rows[chain.length - 1], p = chain.length > 1 ? chain.rows[chain.length - 2] : -1;
        Minimum near = w.Nearest(a);
        int b = near.index;
        // A tie with the previous cluster ends the chain: without this rule
        // equal distances could send it round in a circle.
        if (p >= 0 && (b < 0 || w.Entry(a, p) <= near.value)) b = p;
        if (b < 0) b = act.row[0] == a ? act.row[1] : act.row[0];  // all at +inf, nothing before
        // With one row in the chain p is -1 and b is a row outside it, so this branch is taken.
        // Below it the chain therefore has at least two rows and p is valid.
        if (b != p && !chain.inChain[b]) {
            chain.rows[chain.length++] = b;
            chain.inChain[b] = 1;
            continue;
        }
        // A nearest row deeper in the chain cannot happen under a reducible
        // rule; should rounding ever bring it about, merge the last two.
        b = p;
        // Only the merged pair leaves. The rest stays usable because a reducible rule brings no
        // cluster nearer: from 4, 7, 2, 9 with 2 and 9 merged, 4, 7 remain and the next pass
        // searches from 7 again.
        chain.length -= 2;
        chain.inChain[a] = chain.inChain[b] = 0;
        // The merged cluster lives on in the lower row, whose size grows below; the higher row is
        // retired.
        const int lo = a < b ? a : b, hi = a < b ? b : a;
        // Labels and distance are read before Merge and the compaction change the matrix.
        merges[made++] = {w.Label(lo), w.Label(hi), w.Entry(lo, hi)};
        // The callback is empty because the chain caches no nearest distances; it asks Nearest
        // afresh in each pass.
        w.template Merge<Rule>(size, lo, hi, [](int, double) {});
        // Must follow Merge, since the update formulas take the sizes from before the merge.
        size[lo] += size[hi];
        // Compaction moves rows, so everything indexed by row or holding row numbers goes along:
        // the sizes, the flags and the chain itself.
        if constexpr (std::is_same_v<Matrix, Square>) w.CompactWhenHalved(size, chain.inChain, chain.rows, chain.length);
    }
}

template <class Rule, class Matrix>
void RunBaseline(Matrix &w, double *size, Chain &chain, MergeRecord *merges)
{
    RunChain<Rule>(w, size, chain, merges);
}

template <class Rule, class Matrix>
__attribute__((target("avx2,prfchw"))) void RunAvx2(Matrix &w, double *size, Chain &chain, MergeRecord *merges)
{
    RunChain<Rule>(w, size, chain, merges);
}

template <class Rule, class Matrix>
void Run(Matrix &w, double *size, Chain &chain, MergeRecord *merges)
{
    // Tested at run time, once per clustering, so one binary also runs on processors without AVX2.
    if (__builtin_cpu_supports("avx2"))
        RunAvx2<Rule>(w, size, chain, merges);
    else
        RunBaseline<Rule>(w, size, chain, merges);
}

template <class Matrix>
void RunRule(int32_t linkage, Matrix &w, double *size, Chain &chain, MergeRecord *merges)
{
    switch (linkage) {  // the rule is chosen once, outside every loop
    case LINKAGE_SINGLE: Run<Single>(w, size, chain, merges); break;
    case LINKAGE_COMPLETE: Run<Complete>(w, size, chain, merges); break;
    case LINKAGE_SIMPLE_AVERAGE: Run<SimpleAverage>(w, size, chain, merges); break;
    case LINKAGE_GROUP_AVERAGE: Run<GroupAverage>(w, size, chain, merges); break;
    case LINKAGE_WARD: Run<Ward>(w, size, chain, merges); break;
    // Centroid and median never get here, as Reducible turns them away at both entry points; this
    // is for codes outside the known linkages.
    default: Run<Unchanged>(w, size, chain, merges); break;
    }
}

// The storage of one clustering besides the matrix, from the host heap.
struct ChainStorage {
    MergeRecord *merges;
    int32_t *rows;
    size_t *bases;
    double *size;
    int32_t *chainRows;
    uint8_t *inChain;
    double *mask;
    int32_t *leaf;
};

// All eight requests are made before the test, and a failure frees nothing here: the caller must
// hand s to Release with done false.
bool Allocate(ChainStorage &s, int n)
{
    s.merges = static_cast<MergeRecord *>(qmsc_HeapMalloc((size_t)n * sizeof(MergeRecord)));
    s.rows = static_cast<int32_t *>(qmsc_HeapMalloc((size_t)n * sizeof(int32_t)));
    s.bases = static_cast<size_t *>(qmsc_HeapMalloc((size_t)n * sizeof(size_t)));
    s.size = static_cast<double *>(qmsc_HeapMalloc((size_t)n * sizeof(double)));
    s.chainRows = static_cast<int32_t *>(qmsc_HeapMalloc((size_t)n * sizeof(int32_t)));
    s.inChain = static_cast<uint8_t *>(qmsc_HeapMalloc((size_t)n));
    s.mask = static_cast<double *>(qmsc_HeapMalloc((size_t)n * sizeof(double)));
    s.leaf = static_cast<int32_t *>(qmsc_HeapMalloc((size_t)n * sizeof(int32_t)));
    if (!s.merges || !s.rows || !s.bases || !s.size || !s.chainRows || !s.inChain || !s.mask || !s.leaf)
        return false;
    for (int i = 0; i < n; ++i) {
        s.leaf[i] = i;
        s.size[i] = 1.0;
        s.inChain[i] = 0;
        s.mask[i] = -kInf;
    }
    // n items make n-1 merges, so the last record is never written by the chain and is cleared
    // here.
    std::memset(&s.merges[n - 1], 0, sizeof(MergeRecord));
    return true;
}

// The merges, or NULL after a failed allocation; everything else freed.
MergeRecord *Release(ChainStorage &s, bool done)
{
    // After success the records pass to the caller; only the working arrays are freed.
    if (!done) {
        qmsc_HeapFree(s.merges);
        s.merges = nullptr;
    }
    qmsc_HeapFree(s.rows);
    qmsc_HeapFree(s.bases);
    qmsc_HeapFree(s.size);
    qmsc_HeapFree(s.chainRows);
    qmsc_HeapFree(s.inChain);
    qmsc_HeapFree(s.mask);
    qmsc_HeapFree(s.leaf);
    return s.merges;
}

template <class Matrix>
MergeRecord *ClusterByChain(Matrix w, int n, int32_t linkage, ChainStorage &s)
{
    // The row list borrows its arrays from s, so s may be released only after RunRule has
    // returned.
    w.act = {s.rows, s.bases, 0};
    StartRows(w, n, w.act);
    Chain chain{s.chainRows, s.inChain, 0};
    RunRule(linkage, w, s.size, chain, s.merges);
    return Release(s, true);
}

bool Reducible(int32_t linkage) { return linkage != LINKAGE_CENTROID && linkage != LINKAGE_MEDIAN; }

}  // namespace

MergeRecord *ClusterMatrixByChain(double *matrix, int n, int32_t linkage)
{
    // This comes before Allocate, which writes to record n-1 and so needs n to be at least 1.
    if (n <= 1 || !matrix || !Reducible(linkage)) return nullptr;
    ChainStorage s{};
    if (!Allocate(s, n)) return Release(s, false);
    return ClusterByChain(Packed{n, matrix, {}, s.mask}, n, linkage, s);
}

MergeRecord *ClusterSquareByChain(double *square, int n, int32_t linkage)
{
    if (n <= 1 || !square || !Reducible(linkage)) return nullptr;
    ChainStorage s{};
    if (!Allocate(s, n)) return Release(s, false);
    // Only the square layout is given leaf, which starts as the identity, because it is the one
    // whose rows are compacted.
    return ClusterByChain(Square{n, square, s.mask, {}, s.leaf}, n, linkage, s);
}
