// What the nearest-neighbour chain and the generic algorithm share: the
// rows of a packed matrix still in play, kept as a compact ascending array
// (so that loops over them read no list and can run ahead), the scan for the
// first smallest entry of a row, and the Lance-Williams update of a merge.
//
// Entries of retired rows: a merge writes +inf into the column of the row
// it retires in every row before it, so a row's own entries (after its
// diagonal) may be read as a whole, retired columns never winning. The
// entries of a retired row itself are left as they were and never read.
#ifndef SIGARBOR_TOOL_ACTIVE_ROWS_H
#define SIGARBOR_TOOL_ACTIVE_ROWS_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "tool/cluster.h"

#define SIGARBOR_SCAN_INLINE inline __attribute__((always_inline))

namespace active_rows {

constexpr double kInf = HUGE_VAL;

// Loops over a column read one entry a row apart, each in a cache line of
// its own: fetching them this many rows ahead keeps enough reads in flight.
constexpr int kAhead = 16;

struct ActiveRows {
    int n;
    double *matrix;
    int32_t *row;  // ascending
    size_t *base;  // PackedRowBase(n, row[t]): entry (row[t], j) is matrix[base[t] + j]
    int count;
};

// Row r's entry in column j (r < j).
SIGARBOR_SCAN_INLINE double &At(const ActiveRows &a, int r, int j)
{
    // Indexed from the matrix itself: row 0's base lies before it.
    return a.matrix[PackedRowBase(a.n, r) + (size_t)j];
}

SIGARBOR_SCAN_INLINE double &Entry(const ActiveRows &a, int i, int j) { return i < j ? At(a, i, j) : At(a, j, i); }

SIGARBOR_SCAN_INLINE int Position(const ActiveRows &a, int r)
{
    return (int)(std::lower_bound(a.row, a.row + a.count, r) - a.row);
}

inline void Retire(ActiveRows &a, int r)
{
    const int t = Position(a, r);
    std::memmove(a.row + t, a.row + t + 1, (size_t)(a.count - t - 1) * sizeof *a.row);
    std::memmove(a.base + t, a.base + t + 1, (size_t)(a.count - t - 1) * sizeof *a.base);
    --a.count;
}

struct Minimum {
    double value;
    int index;  // -1 when nothing is below +inf
};

typedef double v4d __attribute__((vector_size(32)));

SIGARBOR_SCAN_INLINE v4d Load(const double *p)
{
    v4d v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// First smallest of p[0..count-1] below +inf: the smallest value by a
// lane-wise pass, then the first entry equal to it. Entries are never NaN.
SIGARBOR_SCAN_INLINE Minimum FirstMinimum(const double *p, int count)
{
    v4d low = {kInf, kInf, kInf, kInf}, high = low;
    int j = 0;
    for (; j + 8 <= count; j += 8) {
        v4d x = Load(p + j), y = Load(p + j + 4);
        low = x < low ? x : low;
        high = y < high ? y : high;
    }
    low = high < low ? high : low;
    double m0 = low[1] < low[0] ? low[1] : low[0], m1 = low[3] < low[2] ? low[3] : low[2];
    double value = m1 < m0 ? m1 : m0;
    for (int k = j; k < count; ++k) value = p[k] < value ? p[k] : value;
    if (!(value < kInf)) return {kInf, -1};
    const v4d wanted = {value, value, value, value};
    int k = 0;
    for (; k + 8 <= count; k += 8) {
        auto hit = (Load(p + k) == wanted) | (Load(p + k + 4) == wanted);
        if (hit[0] | hit[1] | hit[2] | hit[3]) break;
    }
    while (!(p[k] == value)) ++k;
    return {value, k};
}

// The first smallest entry of row r among the columns after it.
SIGARBOR_SCAN_INLINE Minimum RowMinimum(const ActiveRows &a, int r)
{
    Minimum m = FirstMinimum(&At(a, r, r + 1), a.n - r - 1);
    if (m.index >= 0) m.index += r + 1;
    return m;
}

// Merges hi into lo: every row k in play gets d(k, lo) = Rule(d(k, lo),
// d(k, hi), d(lo, hi), sizes), and d(k, hi) = +inf where k < hi. below(k, v)
// sees the new entry of each row k before lo. Rows after hi are run over as
// a whole: their retired columns hold +inf in rows lo and hi, which every
// rule keeps at +inf. A NaN the rule yields (from infinities) is stored as
// +inf. hi stays in the array; the caller retires it.
template <class Rule, class Below>
SIGARBOR_SCAN_INLINE void UpdateMerged(ActiveRows &a, const double *size, int lo, int hi, Below below)
{
    double *const m = a.matrix;
    const size_t baseLo = PackedRowBase(a.n, lo), baseHi = PackedRowBase(a.n, hi);
    const double d = m[baseLo + hi], nlo = size[lo], nhi = size[hi];
    const int count = a.count;
    int t = 0;
    for (; a.row[t] < lo; ++t) {
        const size_t b = a.base[t];
        if (t + kAhead < count) {
            __builtin_prefetch(&m[a.base[t + kAhead] + lo], 1);
            __builtin_prefetch(&m[a.base[t + kAhead] + hi], 1);
        }
        double v = Rule::Apply(m[b + lo], m[b + hi], d, nlo, nhi, size[a.row[t]]);
        v = v == v ? v : kInf;
        m[b + lo] = v;
        m[b + hi] = kInf;
        below(a.row[t], v);
    }
    for (++t; a.row[t] < hi; ++t) {
        const int k = a.row[t];
        const size_t b = a.base[t];
        if (t + kAhead < count) __builtin_prefetch(&m[a.base[t + kAhead] + hi], 1);
        double v = Rule::Apply(m[baseLo + k], m[b + hi], d, nlo, nhi, size[k]);
        m[baseLo + k] = v == v ? v : kInf;
        m[b + hi] = kInf;
    }
    double *__restrict rowLo = &m[baseLo + lo + 1];
    const double *__restrict rowHi = &m[baseHi + lo + 1];
    const double *__restrict sizeAfter = size + lo + 1;
    for (int j = hi - lo; j < a.n - lo - 1; ++j) {
        double v = Rule::Apply(rowLo[j], rowHi[j], d, nlo, nhi, sizeAfter[j]);
        rowLo[j] = v == v ? v : kInf;
    }
    m[baseLo + hi] = kInf;
}

}  // namespace active_rows

#endif
