// The nearest-neighbour chain on the packed matrix. The nearest cluster of
// row a is read from column a of the rows before it (one entry a row apart,
// from the compact array of rows in play) and from row a's own entries after
// its diagonal (contiguous, retired columns holding +inf).
#include "tool/nn_chain.h"

#include "tool/active_rows.h"
#include "tool/linkage_rules.h"
#include "tool/choices.h"

namespace {

using namespace active_rows;
using namespace linkage_rule;

#define ALWAYS_INLINE inline __attribute__((always_inline))

// The first nearest row of a among all rows in play, or index -1 when every
// entry is +inf.
ALWAYS_INLINE Minimum Nearest(const ActiveRows &act, int a)
{
    const double *m = act.matrix;
    double best = kInf;
    int bestAt = -1;
    const int before = Position(act, a);
    for (int t = 0; t < before; ++t) {
        if (t + kAhead < before) __builtin_prefetch(&m[act.base[t + kAhead] + (size_t)a]);
        const double v = m[act.base[t] + (size_t)a];
        const bool lower = v < best;
        best = lower ? v : best;
        bestAt = lower ? t : bestAt;
    }
    Minimum after = RowMinimum(act, a);
    if (after.value < best) return after;
    return {best, bestAt >= 0 ? act.row[bestAt] : -1};
}

struct Chain {
    int32_t *rows;
    uint8_t *inChain;  // by row
    int length;
};

template <class Rule>
ALWAYS_INLINE void RunChain(ActiveRows &act, double *size, Chain &chain, MergeRecord *merges)
{
    int made = 0;
    while (act.count > 1) {
        if (chain.length == 0) {
            chain.rows[chain.length++] = act.row[0];
            chain.inChain[act.row[0]] = 1;
        }
        const int a = chain.rows[chain.length - 1], p = chain.length > 1 ? chain.rows[chain.length - 2] : -1;
        Minimum near = Nearest(act, a);
        int b = near.index;
        // A tie with the previous cluster ends the chain: without this rule
        // equal distances could send it round in a circle.
        if (p >= 0 && (b < 0 || Entry(act, a, p) <= near.value)) b = p;
        if (b < 0) b = act.row[0] == a ? act.row[1] : act.row[0];  // all at +inf, nothing before
        if (b != p && !chain.inChain[b]) {
            chain.rows[chain.length++] = b;
            chain.inChain[b] = 1;
            continue;
        }
        // A nearest row deeper in the chain cannot happen under a reducible
        // rule; should rounding ever bring it about, merge the last two.
        b = p;
        chain.length -= 2;
        chain.inChain[a] = chain.inChain[b] = 0;
        const int lo = a < b ? a : b, hi = a < b ? b : a;
        merges[made++] = {lo, hi, Entry(act, lo, hi)};
        UpdateMerged<Rule>(act, size, lo, hi, [](int, double) {});
        size[lo] += size[hi];
        Retire(act, hi);
    }
}

template <class Rule>
void RunBaseline(ActiveRows &act, double *size, Chain &chain, MergeRecord *merges)
{
    RunChain<Rule>(act, size, chain, merges);
}

template <class Rule>
__attribute__((target("avx2"))) void RunAvx2(ActiveRows &act, double *size, Chain &chain, MergeRecord *merges)
{
    RunChain<Rule>(act, size, chain, merges);
}

template <class Rule>
void Run(ActiveRows &act, double *size, Chain &chain, MergeRecord *merges)
{
    if (__builtin_cpu_supports("avx2"))
        RunAvx2<Rule>(act, size, chain, merges);
    else
        RunBaseline<Rule>(act, size, chain, merges);
}

}  // namespace

MergeRecord *ClusterMatrixByChain(double *matrix, int n, int32_t linkage)
{
    if (n <= 1 || !matrix || linkage == LINKAGE_CENTROID || linkage == LINKAGE_MEDIAN) return nullptr;
    auto *merges = static_cast<MergeRecord *>(qmsc_HeapMalloc((size_t)n * sizeof(MergeRecord)));
    auto *rows = static_cast<int32_t *>(qmsc_HeapMalloc((size_t)n * sizeof(int32_t)));
    auto *bases = static_cast<size_t *>(qmsc_HeapMalloc((size_t)n * sizeof(size_t)));
    auto *size = static_cast<double *>(qmsc_HeapMalloc((size_t)n * sizeof(double)));
    auto *chainRows = static_cast<int32_t *>(qmsc_HeapMalloc((size_t)n * sizeof(int32_t)));
    auto *inChain = static_cast<uint8_t *>(qmsc_HeapMalloc((size_t)n));
    if (merges && rows && bases && size && chainRows && inChain) {
        for (int i = 0; i < n; ++i) {
            rows[i] = i;
            bases[i] = PackedRowBase(n, i);
            size[i] = 1.0;
            inChain[i] = 0;
        }
        std::memset(&merges[n - 1], 0, sizeof(MergeRecord));
        ActiveRows act{n, matrix, rows, bases, n};
        Chain chain{chainRows, inChain, 0};
        switch (linkage) {  // the rule is chosen once, outside every loop
        case LINKAGE_SINGLE: Run<Single>(act, size, chain, merges); break;
        case LINKAGE_COMPLETE: Run<Complete>(act, size, chain, merges); break;
        case LINKAGE_SIMPLE_AVERAGE: Run<SimpleAverage>(act, size, chain, merges); break;
        case LINKAGE_GROUP_AVERAGE: Run<GroupAverage>(act, size, chain, merges); break;
        case LINKAGE_WARD: Run<Ward>(act, size, chain, merges); break;
        default: Run<Unchanged>(act, size, chain, merges); break;
        }
    } else {
        qmsc_HeapFree(merges);
        merges = nullptr;
    }
    qmsc_HeapFree(rows);
    qmsc_HeapFree(bases);
    qmsc_HeapFree(size);
    qmsc_HeapFree(chainRows);
    qmsc_HeapFree(inChain);
    return merges;
}
