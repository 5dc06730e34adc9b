// linkage(): SciPy's names by the algorithms suited to them, the tool's own
// rules under the ".D" names, and SciPy's linkage matrix. The input is
// copied once into the working matrix (the clustering overwrites it),
// squared on the way where the method wants squares, and the GIL is released
// from the copy to the last row of the result.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "analysis/observation_distances.h"
#include "python/bindings.h"
#include "tool/choices.h"
#include "tool/cluster.h"
#include "tool/generic_linkage.h"
#include "tool/nn_chain.h"
#include "tool/single_linkage.h"
#include "tool/square_matrix.h"
#include "tool/worker_team.h"

namespace {

enum Algorithm {
    SPANNING_TREE,  // reads the input itself
    NEAREST_NEIGHBOUR_CHAIN,
    GENERIC,        // the closest pair of all clusters at every step
    PROCEDURE,      // the tool's stored-matrix procedure, in its merge order
};

struct LinkageMethod {
    const char *name;
    int32_t code;         // the tool's linkage code
    Algorithm algorithm;
    bool squared;         // clusters squared Euclidean distances, reports the square roots of the heights
    bool sortByHeight;    // rows in ascending height, as SciPy sorts its monotone methods
    bool euclideanOnly;   // observations must be compared with the Euclidean metric
};

// SciPy's names give SciPy's results; the ".D" names are the tool's own
// rules on the distances as given, in the tool's merge order.
constexpr LinkageMethod methods[] = {
    {"single", LINKAGE_SINGLE, SPANNING_TREE, false, true, false},
    {"complete", LINKAGE_COMPLETE, NEAREST_NEIGHBOUR_CHAIN, false, true, false},
    {"average", LINKAGE_GROUP_AVERAGE, NEAREST_NEIGHBOUR_CHAIN, false, true, false},
    {"weighted", LINKAGE_SIMPLE_AVERAGE, NEAREST_NEIGHBOUR_CHAIN, false, true, false},
    {"centroid", LINKAGE_CENTROID, GENERIC, true, false, true},
    {"median", LINKAGE_MEDIAN, GENERIC, true, false, true},
    {"ward", LINKAGE_WARD, NEAREST_NEIGHBOUR_CHAIN, true, true, true},
    {"ward.D", LINKAGE_WARD, PROCEDURE, false, false, false},
    {"centroid.D", LINKAGE_CENTROID, PROCEDURE, false, false, false},
    {"median.D", LINKAGE_MEDIAN, PROCEDURE, false, false, false},
};

const LinkageMethod &LookupMethod(const std::string &name)
{
    for (const LinkageMethod &m : methods)
        if (name == m.name) return m;
    std::string known;
    for (const LinkageMethod &m : methods) known += std::string(known.empty() ? "" : ", ") + m.name;
    throw py::value_error("unknown linkage method '" + name + "' (expected one of " + known + ")");
}

// Observations from the length of a condensed matrix; 0 when the length is
// not n(n-1)/2 for any n >= 2.
int ObservationsOf(size_t length)
{
    double root = std::floor((1.0 + std::sqrt(1.0 + 8.0 * (double)length)) / 2.0);
    for (double n = root - 1; n <= root + 1; ++n)
        if (n >= 2 && n < INT32_MAX && (size_t)n * ((size_t)n - 1) / 2 == length) return (int)n;
    return 0;
}

// The input pass, shared by the cores: the first entry that is not finite
// (when checking), and the copy for the clustering (squared when the method
// wants squares, NaN stored as +inf, larger than every number; none when
// `copy` is null; it may be the input itself).
struct InputPass {
    const double *input;
    size_t count;
    bool check;
    bool square;
    double *copy;
    std::vector<size_t> firstBad;  // per part; count when none
};

constexpr size_t kPassChunk = 1 << 17;
// Entries per thread of the pass (8 MB of input).
constexpr double kEntriesPerThread = 1 << 20;

void InputPassPart(void *context, int part)
{
    auto *p = static_cast<InputPass *>(context);
    const size_t begin = (size_t)part * kPassChunk, end = std::min(p->count, begin + kPassChunk);
    size_t &bad = p->firstBad[part];
    for (size_t e = begin; p->check && e < end && bad == p->count; ++e)
        if (!std::isfinite(p->input[e])) bad = e;
    if (!p->copy) return;
    const double *in = p->input;
    double *out = p->copy;
    if (p->square)
        for (size_t e = begin; e < end; ++e) {
            const double v = in[e] * in[e];
            out[e] = v == v ? v : HUGE_VAL;
        }
    else
        for (size_t e = begin; e < end; ++e) out[e] = in[e] == in[e] ? in[e] : HUGE_VAL;
}

// The index of the first entry that is not finite, or count.
size_t RunInputPass(const double *input, size_t count, bool check, bool square, double *copy, int threads)
{
    const int parts = (int)((count + kPassChunk - 1) / kPassChunk);
    InputPass pass{input, count, check, square, copy, std::vector<size_t>(parts, count)};
    RunParts(WorkersFor(threads, (double)count, kEntriesPerThread), parts, InputPassPart, &pass);
    return parts ? *std::min_element(pass.firstBad.begin(), pass.firstBad.end()) : count;
}

// SciPy's labelling: the clusters a row joins are found from its two leaves
// by union-find over cluster ids, and the row's new cluster is n + row.
int FindCluster(std::vector<int> &parent, int id)
{
    while (parent[id] != id) {
        parent[id] = parent[parent[id]];
        id = parent[id];
    }
    return id;
}

void FillLinkageMatrix(const MergeRecord *merges, int n, const LinkageMethod &method, double *z)
{
    std::vector<int> order(n - 1);
    std::iota(order.begin(), order.end(), 0);
    if (method.sortByHeight)
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return merges[a].distance < merges[b].distance; });
    std::vector<int> parent(2 * (size_t)n - 1), size(2 * (size_t)n - 1, 1);
    std::iota(parent.begin(), parent.end(), 0);
    for (int row = 0; row + 1 < n; ++row) {
        const MergeRecord &m = merges[order[row]];
        int a = FindCluster(parent, m.lo), b = FindCluster(parent, m.hi), joined = n + row;
        parent[a] = parent[b] = joined;
        size[joined] = size[a] + size[b];
        double *out = z + 4 * (size_t)row;
        out[0] = std::min(a, b);
        out[1] = std::max(a, b);
        out[2] = method.squared ? std::sqrt(m.distance) : m.distance;
        out[3] = size[joined];
    }
}

MergeRecord *SpanningTreeMerges(const double *matrix, int n, int threads, bool *allFinite = nullptr)
{
    auto *merges = static_cast<MergeRecord *>(qmsc_HeapMalloc((size_t)n * sizeof(MergeRecord)));
    if (merges && !SingleLinkageSpanningTree(matrix, n, merges, threads, allFinite)) {
        qmsc_HeapFree(merges);
        merges = nullptr;
    }
    return merges;
}

// The merges of the method on `matrix` (consumed); NULL when memory runs out.
MergeRecord *Cluster(double *matrix, int n, const LinkageMethod &method, int threads)
{
    switch (method.algorithm) {
    case SPANNING_TREE: return SpanningTreeMerges(matrix, n, threads);
    case NEAREST_NEIGHBOUR_CHAIN: return ClusterMatrixByChain(matrix, n, method.code);
    case GENERIC: return ClusterMatrixGeneric(matrix, n, method.code, threads);
    case PROCEDURE: break;
    }
    return ClusterMatrix(matrix, n, method.code, threads);
}

// The chain works on the square matrix up to this many items (2 GB), while
// it takes at most half the memory budget: its searches then read whole
// rows, not one entry a row, which at 10,000 items makes it about 1.5
// times faster. The generic algorithm reads rows after the diagonal in
// either layout, and is faster on the packed one.
constexpr int kSquareChainLimit = 16384;

bool OnSquare(int n, const LinkageMethod &method)
{
    return method.algorithm == NEAREST_NEIGHBOUR_CHAIN && n <= kSquareChainLimit &&
           SquareMatrixBytes(n) <= (double)qmsc_MemoryBudget() / 2;
}

// The merges of the method on the square matrix of `packed` (read only);
// NULL when memory runs out. When checking, *bad is the first entry that is
// not finite (n(n-1)/2 when none), and with one nothing is clustered.
MergeRecord *ClusterOnSquare(const double *packed, int n, const LinkageMethod &method, bool squared, bool checks,
                             size_t *bad, int threads)
{
    QErrReport *slot = nullptr;
    size_t first = 0;
    HeapPointer<double> square(SquareFromPacked(packed, n, squared, threads, &slot, &first));
    if (!square) ThrowOutOfMemory(&slot, "no room for the working matrix");
    qerr_DeleteErrorReportEx(&slot);
    if (checks && first != (size_t)n * (n - 1) / 2) {
        *bad = first;
        return nullptr;
    }
    return ClusterSquareByChain(square.get(), n, method.code);
}

bool Finish(MergeRecord *merges, int n, const LinkageMethod &method, double *z)
{
    HeapPointer<MergeRecord> owner(merges);
    if (!merges) return false;
    FillLinkageMatrix(merges, n, method, z);
    return true;
}

py::array_t<double> NewLinkageMatrix(int n) { return py::array_t<double>({(py::ssize_t)n - 1, (py::ssize_t)4}); }

HeapPointer<double> NewWorkingMatrix(int n)
{
    QErrReport *slot = nullptr;
    HeapPointer<double> matrix(AllocateDistanceMatrix(n, &slot));
    if (!matrix) ThrowOutOfMemory(&slot, "no room for the distance matrix");
    qerr_DeleteErrorReportEx(&slot);
    return matrix;
}

[[noreturn]] void NotFinite(size_t entry, const char *what)
{
    throw py::value_error(std::string(what) + " holds a value that is not finite (NaN or infinity) at entry " +
                          std::to_string(entry) + "; linkage(..., checks=False) clusters it anyway, as larger "
                          "than every number");
}

py::array_t<double> LinkageOfCondensed(const DoubleArray &y, const std::string &methodName, bool checks, int threads)
{
    const LinkageMethod &method = LookupMethod(methodName);
    if (y.ndim() != 1) throw py::value_error("a condensed distance matrix is one-dimensional");
    const size_t count = (size_t)y.size();
    const int n = ObservationsOf(count);
    if (n == 0)
        throw py::value_error("a condensed distance matrix of " + std::to_string(count) +
                              " entries: expected n(n-1)/2 entries for some n >= 2");
    py::array_t<double> z = NewLinkageMatrix(n);
    double *out = z.mutable_data();
    const double *input = y.data();
    size_t bad = count;
    bool done = false;
    {
        py::gil_scoped_release unlocked;
        if (method.algorithm == SPANNING_TREE) {  // reads the input as it is, and checks it on the way
            bool finite = true;
            MergeRecord *merges = SpanningTreeMerges(input, n, threads, &finite);
            if (checks && merges && !finite) {
                qmsc_HeapFree(merges);
                merges = nullptr;
                bad = RunInputPass(input, count, true, false, nullptr, threads);
            }
            done = Finish(merges, n, method, out);
        } else if (OnSquare(n, method)) {
            done = Finish(ClusterOnSquare(input, n, method, method.squared, checks, &bad, threads), n, method, out);
        } else if (method.algorithm == GENERIC) {  // copies the input as it first scans it
            HeapPointer<double> matrix = NewWorkingMatrix(n);
            done = Finish(ClusterMatrixGenericFrom(input, method.squared, checks, matrix.get(), n, method.code,
                                                   threads, &bad),
                          n, method, out);
        } else {
            HeapPointer<double> matrix = NewWorkingMatrix(n);
            bad = RunInputPass(input, count, checks, method.squared, matrix.get(), threads);
            if (bad == count) done = Finish(Cluster(matrix.get(), n, method, threads), n, method, out);
        }
    }
    if (bad != count) NotFinite(bad, "the distance matrix");
    if (!done) throw std::bad_alloc();
    return z;
}

int LookupMetric(const std::string &name)
{
    int metric = LookupObservationMetric(name.c_str());
    if (metric >= 0) return metric;
    std::string known;
    for (int m = 0; m < METRIC_COUNT; ++m) known += std::string(m ? ", " : "") + ObservationMetricName(m);
    throw py::value_error("unknown metric '" + name + "' (expected one of " + known + ")");
}

void CheckObservations(const DoubleArray &x)
{
    if (x.ndim() != 2) throw py::value_error("observations are a two-dimensional array, one row each");
    if (x.shape(0) >= INT32_MAX || x.shape(1) >= INT32_MAX)
        throw py::value_error("more observations or columns than 2^31 - 1");
}

py::array_t<double> LinkageOfObservations(const DoubleArray &x, const std::string &methodName,
                                          const std::string &metricName, bool checks, int threads)
{
    const LinkageMethod &method = LookupMethod(methodName);
    const int metric = LookupMetric(metricName);
    if (method.euclideanOnly && metric != METRIC_EUCLIDEAN)
        throw py::value_error("Method '" + methodName + "' requires the distance metric to be Euclidean");
    CheckObservations(x);
    if (x.shape(0) < 2)
        throw py::value_error("linkage needs at least two observations, found " + std::to_string(x.shape(0)));
    const int n = (int)x.shape(0), columns = (int)x.shape(1);
    const size_t count = (size_t)n * (n - 1) / 2;
    // Squares straight from the observations, rather than square roots squared again.
    const int computed = method.squared ? METRIC_SQEUCLIDEAN : metric;
    py::array_t<double> z = NewLinkageMatrix(n);
    double *out = z.mutable_data();
    const double *input = x.data();
    size_t bad = count;
    bool done = false;
    {
        py::gil_scoped_release unlocked;
        HeapPointer<double> matrix = NewWorkingMatrix(n);
        done = ComputeObservationDistances(computed, input, n, columns, matrix.get(), threads);
        if (done && OnSquare(n, method)) {
            done = Finish(ClusterOnSquare(matrix.get(), n, method, false, checks, &bad, threads), n, method, out);
        } else if (done && method.algorithm == GENERIC) {
            done = Finish(ClusterMatrixGenericFrom(matrix.get(), false, checks, matrix.get(), n, method.code,
                                                   threads, &bad),
                          n, method, out);
        } else if (done) {
            bad = RunInputPass(matrix.get(), count, checks, false, matrix.get(), threads);
            if (bad == count) done = Finish(Cluster(matrix.get(), n, method, threads), n, method, out);
        }
    }
    if (bad != count) NotFinite(bad, "the distances of the observations");
    if (!done) throw std::bad_alloc();
    return z;
}

py::array_t<double> ObservationDistances(const DoubleArray &x, const std::string &metricName, int threads)
{
    const int metric = LookupMetric(metricName);
    CheckObservations(x);
    const int n = (int)x.shape(0), columns = (int)x.shape(1);
    const size_t count = n > 1 ? (size_t)n * (n - 1) / 2 : 0;
    py::array_t<double> y((py::ssize_t)count);
    double *out = y.mutable_data();
    const double *input = x.data();
    bool done = false;
    {
        py::gil_scoped_release unlocked;
        done = ComputeObservationDistances(metric, input, n, columns, out, threads);
    }
    if (!done) throw std::bad_alloc();
    return y;
}

}  // namespace

void RegisterLinkage(py::module_ &m)
{
    m.def("linkage_condensed", &LinkageOfCondensed, py::arg("y"), py::arg("method"), py::arg("checks"),
          py::arg("threads"));
    m.def("linkage_observations", &LinkageOfObservations, py::arg("x"), py::arg("method"), py::arg("metric"),
          py::arg("checks"), py::arg("threads"));
    m.def("observation_distances", &ObservationDistances, py::arg("x"), py::arg("metric"), py::arg("threads"));
    py::list names;
    for (const LinkageMethod &method : methods) names.append(method.name);
    m.attr("LINKAGE_METHODS") = py::tuple(names);
    py::list metrics;
    for (int metric = 0; metric < METRIC_COUNT; ++metric) metrics.append(ObservationMetricName(metric));
    m.attr("OBSERVATION_METRICS") = py::tuple(metrics);
}
