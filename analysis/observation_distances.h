// Distances between the rows of an observation matrix under the metrics
// that SciPy's pdist names, in the packed order of the distance matrix.
#ifndef SIGARBOR_ANALYSIS_OBSERVATION_DISTANCES_H
#define SIGARBOR_ANALYSIS_OBSERVATION_DISTANCES_H

#include <cstddef>

enum ObservationMetric : int {
    METRIC_EUCLIDEAN = 0,    // sqrt(sum (u_k - v_k)^2)
    METRIC_SQEUCLIDEAN = 1,  // sum (u_k - v_k)^2
    METRIC_CITYBLOCK = 2,    // sum |u_k - v_k|
    METRIC_COSINE = 3,       // 1 - u.v / (|u| |v|), the quotient clipped to [-1, 1]
    METRIC_CORRELATION = 4,  // the cosine distance of the rows less their means
    METRIC_CHEBYSHEV = 5,    // max |u_k - v_k|
    METRIC_COUNT = 6
};

// The metric of a name ("euclidean", ..., "chebyshev"), or -1.
int LookupObservationMetric(const char *name);
// The names in code order, for messages; static text.
const char *ObservationMetricName(int metric);

// Fills out[0 .. n(n-1)/2) with the distances of the n rows of x (row-major,
// `columns` values each): entry (i, j), i < j, at i*n - i*(i+1)/2 + (j-i-1).
// Rows are shared among `threads` threads (0: DefaultWorkerCount()); every
// pair sums its terms in column order, so the result does not depend on the
// thread count. False when memory for the metric's per-row
// values runs out (out is then undefined).
bool ComputeObservationDistances(int metric, const double *x, int n, int columns, double *out, int threads);

#endif
