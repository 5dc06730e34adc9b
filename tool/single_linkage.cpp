// Single linkage from the pointer representation of R. Sibson, "SLINK: an
// optimally efficient algorithm for the single-link cluster method",
// Computer Journal 16, 1973, which is a minimum spanning tree: point i joins
// point pi[i] at height lambda[i]. The points are inserted from the last to
// the first, so inserting point p needs d(p, q) for q > p: row p of the
// packed matrix, read front to back.
//
// Why the tree gives the procedure's merges: with single linkage the
// procedure always merges two clusters at the smallest distance between any
// two (its nearest-row list is exact, since no update can lower a distance),
// and a cluster lives on in its lowest row. When the finite heights are all
// different, each of them joins exactly two clusters, so the merge list is
// the heights in ascending order, each joining the clusters of its two
// points, named by their lowest rows. What is left at no finite distance the
// procedure chains in ascending row order at +inf.
#include "tool/single_linkage.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>
#include <numeric>
#include <vector>

namespace {

constexpr double kInf = HUGE_VAL;

// The procedure never merges at a distance that is not below the largest
// finite double, nor at NaN.
inline double Usable(double d) { return d < DBL_MAX ? d : kInf; }

// Sibson's step 3 is written without branches: both of its cases lower
// m[pi[q]] to the larger of lambda[q] and m[q], and the first case (lambda[q]
// >= m[q]) then moves q's join down to m[q], at the new point.
void PointerRepresentation(const double *matrix, int n, std::vector<int> &pi, std::vector<double> &lambda)
{
    std::vector<double> m(n);
    int *const pointer = pi.data();
    double *const height = lambda.data(), *const work = m.data();
    for (int p = n - 1; p >= 0; --p) {
        pointer[p] = p;
        height[p] = kInf;
        // Indexed from the matrix itself: row 0's base is one before the
        // matrix, an address that may not be formed.
        const size_t base = (size_t)p * n - (size_t)p * (p + 1) / 2 - (size_t)p - 1;
        for (int q = p + 1; q < n; ++q) work[q] = Usable(matrix[base + q]);
        for (int q = n - 1; q > p; --q) {  // in the order of insertion
            const int r = pointer[q];
            const double l = height[q], d = work[q];
            const bool joins = l >= d;
            const double larger = joins ? l : d;
            work[r] = larger < work[r] ? larger : work[r];
            height[q] = joins ? d : l;
            pointer[q] = joins ? p : r;
        }
        for (int q = n - 1; q > p; --q) pointer[q] = height[q] >= height[pointer[q]] ? p : pointer[q];
    }
}

int Root(std::vector<int> &parent, int i)
{
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
}

bool FromTree(const double *matrix, int n, MergeRecord *merges, bool distinctHeights)
{
    if (n < 2 || !matrix) return false;
    std::vector<int> pi(n);
    std::vector<double> lambda(n);
    PointerRepresentation(matrix, n, pi, lambda);
    std::vector<int> edges;  // points whose join height is finite
    for (int i = 0; i < n; ++i)
        if (lambda[i] != kInf) edges.push_back(i);
    std::sort(edges.begin(), edges.end(), [&](int a, int b) { return lambda[a] < lambda[b]; });
    for (size_t e = 0; distinctHeights && e < edges.size(); ++e)
        if (lambda[edges[e]] == 0.0 || (e > 0 && lambda[edges[e]] == lambda[edges[e - 1]])) return false;
    // Union by lowest row: the root of a cluster is its lowest point.
    std::vector<int> parent(n);
    std::iota(parent.begin(), parent.end(), 0);
    int m = 0;
    for (int i : edges) {
        int a = Root(parent, i), b = Root(parent, pi[i]);
        int lo = a < b ? a : b, hi = a < b ? b : a;
        parent[hi] = lo;
        merges[m++] = {lo, hi, lambda[i]};
    }
    int first = -1;
    for (int i = 0; i < n; ++i) {
        if (Root(parent, i) != i) continue;
        if (first < 0) first = i;
        else merges[m++] = {first, i, kInf};
    }
    return true;
}

}  // namespace

bool SingleLinkageFromSpanningTree(const double *matrix, int n, MergeRecord *merges)
{
    try {
        return FromTree(matrix, n, merges, true);
    } catch (const std::bad_alloc &) {  // no room for the tree: the procedure needs none
        return false;
    }
}

bool SingleLinkageSpanningTree(const double *matrix, int n, MergeRecord *merges)
{
    try {
        return FromTree(matrix, n, merges, false);
    } catch (const std::bad_alloc &) {
        return false;
    }
}
