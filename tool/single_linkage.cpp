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
//
// On a team of threads the tree is found another way, since Sibson's steps
// follow each other: the edges below a threshold (taken from a sample so
// that about 16 per point pass) are picked out of the matrix by all cores in
// one read and joined by Kruskal's rule; the components left (points far
// from all others) are joined by Boruvka's rounds, each a read of the matrix
// by all cores. Ties are broken by the pair's index, so that the tree is
// one; any spanning tree has the same heights, and when they are all
// different, the same merges.
#include "tool/single_linkage.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <numeric>
#include <vector>

#include "tool/worker_team.h"
#include "tool/working_matrix.h"

namespace {

constexpr double kInf = HUGE_VAL;

// The procedure never merges at a distance that is not below the largest
// finite double, nor at NaN.
inline double Usable(double d) { return d < DBL_MAX ? d : kInf; }

// Sibson's step 3 is written without branches: both of its cases lower
// m[pi[q]] to the larger of lambda[q] and m[q], and the first case (lambda[q]
// >= m[q]) then moves q's join down to m[q], at the new point.
// *finite is cleared by an entry that is not.
void PointerRepresentation(const double *matrix, int n, std::vector<int> &pi, std::vector<double> &lambda,
                           bool *finite)
{
    bool allFinite = true;
    std::vector<double> m(n);
    int *const pointer = pi.data();
    double *const height = lambda.data(), *const work = m.data();
    for (int p = n - 1; p >= 0; --p) {
        pointer[p] = p;
        height[p] = kInf;
        // Indexed from the matrix itself: row 0's base is one before the
        // matrix, an address that may not be formed.
        const size_t base = (size_t)p * n - (size_t)p * (p + 1) / 2 - (size_t)p - 1;
        for (int q = p + 1; q < n; ++q) {
            allFinite &= std::isfinite(matrix[base + q]);
            work[q] = Usable(matrix[base + q]);
        }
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
    *finite &= allFinite;
}

int Root(std::vector<int> &parent, int i)
{
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
}

// An edge of the tree: points a and b join at height.
struct TreeEdge {
    double height;
    int a;
    int b;
};

std::vector<TreeEdge> TreeBySibson(const double *matrix, int n, bool *finite)
{
    std::vector<int> pi(n);
    std::vector<double> lambda(n);
    PointerRepresentation(matrix, n, pi, lambda, finite);
    std::vector<TreeEdge> tree;
    for (int i = 0; i < n; ++i)
        if (lambda[i] != kInf) tree.push_back({lambda[i], i, pi[i]});
    return tree;
}

// Prim's rule on one thread: every point outside the tree keeps its
// distance to the tree and the tree point at that distance; the nearest
// joins next, and lowers the others' distances by its own. When p joins,
// its row after the diagonal is read whole (contiguous, vectorised, the
// points already in the tree masked), and its column before the diagonal
// for the points still outside only. Every entry lies in some row, so the
// row reads alone see each entry once: they note whether all are finite.
// Sibson's steps depend on each other through the pointer representation
// and run at the latency of their memory round trips; these do not.
// Prim's steps read columns, a cache line for each entry: they pay off
// while the matrix stays in the last-level cache (here 32 MB; 2600 points
// take 27 MB), and Sibson's, which read rows only, beyond.
constexpr int kPrimPoints = 2600;
// From here on the team's one shared read beats Prim's steps (here 2000
// points take Prim's 2.8 ms, the team of 13 threads 4 ms; 2200, 5.2 and 4).
constexpr int kModuleTeamPoints = 2100;

struct PrimWork {
    std::vector<double> dist;   // by point: distance to the tree
    std::vector<int64_t> from;  // by point: the tree point at that distance
    std::vector<double> mask;   // by point: -inf outside the tree, +inf in it
    std::vector<int32_t> rest;  // the points outside the tree, ascending
    std::vector<size_t> base;   // by place in rest: the packed row base
};

using working_matrix::Finite;
using working_matrix::Load;
using working_matrix::v4d;
using working_matrix::v4i;

#define PRIM_INLINE inline __attribute__((always_inline))

PRIM_INLINE v4i LoadInts(const int64_t *p)
{
    v4i v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

struct Nearest {
    double d;
    int q;  // -1 when nothing outside the tree is at a finite distance
};

constexpr int kColumnAhead = 32;

// The column of p among the points outside the tree before it, rest[0..end).
PRIM_INLINE Nearest PrimColumn(const double *matrix, PrimWork &w, int p, int end)
{
    double *const dist = w.dist.data();
    int64_t *const from = w.from.data();
    const int32_t *const rest = w.rest.data();
    const size_t *const base = w.base.data();
    Nearest best{kInf, -1};
    for (int t = 0; t < end; ++t) {
        if (t + kColumnAhead < end) __builtin_prefetch(&matrix[base[t + kColumnAhead] + (size_t)p]);
        const int q = rest[t];
        const double d = Usable(matrix[base[t] + (size_t)p]);
        const bool lower = d < dist[q];
        dist[q] = lower ? d : dist[q];
        from[q] = lower ? p : from[q];
        const bool better = dist[q] < best.d;
        best.d = better ? dist[q] : best.d;
        best.q = better ? q : best.q;
    }
    return best;
}

// Row p after the diagonal; *finite is cleared by an entry that is not.
PRIM_INLINE Nearest PrimRow(const double *matrix, int n, PrimWork &w, int p, bool *finite)
{
    double *const dist = w.dist.data();
    int64_t *const from = w.from.data();
    const double *const mask = w.mask.data();
    const double *const row = matrix + PackedRowBase(n, p);
    const v4d inf = {kInf, kInf, kInf, kInf}, largest = {DBL_MAX, DBL_MAX, DBL_MAX, DBL_MAX};
    const v4i joining = {p, p, p, p}, step = {4, 4, 4, 4};
    v4d best = inf;
    v4i at = {-1, -1, -1, -1}, index = {p + 1, p + 2, p + 3, p + 4};
    v4i allFinite = {-1, -1, -1, -1};
    int q = p + 1;
    for (; q + 4 <= n; q += 4, index += step) {
        const v4d x = Load(row + q);
        allFinite &= Finite(x);
        const v4d d = x < largest ? x : inf;
        v4d current = Load(dist + q);
        const v4i lower = d < current;
        current = lower ? d : current;
        std::memcpy(dist + q, &current, sizeof current);
        const v4i source = lower ? joining : LoadInts(from + q);
        std::memcpy(from + q, &source, sizeof source);
        const v4d m = Load(mask + q);
        const v4d candidate = current > m ? current : m;
        const v4i better = candidate < best;
        best = better ? candidate : best;
        at = better ? index : at;
    }
    bool rowFinite = (allFinite[0] & allFinite[1] & allFinite[2] & allFinite[3]) != 0;
    Nearest nearest{kInf, -1};
    for (int lane = 0; lane < 4; ++lane)
        if (best[lane] < nearest.d) nearest = {best[lane], (int)at[lane]};
    for (; q < n; ++q) {
        const double x = row[q];
        rowFinite &= std::isfinite(x);
        const double d = Usable(x);
        if (d < dist[q]) {
            dist[q] = d;
            from[q] = p;
        }
        const double candidate = std::max(dist[q], mask[q]);
        if (candidate < nearest.d) nearest = {candidate, q};
    }
    *finite &= rowFinite;
    return nearest;
}

PRIM_INLINE void PrimSteps(const double *matrix, int n, PrimWork &w, std::vector<TreeEdge> &tree, bool *finite)
{
    for (int i = 0; i < n; ++i) {
        w.dist[i] = kInf;
        w.from[i] = i;
        w.mask[i] = -kInf;
        w.rest[i] = i;
        w.base[i] = PackedRowBase(n, i);
    }
    int count = n;
    for (int p = 0; count > 1;) {
        const int t = (int)(std::lower_bound(w.rest.begin(), w.rest.begin() + count, p) - w.rest.begin());
        std::memmove(&w.rest[t], &w.rest[t + 1], (size_t)(count - t - 1) * sizeof w.rest[0]);
        std::memmove(&w.base[t], &w.base[t + 1], (size_t)(count - t - 1) * sizeof w.base[0]);
        --count;
        w.mask[p] = kInf;
        Nearest column = PrimColumn(matrix, w, p, t), row = PrimRow(matrix, n, w, p, finite);
        const Nearest next = row.d < column.d ? row : column;
        if (next.q < 0) {  // nothing left at a finite distance: a new tree from the first point left
            p = w.rest[0];
            continue;
        }
        tree.push_back({next.d, next.q, (int)w.from[next.q]});
        p = next.q;
    }
    // The point that joined last has not had its row read.
    const int last = w.rest[0];
    const double *const row = matrix + PackedRowBase(n, last);
    for (int q = last + 1; q < n; ++q) *finite &= std::isfinite(row[q]);
}

void TreeByPrimBaseline(const double *matrix, int n, PrimWork &w, std::vector<TreeEdge> &tree, bool *finite)
{
    PrimSteps(matrix, n, w, tree, finite);
}

__attribute__((target("avx2"))) void TreeByPrimAvx2(const double *matrix, int n, PrimWork &w,
                                                   std::vector<TreeEdge> &tree, bool *finite)
{
    PrimSteps(matrix, n, w, tree, finite);
}

std::vector<TreeEdge> TreeByPrim(const double *matrix, int n, bool *finite)
{
    PrimWork w{std::vector<double>(n), std::vector<int64_t>(n), std::vector<double>(n), std::vector<int32_t>(n),
               std::vector<size_t>(n)};
    std::vector<TreeEdge> tree;
    tree.reserve(n);
    *finite = true;
    if (__builtin_cpu_supports("avx2"))
        TreeByPrimAvx2(matrix, n, w, tree, finite);
    else
        TreeByPrimBaseline(matrix, n, w, tree, finite);
    return tree;
}

// A pair of the matrix as the team's steps see it; index (its place in the
// packed matrix) breaks ties between equal distances.
struct Candidate {
    double d;
    size_t index;
    int i;
    int j;
};

inline bool Before(const Candidate &x, const Candidate &y) { return x.d < y.d || (x.d == y.d && x.index < y.index); }

constexpr int kTeamPoints = 1024;      // fewer points: Sibson's steps on the caller
constexpr int kEdgesPerPoint = 16;     // the threshold lets about this many pairs per point pass
constexpr size_t kSample = 1 << 16;    // pairs sampled for the threshold
constexpr int kPartsPerMember = 4;

// Rows cut into parts of about equal numbers of pairs.
std::vector<int> RowParts(int n, int parts)
{
    const size_t count = (size_t)n * (n - 1) / 2, share = count / parts + 1;
    std::vector<int> begin{0};
    size_t taken = 0;
    for (int i = 0; i < n && (int)begin.size() < parts; ++i) {
        taken += (size_t)(n - 1 - i);
        if (taken >= share * begin.size()) begin.push_back(i + 1);
    }
    while ((int)begin.size() <= parts) begin.push_back(n);
    return begin;
}

// The distance below which about kEdgesPerPoint * n pairs lie, from an even
// sample; the largest finite double when that is every pair.
double Threshold(const double *matrix, int n)
{
    const size_t count = (size_t)n * (n - 1) / 2, want = (size_t)kEdgesPerPoint * n;
    if (want >= count) return DBL_MAX;
    const size_t samples = count < kSample ? count : kSample, stride = count / samples;
    std::vector<double> sample(samples);
    for (size_t s = 0; s < samples; ++s) sample[s] = Usable(matrix[s * stride]);
    size_t rank = (size_t)((double)want / (double)count * (double)samples);
    if (rank < 1) rank = 1;
    std::nth_element(sample.begin(), sample.begin() + (long)rank, sample.end());
    return sample[rank] < DBL_MAX ? sample[rank] : DBL_MAX;
}

// What the parts of one read share. Parts run on worker threads, where
// nothing may throw: a part that cannot store what it found says so.
struct TeamRead {
    const double *matrix;
    int n;
    std::vector<int> rowBegin;
    double threshold;                        // the selection: pairs below it
    std::vector<std::vector<Candidate>> selected;
    const int *component;                    // Boruvka: dense component of every point
    int components;
    std::vector<Candidate> best;             // parts x components; i < 0 while none
    std::vector<char> failed;
    std::vector<char> notFinite;             // per part of the selection: an entry is not finite
};

void SelectPart(void *context, int part)
{
    auto &r = *static_cast<TeamRead *>(context);
    const int n = r.n;
    const double t = r.threshold;
    bool finite = true;
    try {
        for (int i = r.rowBegin[part]; i < r.rowBegin[part + 1]; ++i) {
            const size_t base = (size_t)i * n - (size_t)i * (i + 1) / 2 - (size_t)i - 1;
            for (int j = i + 1; j < n; ++j) {
                finite &= std::isfinite(r.matrix[base + j]);
                if (r.matrix[base + j] < t) r.selected[part].push_back({r.matrix[base + j], base + j, i, j});
            }
        }
        r.notFinite[part] = !finite;
    } catch (const std::bad_alloc &) {
        r.failed[part] = 1;
    }
}

// Each component's nearest pair to another component among the part's rows;
// pairs in ascending index order, so the first of equals stays.
void NearestPart(void *context, int part)
{
    auto &r = *static_cast<TeamRead *>(context);
    const int n = r.n;
    Candidate *best = &r.best[(size_t)part * r.components];
    for (int i = r.rowBegin[part]; i < r.rowBegin[part + 1]; ++i) {
        const size_t base = (size_t)i * n - (size_t)i * (i + 1) / 2 - (size_t)i - 1;
        const int ci = r.component[i];
        Candidate row = best[ci];
        for (int j = i + 1; j < n; ++j) {
            const int cj = r.component[j];
            const double d = r.matrix[base + j];
            if (cj == ci || !(d < DBL_MAX)) continue;
            if (d < best[cj].d) best[cj] = {d, base + j, i, j};
            if (d < row.d) row = {d, base + j, i, j};
        }
        best[ci] = row;
    }
}

// Joins a and b unless they are joined; true when it did.
bool Join(std::vector<int> &parent, const Candidate &c, std::vector<TreeEdge> &tree)
{
    int a = Root(parent, c.i), b = Root(parent, c.j);
    if (a == b) return false;
    parent[a < b ? b : a] = a < b ? a : b;
    tree.push_back({c.d, c.i, c.j});
    return true;
}

// *finite is cleared by an entry that is not.
bool TreeOnTeam(const double *matrix, int n, int members, std::vector<TreeEdge> &tree, bool *finite)
{
    const int parts = members * kPartsPerMember;
    TeamRead r{matrix, n, RowParts(n, parts), Threshold(matrix, n), std::vector<std::vector<Candidate>>(parts),
               nullptr, 0, {}, std::vector<char>(parts, 0), std::vector<char>(parts, 0)};
    WorkerTeam *team = WorkerTeamStart(members);
    WorkerTeamRun(team, parts, SelectPart, &r);
    bool ok = std::find(r.failed.begin(), r.failed.end(), 1) == r.failed.end();
    *finite &= std::find(r.notFinite.begin(), r.notFinite.end(), 1) == r.notFinite.end();
    std::vector<int> parent(n), component(n);
    std::iota(parent.begin(), parent.end(), 0);
    try {
        std::vector<Candidate> selected;
        for (std::vector<Candidate> &part : r.selected) {
            selected.insert(selected.end(), part.begin(), part.end());
            std::vector<Candidate>().swap(part);
        }
        std::sort(selected.begin(), selected.end(), Before);
        for (const Candidate &c : selected)
            if (ok) Join(parent, c, tree);
        // Boruvka's rounds over what is left: every component joins its
        // nearest other, until none has one at a finite distance.
        for (bool joined = ok; joined;) {
            int components = 0;
            std::vector<int> dense(n, -1);
            for (int i = 0; i < n; ++i) {
                int root = Root(parent, i);
                if (dense[root] < 0) dense[root] = components++;
                component[i] = dense[root];
            }
            if (components == 1) break;
            r.component = component.data();
            r.components = components;
            r.best.assign((size_t)parts * components, Candidate{kInf, 0, -1, -1});
            WorkerTeamRun(team, parts, NearestPart, &r);
            joined = false;
            for (int c = 0; c < components; ++c) {
                Candidate nearest{kInf, 0, -1, -1};
                for (int p = 0; p < parts; ++p) {  // in row order: the first of equals
                    const Candidate &b = r.best[(size_t)p * components + c];
                    if (b.i >= 0 && (nearest.i < 0 || Before(b, nearest))) nearest = b;
                }
                if (nearest.i >= 0 && Join(parent, nearest, tree)) joined = true;
            }
        }
    } catch (const std::bad_alloc &) {
        ok = false;
    }
    WorkerTeamStop(team);
    return ok;
}

// The merges of a spanning tree; false, writing nothing, when
// distinctHeights is asked for and two finite heights are equal or one is
// zero.
bool MergesOfTree(std::vector<TreeEdge> &tree, int n, MergeRecord *merges, bool distinctHeights)
{
    std::sort(tree.begin(), tree.end(), [](const TreeEdge &x, const TreeEdge &y) { return x.height < y.height; });
    for (size_t e = 0; distinctHeights && e < tree.size(); ++e)
        if (tree[e].height == 0.0 || (e > 0 && tree[e].height == tree[e - 1].height)) return false;
    // Union by lowest row: the root of a cluster is its lowest point.
    std::vector<int> parent(n);
    std::iota(parent.begin(), parent.end(), 0);
    int m = 0;
    for (const TreeEdge &edge : tree) {
        int a = Root(parent, edge.a), b = Root(parent, edge.b);
        int lo = a < b ? a : b, hi = a < b ? b : a;
        parent[hi] = lo;
        merges[m++] = {lo, hi, edge.height};
    }
    int first = -1;
    for (int i = 0; i < n; ++i) {
        if (Root(parent, i) != i) continue;
        if (first < 0) first = i;
        else merges[m++] = {first, i, kInf};
    }
    return true;
}

bool FromTree(const double *matrix, int n, int threads, MergeRecord *merges, bool distinctHeights)
{
    if (n < 2 || !matrix) return false;
    int members = ResolveWorkerCount(threads);
    std::vector<TreeEdge> tree;
    bool finite = true;
    if (members > 1 && n >= kTeamPoints) {
        if (!TreeOnTeam(matrix, n, members, tree, &finite)) return false;
    } else {
        tree = TreeBySibson(matrix, n, &finite);
    }
    return MergesOfTree(tree, n, merges, distinctHeights);
}

}  // namespace

bool SingleLinkageFromSpanningTree(const double *matrix, int n, MergeRecord *merges, int threads)
{
    try {
        return FromTree(matrix, n, threads, merges, true);
    } catch (const std::bad_alloc &) {  // no room for the tree: the procedure needs none
        return false;
    }
}

bool SingleLinkageSpanningTree(const double *matrix, int n, MergeRecord *merges, int threads, bool *allFinite)
{
    if (n < 2 || !matrix) return false;
    try {
        bool finite = true, done = false;
        std::vector<TreeEdge> tree;
        // Any spanning tree gives these merges when its heights are all
        // different; otherwise Sibson's, whose order among equals is kept.
        const int members = ResolveWorkerCount(threads);
        if (members > 1 && n >= kModuleTeamPoints)
            done = TreeOnTeam(matrix, n, members, tree, &finite) && MergesOfTree(tree, n, merges, true);
        else if (n <= kPrimPoints)
            done = MergesOfTree(tree = TreeByPrim(matrix, n, &finite), n, merges, true);
        if (!done) {
            finite = true;
            tree = TreeBySibson(matrix, n, &finite);
            done = MergesOfTree(tree, n, merges, false);
        }
        if (allFinite) *allFinite = finite;
        return done;
    } catch (const std::bad_alloc &) {
        return false;
    }
}
