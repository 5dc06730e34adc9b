// Filling the packed distance matrix. The measure is chosen once; for the
// five band-sum measures the matrix is filled by a blocked kernel that works
// on 4 rows x 8 columns at a time, vectorised across pairs (lanes) and never
// across bands, so every pair still sums its terms in ascending band order
// and gets exactly the bits of the scalar measure in measures.cpp. Pairs
// outside full blocks, and the divergence, use the scalar measure itself.
// Every entry is computed by one thread from the inputs alone, so the matrix
// has the same bits for any number of threads.
#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "tool/cluster.h"
#include "tool/measures.h"
#include "tool/worker_team.h"

// The vector helpers are always inlined, so the ABI note about passing
// vectors by value does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

#define ALWAYS_INLINE inline __attribute__((always_inline))

// A block's 8 columns are two vectors of 4 lanes (AVX2 and the baseline) or
// one of 8 (AVX-512); the rules are written once for either.
typedef double v4d __attribute__((vector_size(32)));
typedef double v8d __attribute__((vector_size(64)));
constexpr int kRows = 4;   // rows per block
constexpr int kLanes = 8;  // columns per block

template <class V>
constexpr int kWidth = (int)(sizeof(V) / sizeof(double));
template <class V>
constexpr int kHalves = kLanes / kWidth<V>;  // vectors per block row

template <class V>
ALWAYS_INLINE V Load(const double *p)
{
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class V>
ALWAYS_INLINE V Splat(double x)
{
    V v;
    for (int l = 0; l < kWidth<V>; ++l) v[l] = x;
    return v;
}

// Copies of the means made once per matrix: by signature for the rows of a
// block, and in column blocks of 8 signatures (band by band inside a block)
// for its lanes, so that a block reads one contiguous run.
struct Tables {
    int n;
    int bands;
    std::vector<double> rowMeans;     // rowMeans[i * bands + k]
    std::vector<double> blockMeans;   // blockMeans[((j / 8) * bands + k) * 8 + j % 8]
    std::vector<double> sums;         // S_j, summed in band order
    std::vector<double> squares;      // sum of m_k^2 in band order (spectral angle)
};

double Mean(const Tables &t, int i, int k) { return t.rowMeans[(size_t)i * t.bands + k]; }

// Each rule gives the number of band terms, the row's scalar for band k, the
// per-block lane constants, one term, and the final value of a sum.
struct Euclidean {
    static constexpr bool readsNextBand = false;
    static int Terms(int bands) { return bands; }
    template <class V>
    struct Lanes {};
    template <class V>
    static void Setup(const Tables &, int, int, Lanes<V> &) {}
    static double RowValue(const Tables &t, int i, int k) { return Mean(t, i, k); }
    template <class V>
    ALWAYS_INLINE static V Term(const Lanes<V> &, int, int, double a, V b, V)
    {
        V d = Splat<V>(a) - b;
        return d * d;
    }
    static double Finish(const Tables &, int, int, double sum) { return __builtin_sqrt(sum); }
};

struct NormalMean {  // ((a_k - S_A) - b_k) - S_B
    static constexpr bool readsNextBand = false;
    static int Terms(int bands) { return bands; }
    template <class V>
    struct Lanes { V sumB[kHalves<V>]; };
    template <class V>
    static void Setup(const Tables &t, int, int j0, Lanes<V> &l)
    {
        for (int h = 0; h < kHalves<V>; ++h) l.sumB[h] = Load<V>(&t.sums[j0 + h * kWidth<V>]);
    }
    static double RowValue(const Tables &t, int i, int k) { return Mean(t, i, k) - t.sums[i]; }
    template <class V>
    ALWAYS_INLINE static V Term(const Lanes<V> &l, int, int h, double a, V b, V)
    {
        V d = (Splat<V>(a) - b) - l.sumB[h];
        return d * d;
    }
    static double Finish(const Tables &, int, int, double sum) { return __builtin_sqrt(sum); }
};

struct ScaledMean {  // a_k - (S_A / S_B) * b_k
    static constexpr bool readsNextBand = false;
    static int Terms(int bands) { return bands; }
    template <class V>
    struct Lanes { V ratio[kRows][kHalves<V>]; };
    template <class V>
    static void Setup(const Tables &t, int i0, int j0, Lanes<V> &l)
    {
        for (int r = 0; r < kRows; ++r)
            for (int h = 0; h < kHalves<V>; ++h)
                l.ratio[r][h] = Splat<V>(t.sums[i0 + r]) / Load<V>(&t.sums[j0 + kWidth<V> * h]);
    }
    static double RowValue(const Tables &t, int i, int k) { return Mean(t, i, k); }
    template <class V>
    ALWAYS_INLINE static V Term(const Lanes<V> &l, int r, int h, double a, V b, V)
    {
        V d = Splat<V>(a) - l.ratio[r][h] * b;
        return d * d;
    }
    static double Finish(const Tables &, int, int, double sum) { return __builtin_sqrt(sum); }
};

struct Progressive {  // ((a_k - a_(k+1)) - b_k) - b_(k+1)
    static constexpr bool readsNextBand = true;
    static int Terms(int bands) { return bands - 1; }
    template <class V>
    struct Lanes {};
    template <class V>
    static void Setup(const Tables &, int, int, Lanes<V> &) {}
    static double RowValue(const Tables &t, int i, int k) { return Mean(t, i, k) - Mean(t, i, k + 1); }
    template <class V>
    ALWAYS_INLINE static V Term(const Lanes<V> &, int, int, double a, V b, V bNext)
    {
        V d = (Splat<V>(a) - b) - bNext;
        return d * d;
    }
    static double Finish(const Tables &, int, int, double sum) { return __builtin_sqrt(sum); }
};

struct SpectralAngle {  // P = sum a_k b_k; the squares are per signature
    static constexpr bool readsNextBand = false;
    static int Terms(int bands) { return bands; }
    template <class V>
    struct Lanes {};
    template <class V>
    static void Setup(const Tables &, int, int, Lanes<V> &) {}
    static double RowValue(const Tables &t, int i, int k) { return Mean(t, i, k); }
    template <class V>
    ALWAYS_INLINE static V Term(const Lanes<V> &, int, int, double a, V b, V)
    {
        return Splat<V>(a) * b;
    }
    static double Finish(const Tables &t, int i, int j, double p)
    {
        return SpectralAngleFromSums(p, t.squares[i], t.squares[j]);
    }
};

// One block: rows i0..i0+3 against columns j0..j0+7 (j0 a multiple of 8),
// all j0 > i0 + 3. rowValues[k * kRows + r] is the rule's row scalar.
template <class Rule, class V>
ALWAYS_INLINE void Block(const Tables &t, const double *rowValues, int i0, int j0, double *matrix)
{
    constexpr int halves = kHalves<V>, width = kWidth<V>;
    typename Rule::template Lanes<V> lanes;
    Rule::Setup(t, i0, j0, lanes);
    V acc[kRows][halves] = {};
    const int terms = Rule::Terms(t.bands);
    const double *column = &t.blockMeans[(size_t)(j0 / kLanes) * t.bands * kLanes];
    for (int k = 0; k < terms; ++k, column += kLanes) {
        V b[halves], c[halves];
        for (int h = 0; h < halves; ++h) {
            b[h] = Load<V>(column + h * width);
            c[h] = Rule::readsNextBand ? Load<V>(column + kLanes + h * width) : b[h];
        }
#pragma GCC unroll 4
        for (int r = 0; r < kRows; ++r) {
            double a = rowValues[k * kRows + r];
            for (int h = 0; h < halves; ++h) acc[r][h] += Rule::Term(lanes, r, h, a, b[h], c[h]);
        }
    }
    for (int r = 0; r < kRows; ++r) {
        // Indexed from the matrix itself: row 0's base is one before the
        // matrix, an address that may not be formed.
        size_t base = PackedRowBase(t.n, i0 + r);
        for (int l = 0; l < kLanes; ++l) {
            int j = j0 + l;
            matrix[base + j] = Rule::Finish(t, i0 + r, j, acc[r][l / width][l % width]);
        }
    }
}

// Blocks are visited panel by panel (kPanel column blocks, whose means stay
// in the second-level cache) and, inside a panel, row tile by row tile.
// Pairs outside whole blocks are computed by the scalar measure. The work is
// cut into parts (a run of tiles of one panel, or the scalar pairs of a run
// of tiles) that write disjoint entries, so any number of threads gives the
// same matrix.
constexpr int kPanel = 16;
constexpr int kTilesPerPart = 32;
constexpr size_t kRowValuesOnStack = 2048;  // 512 bands

struct Part {
    int panel;      // -1: the scalar pairs of the tiles
    int tileBegin;
    int tileEnd;
};

struct Fill {
    const Tables *tables;
    MeasureFunction measure;
    QSignature *const *rows;
    double *matrix;
    std::vector<Part> parts;
};

inline int FirstBlock(int i0) { return (i0 + kRows + kLanes - 1) / kLanes; }

// The pairs of rows i0..i0+3 that no whole block covers; the rows after the
// last whole tile go with the last part.
void ScalarPairs(const Fill &f, int tileBegin, int tileEnd)
{
    const Tables &t = *f.tables;
    const int n = t.n, blocks = n / kLanes, tiles = n / kRows;
    auto scalar = [&](int i, int j) { f.matrix[PackedRowBase(n, i) + j] = f.measure(f.rows[i], f.rows[j], t.bands); };
    for (int tile = tileBegin; tile < tileEnd; ++tile) {
        int i0 = tile * kRows, start = FirstBlock(i0) * kLanes;
        if (start > blocks * kLanes) start = blocks * kLanes;
        for (int i = i0; i < i0 + kRows; ++i) {
            for (int j = i + 1; j < start && j < n; ++j) scalar(i, j);
            for (int j = start > blocks * kLanes ? start : blocks * kLanes; j < n; ++j)
                if (j > i) scalar(i, j);
        }
    }
    if (tileEnd == tiles)
        for (int i = tiles * kRows; i < n; ++i)
            for (int j = i + 1; j < n; ++j) scalar(i, j);
}

template <class Rule, class V>
ALWAYS_INLINE void BlockedPart(const Fill &f, const Part &p)
{
    const Tables &t = *f.tables;
    if (p.panel < 0) {
        ScalarPairs(f, p.tileBegin, p.tileEnd);
        return;
    }
    const int blocks = t.n / kLanes;
    const int panelEnd = p.panel + kPanel < blocks ? p.panel + kPanel : blocks;
    // Parts run on worker threads, where nothing may throw: the row values
    // live on the stack, or in a heap block; without one, the part's pairs
    // are computed by the scalar measure, which gives the same bits.
    double onStack[kRowValuesOnStack];
    const size_t needed = (size_t)t.bands * kRows;
    double *rowValues = needed <= kRowValuesOnStack ? onStack : static_cast<double *>(qmsc_HeapMalloc(needed * sizeof(double)));
    for (int tile = p.tileBegin; tile < p.tileEnd; ++tile) {
        int i0 = tile * kRows;
        int b = FirstBlock(i0) > p.panel ? FirstBlock(i0) : p.panel;
        if (!rowValues) {
            for (int i = i0; i < i0 + kRows; ++i)
                for (int j = b * kLanes; j < panelEnd * kLanes; ++j)
                    f.matrix[PackedRowBase(t.n, i) + j] = f.measure(f.rows[i], f.rows[j], t.bands);
            continue;
        }
        for (int k = 0; k < Rule::Terms(t.bands); ++k)
            for (int r = 0; r < kRows; ++r) rowValues[k * kRows + r] = Rule::RowValue(t, i0 + r, k);
        for (; b < panelEnd; ++b) Block<Rule, V>(t, rowValues, i0, b * kLanes, f.matrix);
    }
    if (rowValues != onStack) qmsc_HeapFree(rowValues);
}

// The same code three times: for the baseline instruction set, for AVX2
// and for AVX-512 (chosen at run time). Lanes do the same IEEE operations
// either way, and -ffp-contract=off keeps multiply and add separate, so all
// give the same bits; 8 lanes do a block's row in one instruction, not two.
template <class Rule>
void PartBaseline(void *context, int index)
{
    auto *f = static_cast<const Fill *>(context);
    BlockedPart<Rule, v4d>(*f, f->parts[index]);
}

template <class Rule>
__attribute__((target("avx2"))) void PartAvx2(void *context, int index)
{
    auto *f = static_cast<const Fill *>(context);
    BlockedPart<Rule, v4d>(*f, f->parts[index]);
}

template <class Rule>
__attribute__((target("avx512f"))) void PartAvx512(void *context, int index)
{
    auto *f = static_cast<const Fill *>(context);
    BlockedPart<Rule, v8d>(*f, f->parts[index]);
}

void PlanParts(Fill &f)
{
    const int n = f.tables->n, blocks = n / kLanes, tiles = n / kRows;
    for (int tile = 0; tile < tiles; tile += kTilesPerPart)
        f.parts.push_back({-1, tile, tile + kTilesPerPart < tiles ? tile + kTilesPerPart : tiles});
    for (int panel = 0; panel < blocks; panel += kPanel) {
        int panelEnd = panel + kPanel < blocks ? panel + kPanel : blocks, tileEnd = 0;
        while (tileEnd < tiles && FirstBlock(tileEnd * kRows) < panelEnd) ++tileEnd;
        for (int tile = 0; tile < tileEnd; tile += kTilesPerPart)
            f.parts.push_back({panel, tile, tile + kTilesPerPart < tileEnd ? tile + kTilesPerPart : tileEnd});
    }
}

// Below this many pairs the threads cost more than they save.
constexpr size_t kPairsPerThread = 20000;

int ThreadsFor(int threads, int n)
{
    size_t pairs = (size_t)n * (n - 1) / 2;
    int most = (int)(pairs / kPairsPerThread) + 1;
    threads = ResolveWorkerCount(threads);
    return threads < most ? threads : most;
}

template <class Rule>
void FillMatrix(const Tables &t, MeasureFunction measure, QSignature *const *rows, double *matrix, int threads)
{
    Fill f{&t, measure, rows, matrix, {}};
    PlanParts(f);
    WorkerPart part = __builtin_cpu_supports("avx512f") ? PartAvx512<Rule>
                      : __builtin_cpu_supports("avx2")  ? PartAvx2<Rule>
                                                         : PartBaseline<Rule>;
    RunParts(ThreadsFor(threads, t.n), (int)f.parts.size(), part, &f);
}

void BuildTables(Tables &t, QSignature *const *rows, int n, int bands, bool squares)
{
    t.n = n;
    t.bands = bands;
    t.rowMeans.resize((size_t)n * bands);
    t.blockMeans.assign((size_t)(n / kLanes) * bands * kLanes, 0.0);
    t.sums.assign(n, 0.0);
    if (squares) t.squares.assign(n, 0.0);
    for (int j = 0; j < n; ++j)
        for (int k = 0; k < bands; ++k) {
            double m = rows[j]->stats[k].mean;
            t.rowMeans[(size_t)j * bands + k] = m;
            if (j < (n / kLanes) * kLanes) t.blockMeans[((size_t)(j / kLanes) * bands + k) * kLanes + j % kLanes] = m;
            t.sums[j] += m;
            if (squares) t.squares[j] += m * m;
        }
}

struct ScalarFill {
    MeasureFunction measure;
    QSignature *const *rows;
    int n;
    int bands;
    double *matrix;
};

constexpr int kRowsPerPart = 8;

void ScalarRows(void *context, int index)
{
    auto *f = static_cast<const ScalarFill *>(context);
    int end = (index + 1) * kRowsPerPart < f->n ? (index + 1) * kRowsPerPart : f->n;
    for (int i = index * kRowsPerPart; i < end; ++i) {
        size_t base = PackedRowBase(f->n, i);  // index, not pointer: row 0's base is before the matrix
        for (int j = i + 1; j < f->n; ++j) f->matrix[base + j] = f->measure(f->rows[i], f->rows[j], f->bands);
    }
}

void FillScalar(MeasureFunction measure, QSignature *const *rows, int n, int bands, double *matrix, int threads)
{
    ScalarFill f{measure, rows, n, bands, matrix};
    RunParts(ThreadsFor(threads, n), (n + kRowsPerPart - 1) / kRowsPerPart, ScalarRows, &f);
}

}  // namespace

double *AllocateDistanceMatrix(int n, QErrReport **slot)
{
    if (n <= 1) return nullptr;
    const size_t bytes = (size_t)n * (n - 1) / 2 * sizeof(double);
    const char *origin = "AllocateDistanceMatrix", *purpose = "for the distance matrix";
    if (!qmsc_FitsMemoryBudget((double)bytes, n, "signatures", purpose, origin, slot)) return nullptr;
    auto *matrix = static_cast<double *>(qmsc_HeapMalloc(bytes));
    if (!matrix) qmsc_ReportNoMemory((double)bytes, n, "signatures", purpose, origin, slot);
    if (matrix) AdviseHugePages(matrix, bytes);
    return matrix;
}

void AdviseHugePages(void *block, size_t bytes)
{
    constexpr uintptr_t hugePage = 2u << 20;
    if (bytes < 4 * hugePage) return;
    // Advice only, before the first touch; the page-aligned middle part.
    uintptr_t begin = (reinterpret_cast<uintptr_t>(block) + 4095) & ~(uintptr_t)4095;
    uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(uintptr_t)4095;
    madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
}

double *ComputeMeasureMatrix(int32_t measure, QSignature *const *rows, int n, int bands, int threads,
                             QErrReport **slot)
{
    double *matrix = AllocateDistanceMatrix(n, slot);
    if (!matrix) return nullptr;
    MeasureFunction function = LookupMeasure(measure);
    // The pairs run on several threads, which must find every inverse
    // settled: computing one is a write to the record.
    if (measure == MEASURE_DIVERGENCE)
        for (int i = 0; i < n; ++i) qsig_SignatureInverse(rows[i]);
    // Blocks pay off only with whole blocks and more than one band term.
    if (measure == MEASURE_DIVERGENCE || measure < 0 || measure >= MEASURE_COUNT || bands < 2 ||
        n < kRows + kLanes) {
        FillScalar(function, rows, n, bands, matrix, threads);
        return matrix;
    }
    Tables tables;
    try {
        BuildTables(tables, rows, n, bands, measure == MEASURE_SPECTRAL_ANGLE);
    } catch (const std::bad_alloc &) {  // no room for the band-major copy: pair by pair
        FillScalar(function, rows, n, bands, matrix, threads);
        return matrix;
    }
    try {
        switch (measure) {
        case MEASURE_EUCLIDEAN: FillMatrix<Euclidean>(tables, function, rows, matrix, threads); break;
        case MEASURE_NORMAL_MEAN: FillMatrix<NormalMean>(tables, function, rows, matrix, threads); break;
        case MEASURE_SCALED_MEAN: FillMatrix<ScaledMean>(tables, function, rows, matrix, threads); break;
        case MEASURE_PROGRESSIVE: FillMatrix<Progressive>(tables, function, rows, matrix, threads); break;
        default: FillMatrix<SpectralAngle>(tables, function, rows, matrix, threads); break;
        }
    } catch (const std::bad_alloc &) {  // no room for the plan of parts: pair by pair
        FillScalar(function, rows, n, bands, matrix, threads);
    }
    return matrix;
}
