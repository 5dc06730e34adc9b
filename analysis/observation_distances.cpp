// Row-to-row distances of an observation matrix. The metric is chosen once;
// each pair runs one tight loop over the columns in order.
#include "analysis/observation_distances.h"

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "tool/cluster.h"
#include "tool/worker_team.h"

namespace {

// What a pair function reads: the rows, and for the angular metrics the
// (centred) rows and their norms, made once per matrix.
struct Rows {
    const double *values;  // n x columns, row-major; the caller's or `centred`
    int columns;
    std::vector<double> centred;
    std::vector<double> norms;
};

typedef double (*PairFunction)(const Rows &rows, int i, int j);

inline const double *Row(const Rows &r, int i) { return r.values + (size_t)i * r.columns; }

double SquaredEuclidean(const Rows &r, int i, int j)
{
    const double *u = Row(r, i), *v = Row(r, j);
    double sum = 0.0;
    for (int k = 0; k < r.columns; ++k) {
        double d = u[k] - v[k];
        sum += d * d;
    }
    return sum;
}

double Euclidean(const Rows &r, int i, int j) { return std::sqrt(SquaredEuclidean(r, i, j)); }

double CityBlock(const Rows &r, int i, int j)
{
    const double *u = Row(r, i), *v = Row(r, j);
    double sum = 0.0;
    for (int k = 0; k < r.columns; ++k) sum += std::fabs(u[k] - v[k]);
    return sum;
}

double Chebyshev(const Rows &r, int i, int j)
{
    const double *u = Row(r, i), *v = Row(r, j);
    double largest = 0.0;
    for (int k = 0; k < r.columns; ++k) {
        double d = std::fabs(u[k] - v[k]);
        if (d > largest) largest = d;
    }
    return largest;
}

// Rounding can carry the quotient of (nearly) parallel rows just past 1.
double Cosine(const Rows &r, int i, int j)
{
    const double *u = Row(r, i), *v = Row(r, j);
    double dot = 0.0;
    for (int k = 0; k < r.columns; ++k) dot += u[k] * v[k];
    double c = dot / (r.norms[i] * r.norms[j]);
    if (std::fabs(c) > 1.0) c = std::copysign(1.0, c);
    return 1.0 - c;
}

struct Metric {
    const char *name;
    PairFunction pair;
    bool centre;  // rows less their means first
    bool norms;   // row norms needed
};

constexpr Metric metrics[METRIC_COUNT] = {
    {"euclidean", Euclidean, false, false},          /* METRIC_EUCLIDEAN */
    {"sqeuclidean", SquaredEuclidean, false, false}, /* METRIC_SQEUCLIDEAN */
    {"cityblock", CityBlock, false, false},          /* METRIC_CITYBLOCK */
    {"cosine", Cosine, false, true},                 /* METRIC_COSINE */
    {"correlation", Cosine, true, true},             /* METRIC_CORRELATION */
    {"chebyshev", Chebyshev, false, false},          /* METRIC_CHEBYSHEV */
};

void Prepare(Rows &r, const Metric &m, const double *x, int n)
{
    r.values = x;
    if (m.centre) {
        r.centred.assign(x, x + (size_t)n * r.columns);
        for (int i = 0; i < n; ++i) {
            double *row = &r.centred[(size_t)i * r.columns], mean = 0.0;
            for (int k = 0; k < r.columns; ++k) mean += row[k];
            mean /= r.columns;
            for (int k = 0; k < r.columns; ++k) row[k] -= mean;
        }
        r.values = r.centred.data();
    }
    if (m.norms) {
        r.norms.resize(n);
        for (int i = 0; i < n; ++i) {
            const double *row = Row(r, i);
            double sum = 0.0;
            for (int k = 0; k < r.columns; ++k) sum += row[k] * row[k];
            r.norms[i] = std::sqrt(sum);
        }
    }
}

void FillRows(const Rows &r, PairFunction pair, int n, int first, int end, double *out)
{
    for (int i = first; i < end; ++i) {
        size_t base = PackedRowBase(n, i);  // index, not pointer: row 0's base is before the matrix
        for (int j = i + 1; j < n; ++j) out[base + j] = pair(r, i, j);
    }
}

// Row ranges of about equal pair counts (row i has n - 1 - i pairs).
std::vector<int> SplitRows(int n, int parts)
{
    std::vector<int> bounds{0};
    const double total = (double)n * (n - 1) / 2;
    double done = 0.0;
    for (int i = 0; i < n && (int)bounds.size() < parts; ++i) {
        done += n - 1 - i;
        if (done >= total * bounds.size() / parts) bounds.push_back(i + 1);
    }
    bounds.push_back(n);
    return bounds;
}

struct Fill {
    const Rows *rows;
    PairFunction pair;
    int n;
    const std::vector<int> *bounds;
    double *out;
};

void FillPart(void *context, int part)
{
    auto *f = static_cast<Fill *>(context);
    FillRows(*f->rows, f->pair, f->n, (*f->bounds)[part], (*f->bounds)[part + 1], f->out);
}

}  // namespace

int LookupObservationMetric(const char *name)
{
    for (int m = 0; name && m < METRIC_COUNT; ++m)
        if (!std::strcmp(metrics[m].name, name)) return m;
    return -1;
}

const char *ObservationMetricName(int metric)
{
    return metric >= 0 && metric < METRIC_COUNT ? metrics[metric].name : "";
}

bool ComputeObservationDistances(int metric, const double *x, int n, int columns, double *out, int threads)
{
    if (metric < 0 || metric >= METRIC_COUNT) return false;
    if (n < 2) return true;
    const Metric &m = metrics[metric];
    Rows rows{x, columns, {}, {}};
    try {
        Prepare(rows, m, x, n);
        // Parts enough for every member to take several, so that a busy
        // member does not hold the others up.
        std::vector<int> bounds = SplitRows(n, 64);
        if ((double)n * n * columns < 4e6) threads = 1;  // not worth a thread
        Fill fill{&rows, m.pair, n, &bounds, out};
        RunParts(threads, (int)bounds.size() - 1, FillPart, &fill);
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}
