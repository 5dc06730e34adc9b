// Single linkage as a minimum spanning tree: Prim's algorithm on the complete
// graph of the packed matrix (R. C. Prim, "Shortest connection networks and
// some generalizations", Bell System Technical Journal 36, 1957; for
// clustering, J. C. Gower and G. J. S. Ross, "Minimum spanning trees and
// single linkage cluster analysis", Applied Statistics 18, 1969). It reads
// the matrix once per tree node and never writes it, so no working copy is
// needed, and its inner loop is a plain minimum over an array.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "tool/cluster.h"

namespace {

constexpr int kPrefetch = 16;

inline size_t RowStart(int n, int i) { return (size_t)i * n - (size_t)i * (i + 1) / 2 - i - 1; }

// NaN counts as larger than every number, as in the stored-matrix procedure.
inline double Weight(double d) { return std::isnan(d) ? HUGE_VAL : d; }

// Edges (any two leaves of the clusters they join) become merge records
// like the stored-matrix procedure's: each cluster named by its lowest leaf,
// the row it lives in.
void NameByLowestLeaf(MergeRecord *merges, int n)
{
    std::vector<int> parent(n);
    for (int i = 0; i < n; ++i) parent[i] = i;
    auto find = [&](int r) {
        while (parent[r] != r) r = parent[r] = parent[parent[r]];
        return r;
    };
    for (int m = 0; m + 1 < n; ++m) {
        int a = find(merges[m].lo), b = find(merges[m].hi);  // roots are lowest leaves
        merges[m].lo = std::min(a, b);
        merges[m].hi = std::max(a, b);
        parent[merges[m].hi] = merges[m].lo;
    }
}

}  // namespace

MergeRecord *ClusterSpanningTree(const double *matrix, int n)
{
    if (n <= 1 || !matrix) return nullptr;
    auto *merges = static_cast<MergeRecord *>(qmsc_HeapMalloc((size_t)n * sizeof(MergeRecord)));
    if (!merges) return nullptr;
    try {
        // outside[0..left) are the nodes not yet in the tree, in ascending
        // order so that the matrix is read row by row; nearest[j] is the
        // distance of outside node j to the tree.
        std::vector<int> outside(n - 1);
        std::vector<double> nearest(n, HUGE_VAL);
        std::vector<size_t> rowStart(n);
        for (int j = 1; j < n; ++j) outside[j - 1] = j;
        for (int i = 0; i < n; ++i) rowStart[i] = RowStart(n, i);
        int added = 0, left = n - 1;
        for (int step = 0; step + 1 < n; ++step) {
            int best = 0;
            double bestValue = HUGE_VAL;
            auto visit = [&](int e, double d) {
                double &v = nearest[outside[e]];
                v = d < v ? d : v;
                if (v < bestValue) {  // strict: ties go to the lowest node
                    best = e;
                    bestValue = v;
                }
            };
            int e = 0;
            for (; e < left && outside[e] < added; ++e) {
                // Column reads, a row apart: ask for them some nodes ahead.
                if (e + kPrefetch < left && outside[e + kPrefetch] < added)
                    __builtin_prefetch(&matrix[rowStart[outside[e + kPrefetch]] + added]);
                visit(e, Weight(matrix[rowStart[outside[e]] + added]));
            }
            const double *row = matrix + rowStart[added];  // (added, j) at row[j] for j > added
            for (; e < left; ++e) visit(e, Weight(row[outside[e]]));
            // The edge goes to the node added last, not to the tree node
            // nearest to the new one; in ascending order it still joins the
            // right clusters: every step between the two added an edge no
            // longer than this one (Prim picks the minimum), so by then they
            // are connected.
            merges[step] = {added, outside[best], bestValue};
            added = outside[best];
            std::copy(outside.begin() + best + 1, outside.begin() + left, outside.begin() + best);
            --left;
        }
        // In ascending distance, ties in the order the tree grew.
        std::stable_sort(merges, merges + n - 1,
                         [](const MergeRecord &x, const MergeRecord &y) { return x.distance < y.distance; });
        NameByLowestLeaf(merges, n);
    } catch (const std::bad_alloc &) {
        qmsc_HeapFree(merges);
        return nullptr;
    }
    merges[n - 1] = MergeRecord{0, 0, 0.0};
    return merges;
}
