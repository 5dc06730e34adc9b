// The square working matrix: both triangles of a packed distance matrix, so
// that every row is whole and contiguous (twice the memory of the packed
// one), for the clustering algorithms whose searches read whole rows
// (nn_chain.h, generic_linkage.h).
#ifndef SIGARBOR_TOOL_SQUARE_MATRIX_H
#define SIGARBOR_TOOL_SQUARE_MATRIX_H

#include "tool/cluster.h"

// Bytes of the square matrix of n items.
inline double SquareMatrixBytes(int n) { return (double)n * n * sizeof(double); }

// The n x n matrix of the packed one (read, not changed), entries squared
// when squared is true, NaN stored as +inf, +inf on the diagonal; from the
// host heap (caller frees). Filled in tiles by threads threads (0:
// DefaultWorkerCount()). *firstNotFinite (when not NULL) is set to the
// packed index of the first entry that is NaN or infinite, n(n-1)/2 when
// there is none. NULL when n <= 1, or with a report in *slot when it would
// exceed the memory budget or the system refuses it.
double *SquareFromPacked(const double *packed, int n, bool squared, int threads, QErrReport **slot = nullptr,
                         size_t *firstNotFinite = nullptr);

#endif
