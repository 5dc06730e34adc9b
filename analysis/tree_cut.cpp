// Memberships at a cut and the cophenetic correlation, read straight from the
// merge list: a merge keeps the lower row, so every cluster is named by its
// lowest signature index and a merge is a union of the clusters on rows lo
// and hi.
#include "analysis/tree_cut.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "analysis/field_quoting.h"

namespace {

// Representative row of r's cluster, with path halving.
int FindRoot(std::vector<int> &parent, int r)
{
    while (parent[r] != r) {
        parent[r] = parent[parent[r]];
        r = parent[r];
    }
    return r;
}

bool MergeIsValid(const MergeRecord &m, int n)
{
    return m.lo >= 0 && m.hi >= 0 && m.lo < n && m.hi < n && m.lo != m.hi;
}

// Numbers the clusters 1, 2, ... in the order their first (lowest) leaf is met.
std::vector<int> NumberByFirstLeaf(std::vector<int> &parent)
{
    const int n = static_cast<int>(parent.size());
    std::vector<int> numberOfRoot(n, 0), membership(n);
    int next = 0;
    for (int leaf = 0; leaf < n; ++leaf) {
        int root = FindRoot(parent, leaf);
        if (!numberOfRoot[root]) numberOfRoot[root] = ++next;
        membership[leaf] = numberOfRoot[root];
    }
    return membership;
}

// Memberships after the first `count` merges; empty when a merge names a
// row outside 0..n-1.
std::vector<int> ApplyFirstMerges(const MergeRecord *merges, int n, int count)
{
    std::vector<int> parent(n);
    std::iota(parent.begin(), parent.end(), 0);
    for (int m = 0; m < count; ++m) {
        if (!MergeIsValid(merges[m], n)) return {};
        int a = FindRoot(parent, merges[m].lo), b = FindRoot(parent, merges[m].hi);
        if (a != b) parent[std::max(a, b)] = std::min(a, b);
    }
    return NumberByFirstLeaf(parent);
}

}  // namespace

std::vector<int> CutByCount(const MergeRecord *merges, int n, int k)
{
    if (n < 1 || k < 1 || k > n) return {};
    return ApplyFirstMerges(merges, n, n - k);
}

// A prefix of the merge list is always a set of whole subtrees. Under
// centroid and median a later merge can lie below an earlier one
// (an inversion); taking every merge <= height would then join a cluster
// that the drawn tree has not formed yet, so the cut stops at the first merge
// above the height instead, exactly like a cut by count.
std::vector<int> CutByHeight(const MergeRecord *merges, int n, double height)
{
    if (n < 1 || std::isnan(height)) return {};
    int count = 0;
    while (count < n - 1 && merges[count].distance <= height) ++count;
    return ApplyFirstMerges(merges, n, count);
}

std::string MembershipsCsv(const std::vector<int> &cluster, const std::vector<std::string> &names)
{
    std::string csv = "index,name,cluster\n";
    for (size_t i = 0; i < cluster.size(); ++i) {
        std::string name = i < names.size() ? CsvField(names[i]) : std::string();
        csv += std::to_string(i) + "," + name + "," + std::to_string(cluster[i]) + "\n";
    }
    return csv;
}

namespace {

// The merge tree with its leaves in depth-first order, so that every node's
// leaves are one run of that order: enough to give any row of cophenetic
// distances in O(n) without holding the whole matrix of them.
struct LeafOrder {
    int n = 0;
    std::vector<int> parent;     // node -> merge node above it (n + m), -1 for the root
    std::vector<int> other;      // node -> its sibling under that parent
    std::vector<int> begin, end; // node -> its run in order
    std::vector<int> order;      // leaves, depth first
    const MergeRecord *merges = nullptr;
};

// False when a merge names a row out of range.
bool BuildLeafOrder(const MergeRecord *merges, int n, LeafOrder &t)
{
    const int nodes = 2 * n - 1;
    t.n = n;
    t.merges = merges;
    t.parent.assign(nodes, -1);
    t.other.assign(nodes, -1);
    t.begin.assign(nodes, 0);
    t.end.assign(nodes, 0);
    std::vector<int> left(n - 1), right(n - 1), slot(n);
    for (int r = 0; r < n; ++r) slot[r] = r;
    for (int m = 0; m < n - 1; ++m) {
        if (!MergeIsValid(merges[m], n)) return false;
        left[m] = slot[merges[m].lo];
        right[m] = slot[merges[m].hi];
        t.parent[left[m]] = t.parent[right[m]] = n + m;
        t.other[left[m]] = right[m];
        t.other[right[m]] = left[m];
        slot[merges[m].lo] = n + m;
    }
    std::vector<std::pair<int, bool>> stack{{nodes - 1, false}};  // (node, children done)
    while (!stack.empty()) {
        auto [node, done] = stack.back();
        stack.pop_back();
        if (node < n) {
            t.begin[node] = (int)t.order.size();
            t.order.push_back(node);
            t.end[node] = (int)t.order.size();
        } else if (!done) {
            t.begin[node] = (int)t.order.size();
            stack.push_back({node, true});
            stack.push_back({right[node - n], false});
            stack.push_back({left[node - n], false});
        } else {
            t.end[node] = (int)t.order.size();
        }
    }
    return true;
}

// row[j] for j > i: the merge distance at which i and j first join.
void CopheneticRow(const LeafOrder &t, int i, std::vector<double> &row)
{
    for (int node = i; t.parent[node] >= 0; node = t.parent[node]) {
        const double h = t.merges[t.parent[node] - t.n].distance;
        const int sibling = t.other[node];
        for (int k = t.begin[sibling]; k < t.end[sibling]; ++k)
            if (t.order[k] > i) row[t.order[k]] = h;
    }
}

// Two-pass Pearson correlation over the pairs in packed order, the
// cophenetic side made row by row; NaN when either side has no variance.
double Pearson(const double *x, const LeafOrder &t)
{
    const int n = t.n;
    const size_t pairs = static_cast<size_t>(n) * (n - 1) / 2;
    std::vector<double> row(n);
    double sumX = 0.0, sumY = 0.0;
    for (size_t p = 0; p < pairs; ++p) sumX += x[p];
    for (int i = 0; i + 1 < n; ++i) {
        CopheneticRow(t, i, row);
        for (int j = i + 1; j < n; ++j) sumY += row[j];
    }
    const double mx = sumX / static_cast<double>(pairs), my = sumY / static_cast<double>(pairs);
    double sxy = 0.0, sxx = 0.0, syy = 0.0;
    size_t p = 0;
    for (int i = 0; i + 1 < n; ++i) {
        CopheneticRow(t, i, row);
        for (int j = i + 1; j < n; ++j, ++p) {
            sxy += (x[p] - mx) * (row[j] - my);
            sxx += (x[p] - mx) * (x[p] - mx);
            syy += (row[j] - my) * (row[j] - my);
        }
    }
    if (!(sxx > 0.0) || !(syy > 0.0)) return std::numeric_limits<double>::quiet_NaN();
    return sxy / (std::sqrt(sxx) * std::sqrt(syy));
}

}  // namespace

double CopheneticCorrelation(const double *distances, const MergeRecord *merges, int n)
{
    if (n < 2) return std::numeric_limits<double>::quiet_NaN();
    LeafOrder tree;
    if (!BuildLeafOrder(merges, n, tree)) return std::numeric_limits<double>::quiet_NaN();
    return Pearson(distances, tree);
}
