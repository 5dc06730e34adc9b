// A plain transcription of the stored-matrix clustering, written for the
// tests only: full square matrix, flags instead of lists, no blanking, no
// vectors. The engine must produce exactly its merges.
#ifndef SIGARBOR_TESTS_CLUSTER_REFERENCE_H
#define SIGARBOR_TESTS_CLUSTER_REFERENCE_H

#include <cfloat>
#include <random>
#include <vector>

#include "tool/cluster.h"

// A packed matrix of n items: whole numbers 1..9 (ties everywhere) or reals
// in [0, 100).
inline std::vector<double> RandomMatrix(int n, bool integers, unsigned seed)
{
    // The generator is seeded only from the argument, so a failing case can be repeated with the
    // same n, integers and seed.
    std::mt19937_64 random(seed);
    std::uniform_int_distribution<int> small(1, 9);
    std::uniform_real_distribution<double> real(0.0, 100.0);
    std::vector<double> packed((size_t)n * (n - 1) / 2);
    for (double &d : packed) d = integers ? small(random) : real(random);
    return packed;
}

// Gives the distance from row k to the merged cluster: a and b are k's distances to lo and hi, d
// is the distance between those two, and nlo, nhi and nk are the cluster sizes. With a = 2, b = 3,
// d = 1 and all sizes 1, centroid gives (2 + 3 - 0.5) / 2 = 2.25 and Ward (4 + 6 - 1) / 3 = 3.
inline double ReferenceRule(int32_t code, double a, double b, double d, double nlo, double nhi, double nk)
{
    switch (code) {
    case LINKAGE_SINGLE: return b <= a ? b : a;
    case LINKAGE_COMPLETE: return b >= a ? b : a;
    case LINKAGE_SIMPLE_AVERAGE: return (a + b) * 0.5;
    case LINKAGE_GROUP_AVERAGE: return (nlo * a + nhi * b) / (nlo + nhi);
    case LINKAGE_CENTROID: return (nlo * a + nhi * b - nlo * nhi * d / (nlo + nhi)) / (nlo + nhi);
    case LINKAGE_MEDIAN: return (a + b) * 0.5 - d * 0.25;
    case LINKAGE_WARD: return ((nlo + nk) * a + (nhi + nk) * b - nk * d) / (nlo + nhi + nk);
    default: return a;
    }
}

// packed: n(n-1)/2 finite distances in packed order.
inline std::vector<MergeRecord> ReferenceCluster(const std::vector<double> &packed, int n, int32_t code)
{
    std::vector<std::vector<double>> D(n, std::vector<double>(n, 0.0));
    size_t e = 0;
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) D[i][j] = D[j][i] = packed[e++];
    std::vector<double> nearestIndex(n, 0.0), nearestDistance(n, DBL_MAX), size(n, 1.0);
    std::vector<int> active(n, 1);
    // Looks only to the right of r, so a pair belongs to its lower row. The strict comparison lets
    // the lowest column win a tie; a row with nothing active to its right gets DBL_MAX and is not
    // chosen for a merge.
    auto rescan = [&](int r) {
        double best = DBL_MAX;
        double at = 0.0;
        for (int j = r + 1; j < n; ++j)
            if (active[j] && D[r][j] < best) {
                best = D[r][j];
                at = j;
            }
        nearestDistance[r] = best;
        nearestIndex[r] = at;
    };
    for (int r = 0; r + 1 < n; ++r) rescan(r);
    std::vector<MergeRecord> merges;
    for (int m = 0; m + 1 < n; ++m) {
        double best = DBL_MAX;
        // Stays -1 unless some row beats DBL_MAX, which is why the distances must be finite: i is
        // used as an index right after the search.
        int i = -1;
        for (int r = 0; r + 1 < n; ++r)
            if (active[r] && nearestDistance[r] < best) {
                best = nearestDistance[r];
                i = r;
            }
        int j = (int)nearestIndex[i];
        int lo = i < j ? i : j, hi = i < j ? j : i;
        merges.push_back({lo, hi, best});
        active[hi] = 0;
        double d = D[lo][hi], nlo = size[lo], nhi = size[hi];
        double running = DBL_MAX;
        double at = nearestIndex[lo];
        for (int k = 0; k < n; ++k) {
            if (!active[k] || k == lo) continue;
            double v = ReferenceRule(code, D[lo][k], D[hi][k], d, nlo, nhi, size[k]);
            D[lo][k] = D[k][lo] = v;
            if (k > lo && v < running) {
                running = v;
                at = k;
            }
        }
        size[lo] = nlo + nhi;
        nearestDistance[lo] = running;
        nearestIndex[lo] = at;
        // Only rows whose neighbour was lo or hi are rescanned; the others keep theirs even if lo
        // came nearer. For centroid on 4 4 4 6 7 2, merging 2 and 3 puts row 2 at 3.5 from row 0,
        // yet row 0 keeps row 1 at 4 and merges with it next.
        for (int r = 0; r + 1 < n; ++r)
            if (active[r] && ((int)nearestIndex[r] == lo || (int)nearestIndex[r] == hi)) rescan(r);
    }
    return merges;
}

#endif
