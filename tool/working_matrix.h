// The working matrix of the nearest-neighbour chain and the generic
// algorithm, in two layouts with one interface, and what both share: the
// rows still in play as a compact ascending array (loops over them read no
// list and can run ahead) and the scan for the first smallest entry.
//
// Packed: the upper triangle of the input, clustered in place. A row's
// nearest is read from its column in the rows before it (one cache line a
// row) and its own entries after the diagonal. A merge reads two columns
// and writes one.
//
// Square: both triangles, twice the memory, every row whole and contiguous,
// so a search reads one row and a merge writes one column.
//
// In both, retired columns are masked (a mask of -inf / +inf, combined by
// max) rather than written: a row's entries are scanned as a whole, and
// what they hold in retired columns is never used.
//
// Entries are never NaN (stored as +inf); a NaN a rule yields from
// infinities is stored as +inf too.
#ifndef SIGARBOR_TOOL_WORKING_MATRIX_H
#define SIGARBOR_TOOL_WORKING_MATRIX_H

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "tool/cluster.h"

#define SIGARBOR_SCAN_INLINE inline __attribute__((always_inline))

namespace working_matrix {

constexpr double kInf = HUGE_VAL;

// Loops over a column read one entry a row apart, each in a cache line of
// its own: fetching them this many rows ahead keeps enough reads in flight.
constexpr int kAhead = 32;

// Square matrices of fewer rows are not compacted: no gain to have.
constexpr int kCompactFrom = 256;

struct ActiveRows {
    int32_t *row;  // ascending
    size_t *base;  // per row[t]: the packed row base or the square row start
    int count;
};

SIGARBOR_SCAN_INLINE int Position(const ActiveRows &a, int r)
{
    return (int)(std::lower_bound(a.row, a.row + a.count, r) - a.row);
}

inline void RetireRow(ActiveRows &a, int r)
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
typedef int64_t v4i __attribute__((vector_size(32)));

SIGARBOR_SCAN_INLINE v4d Load(const double *p)
{
    v4d v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

SIGARBOR_SCAN_INLINE void Store(double *p, v4d v) { std::memcpy(p, &v, sizeof v); }

SIGARBOR_SCAN_INLINE v4d Max(v4d x, v4d y) { return x > y ? x : y; }

// All ones in the lanes of x that are finite.
SIGARBOR_SCAN_INLINE v4i Finite(v4d x)
{
    const v4d largest = {DBL_MAX, DBL_MAX, DBL_MAX, DBL_MAX};
    return (x < 0 ? -x : x) <= largest;
}

// An input entry as the working matrix holds it: squared when asked, NaN
// stored as +inf.
template <bool squared>
SIGARBOR_SCAN_INLINE v4d Working(v4d x)
{
    const v4d inf = {kInf, kInf, kInf, kInf};
    const v4d v = squared ? x * x : x;
    return v == v ? v : inf;
}

template <bool squared>
SIGARBOR_SCAN_INLINE double Working(double x)
{
    const double v = squared ? x * x : x;
    return v == v ? v : kInf;
}

// The offset of the first of count entries that is not finite, or -1.
SIGARBOR_SCAN_INLINE int FirstNotFinite(const double *from, int count)
{
    for (int k = 0; k < count; ++k)
        if (!std::isfinite(from[k])) return k;
    return -1;
}

// Copies count input entries into a working row (Working's rule); the
// offset of the first entry that is not finite, or -1.
template <bool squared>
SIGARBOR_SCAN_INLINE int CopyEntries(const double *from, double *to, int count)
{
    v4i finite = {-1, -1, -1, -1};
    int j = 0;
    for (; j + 4 <= count; j += 4) {
        const v4d x = Load(from + j);
        finite &= Finite(x);
        Store(to + j, Working<squared>(x));
    }
    bool allFinite = (finite[0] & finite[1] & finite[2] & finite[3]) != 0;
    for (; j < count; ++j) {
        allFinite &= std::isfinite(from[j]);
        to[j] = Working<squared>(from[j]);
    }
    return allFinite ? -1 : FirstNotFinite(from, count);
}

SIGARBOR_SCAN_INLINE int CopyEntries(const double *from, double *to, int count, bool squared)
{
    return squared ? CopyEntries<true>(from, to, count) : CopyEntries<false>(from, to, count);
}

SIGARBOR_SCAN_INLINE double Lowest(v4d v)
{
    double m0 = v[1] < v[0] ? v[1] : v[0], m1 = v[3] < v[2] ? v[3] : v[2];
    return m1 < m0 ? m1 : m0;
}

// First smallest of max(p[j], mask[j]) below +inf (mask NULL: of p[j]): the
// smallest value by a lane-wise pass, then the first entry equal to it.
// (Helpers, not lambdas: a vector returned by a function that is not
// inlined passes differently with and without AVX, and lambdas are not
// inlined in a debug build.)
template <bool masked>
SIGARBOR_SCAN_INLINE double ValueAt(const double *p, const double *mask, int j)
{
    return masked ? std::max(p[j], mask[j]) : p[j];
}

template <bool masked>
SIGARBOR_SCAN_INLINE v4d BlockAt(const double *p, const double *mask, int j)
{
    return masked ? Max(Load(p + j), Load(mask + j)) : Load(p + j);
}

// The first entry equal to best (a value the entries reach), or none when
// best is +inf.
template <bool masked>
SIGARBOR_SCAN_INLINE Minimum FirstEqual(const double *p, const double *mask, int count, double best)
{
    if (!(best < kInf)) return {kInf, -1};
    const v4d wanted = {best, best, best, best};
    int k = 0;
    for (; k + 8 <= count; k += 8) {
        auto hit = (BlockAt<masked>(p, mask, k) == wanted) | (BlockAt<masked>(p, mask, k + 4) == wanted);
        if (hit[0] | hit[1] | hit[2] | hit[3]) break;
    }
    while (!(ValueAt<masked>(p, mask, k) == best)) ++k;
    return {best, k};
}

template <bool masked>
SIGARBOR_SCAN_INLINE Minimum FirstMinimum(const double *p, const double *mask, int count)
{
    auto value = [p, mask](int j) { return ValueAt<masked>(p, mask, j); };
    v4d low = {kInf, kInf, kInf, kInf}, high = low;
    int j = 0;
    for (; j + 8 <= count; j += 8) {
        v4d x = BlockAt<masked>(p, mask, j), y = BlockAt<masked>(p, mask, j + 4);
        low = x < low ? x : low;
        high = y < high ? y : high;
    }
    double best = Lowest(high < low ? high : low);
    for (; j < count; ++j) best = value(j) < best ? value(j) : best;
    return FirstEqual<masked>(p, mask, count, best);
}

// The first row the copy of the input would give FirstMinimum<false>, found
// as the row is copied (CopyEntries's rule; *bad the offset of the first
// entry that is not finite, or -1): the same reduction, so the same value.
template <bool squared>
SIGARBOR_SCAN_INLINE Minimum CopyFirstMinimum(const double *from, double *to, int count, int *bad)
{
    const v4d inf = {kInf, kInf, kInf, kInf};
    v4d low = inf, high = inf;
    v4i finite = {-1, -1, -1, -1};
    int j = 0;
    for (; j + 8 <= count; j += 8) {
        const v4d x = Load(from + j), y = Load(from + j + 4);
        finite &= Finite(x) & Finite(y);
        const v4d u = Working<squared>(x), v = Working<squared>(y);
        Store(to + j, u);
        Store(to + j + 4, v);
        low = u < low ? u : low;
        high = v < high ? v : high;
    }
    bool allFinite = (finite[0] & finite[1] & finite[2] & finite[3]) != 0;
    double best = Lowest(high < low ? high : low);
    for (; j < count; ++j) {
        allFinite &= std::isfinite(from[j]);
        const double v = Working<squared>(from[j]);
        to[j] = v;
        best = v < best ? v : best;
    }
    *bad = allFinite ? -1 : FirstNotFinite(from, count);
    return FirstEqual<false>(to, nullptr, count, best);
}

struct Packed {
    int n;
    double *matrix;
    ActiveRows act;
    double *mask;  // -inf for a row in play, +inf once retired

    // Entry (r, j), r < j. Indexed from the matrix itself: row 0's base lies
    // before it.
    SIGARBOR_SCAN_INLINE double &At(int r, int j) const { return matrix[PackedRowBase(n, r) + (size_t)j]; }
    SIGARBOR_SCAN_INLINE double &Entry(int i, int j) const { return i < j ? At(i, j) : At(j, i); }
    static size_t RowBase(int n, int r) { return PackedRowBase(n, r); }
    SIGARBOR_SCAN_INLINE int Label(int r) const { return r; }

    // The first smallest entry of row r among the columns after it.
    SIGARBOR_SCAN_INLINE Minimum After(int r) const
    {
        Minimum m = FirstMinimum<true>(&At(r, r + 1), mask + r + 1, n - r - 1);
        if (m.index >= 0) m.index += r + 1;
        return m;
    }

    // The first nearest row of a among all rows in play.
    SIGARBOR_SCAN_INLINE Minimum Nearest(int a) const
    {
        double best = kInf;
        int bestAt = -1;
        const int before = Position(act, a);
        for (int t = 0; t < before; ++t) {
            if (t + kAhead < before) __builtin_prefetch(&matrix[act.base[t + kAhead] + (size_t)a]);
            const double v = matrix[act.base[t] + (size_t)a];
            const bool lower = v < best;
            best = lower ? v : best;
            bestAt = lower ? t : bestAt;
        }
        Minimum after = After(a);
        if (after.value < best) return after;
        return {best, bestAt >= 0 ? act.row[bestAt] : -1};
    }

    // Merges hi into lo: every row k in play gets d(k, lo) = Rule(d(k, lo),
    // d(k, hi), d(lo, hi), sizes); below(k, v) sees the new entry of each
    // row k before lo. Rows after hi are run over as a whole (what row lo
    // gets in retired columns does not matter). hi is retired.
    template <class Rule, class Below>
    SIGARBOR_SCAN_INLINE void Merge(const double *size, int lo, int hi, Below below)
    {
        double *const m = matrix;
        const size_t baseLo = PackedRowBase(n, lo), baseHi = PackedRowBase(n, hi);
        const double d = m[baseLo + hi], nlo = size[lo], nhi = size[hi];
        const int count = act.count;
        int t = 0;
        for (; act.row[t] < lo; ++t) {
            const size_t b = act.base[t];
            if (t + kAhead < count) {
                __builtin_prefetch(&m[act.base[t + kAhead] + lo], 1);
                __builtin_prefetch(&m[act.base[t + kAhead] + hi], 1);
            }
            double v = Rule::Apply(m[b + lo], m[b + hi], d, nlo, nhi, size[act.row[t]]);
            v = v == v ? v : kInf;
            m[b + lo] = v;
            below(act.row[t], v);
        }
        for (++t; act.row[t] < hi; ++t) {
            const int k = act.row[t];
            const size_t b = act.base[t];
            if (t + kAhead < count) __builtin_prefetch(&m[act.base[t + kAhead] + hi], 1);
            double v = Rule::Apply(m[baseLo + k], m[b + hi], d, nlo, nhi, size[k]);
            m[baseLo + k] = v == v ? v : kInf;
        }
        double *__restrict rowLo = &m[baseLo + lo + 1];
        const double *__restrict rowHi = &m[baseHi + lo + 1];
        const double *__restrict sizeAfter = size + lo + 1;
        for (int j = hi - lo; j < n - lo - 1; ++j) {
            double v = Rule::Apply(rowLo[j], rowHi[j], d, nlo, nhi, sizeAfter[j]);
            rowLo[j] = v == v ? v : kInf;
        }
        mask[hi] = kInf;
        RetireRow(act, hi);
    }
};

struct Square {
    int n;
    double *matrix;  // n x n, +inf on the diagonal
    double *mask;    // -inf for a row in play, +inf once retired
    ActiveRows act;
    int32_t *leaf;   // the input row of each row: Compact renumbers them

    SIGARBOR_SCAN_INLINE int Label(int r) const { return leaf[r]; }

    SIGARBOR_SCAN_INLINE double &Entry(int i, int j) const { return matrix[(size_t)i * n + (size_t)j]; }
    SIGARBOR_SCAN_INLINE double &At(int r, int j) const { return Entry(r, j); }
    static size_t RowBase(int n, int r) { return (size_t)r * n; }

    SIGARBOR_SCAN_INLINE Minimum Nearest(int a) const { return FirstMinimum<true>(&Entry(a, 0), mask, n); }

    // As Packed::Merge. Row lo is computed whole from rows lo and hi (what
    // it holds in retired columns does not matter), then copied into column
    // lo of the rows in play.
    template <class Rule, class Below>
    SIGARBOR_SCAN_INLINE void Merge(const double *size, int lo, int hi, Below below)
    {
        double *__restrict rowLo = &Entry(lo, 0);
        const double *__restrict rowHi = &Entry(hi, 0);
        const double *__restrict sizes = size;
        const double d = rowLo[hi], nlo = size[lo], nhi = size[hi];
        for (int k = 0; k < n; ++k) {
            double v = Rule::Apply(rowLo[k], rowHi[k], d, nlo, nhi, sizes[k]);
            rowLo[k] = v == v ? v : kInf;
        }
        rowLo[lo] = kInf;
        double *const m = matrix;
        const int count = act.count;
        int t = 0;
        for (; act.row[t] < lo; ++t) {
            if (t + kAhead < count) __builtin_prefetch(&m[act.base[t + kAhead] + lo], 1);
            const double v = rowLo[act.row[t]];
            m[act.base[t] + lo] = v;
            below(act.row[t], v);
        }
        for (++t; t < count; ++t) {
            if (t + kAhead < count) __builtin_prefetch(&m[act.base[t + kAhead] + lo], 1);
            m[act.base[t] + lo] = rowLo[act.row[t]];
        }
        mask[hi] = kInf;
        RetireRow(act, hi);
    }

    // Once half the rows are retired, the rows in play are moved together
    // into a matrix of their own size, in place and in their order (so the
    // lower of two rows stays the lower): shorter rows to scan and a
    // smaller matrix for the column writes to miss in. size and flags (by
    // row) move along; rows[0..rowCount) are renumbered.
    void CompactWhenHalved(double *size, uint8_t *flags, int32_t *rows, int rowCount)
    {
        const int m = act.count;
        if (2 * m > n || n < kCompactFrom) return;
        // Row t comes from row act.row[t] >= t and is written no further on
        // than it is read, so a forward copy never overwrites what it still
        // has to read.
        for (int t = 0; t < m; ++t) {
            const double *from = matrix + act.base[t];
            double *to = matrix + (size_t)t * m;
            for (int u = 0; u < m; ++u) to[u] = from[act.row[u]];
            leaf[t] = leaf[act.row[t]];
            size[t] = size[act.row[t]];
            flags[t] = flags[act.row[t]];
            mask[t] = -kInf;
        }
        for (int c = 0; c < rowCount; ++c) rows[c] = Position(act, rows[c]);
        for (int t = 0; t < m; ++t) {
            act.row[t] = t;
            act.base[t] = (size_t)t * m;
        }
        n = m;
    }
};

// The rows 0..n-1 in play, of either layout.
template <class Matrix>
void StartRows(const Matrix &, int n, ActiveRows &act)
{
    for (int i = 0; i < n; ++i) {
        act.row[i] = i;
        act.base[i] = Matrix::RowBase(n, i);
    }
    act.count = n;
}

}  // namespace working_matrix

#endif
