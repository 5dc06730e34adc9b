// Memberships at a cut and the cophenetic correlation, read straight from the
// merge list: a merge keeps the lower row, so every cluster is named by its
// lowest signature index and a merge is a union of the clusters on rows lo
// and hi.
#include "analysis/tree_cut.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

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
        std::string name = i < names.size() ? names[i] : std::string();
        if (name.find_first_of(",\"\n") != std::string::npos) {
            std::string quoted = "\"";
            for (char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
            name = quoted + "\"";
        }
        csv += std::to_string(i) + "," + name + "," + std::to_string(cluster[i]) + "\n";
    }
    return csv;
}

namespace {

size_t PackedIndex(int i, int j, int n)  // i < j
{
    return static_cast<size_t>(i) * n - static_cast<size_t>(i) * (i + 1) / 2 + (j - i - 1);
}

// The merge distance at which each pair first joins, in packed order; empty
// when a merge names a row out of range.
std::vector<double> CopheneticDistances(const MergeRecord *merges, int n)
{
    std::vector<double> cophenetic(static_cast<size_t>(n) * (n - 1) / 2,
                                   std::numeric_limits<double>::quiet_NaN());
    std::vector<std::vector<int>> members(n);
    for (int r = 0; r < n; ++r) members[r] = {r};
    for (int m = 0; m < n - 1; ++m) {
        if (!MergeIsValid(merges[m], n)) return {};
        std::vector<int> &lo = members[merges[m].lo], &hi = members[merges[m].hi];
        for (int a : lo)
            for (int b : hi) cophenetic[PackedIndex(std::min(a, b), std::max(a, b), n)] = merges[m].distance;
        lo.insert(lo.end(), hi.begin(), hi.end());
        hi.clear();
    }
    return cophenetic;
}

double Mean(const std::vector<double> &x)
{
    double sum = 0.0;
    for (double v : x) sum += v;
    return sum / static_cast<double>(x.size());
}

// Two-pass Pearson correlation; NaN when either side has no variance.
double Pearson(const double *x, const std::vector<double> &y)
{
    std::vector<double> xs(x, x + y.size());
    const double mx = Mean(xs), my = Mean(y);
    double sxy = 0.0, sxx = 0.0, syy = 0.0;
    for (size_t p = 0; p < y.size(); ++p) {
        sxy += (xs[p] - mx) * (y[p] - my);
        sxx += (xs[p] - mx) * (xs[p] - mx);
        syy += (y[p] - my) * (y[p] - my);
    }
    if (!(sxx > 0.0) || !(syy > 0.0)) return std::numeric_limits<double>::quiet_NaN();
    return sxy / (std::sqrt(sxx) * std::sqrt(syy));
}

}  // namespace

double CopheneticCorrelation(const double *distances, const MergeRecord *merges, int n)
{
    if (n < 2) return std::numeric_limits<double>::quiet_NaN();
    std::vector<double> cophenetic = CopheneticDistances(merges, n);
    if (cophenetic.empty()) return std::numeric_limits<double>::quiet_NaN();
    return Pearson(distances, cophenetic);
}
