// Distance matrix and agglomerative clustering, shared by the tool and the
// command line.
#ifndef SIGARBOR_CLUSTER_H
#define SIGARBOR_CLUSTER_H

#include <cstddef>
#include <cstdint>

#include "orvix.h"
#include "tool/choices.h"

struct MergeRecord {
    int32_t lo;       // lower row; the merged cluster lives on here
    int32_t hi;       // higher row; retired
    double distance;  // distance at which the two clusters merged
};

// The packed upper triangle of n items without the diagonal holds pair
// (i, j), i < j, at i*n - i*(i+1)/2 + (j-i-1), row by row: R's dist and
// SciPy's condensed order. PackedRowBase(n, i) + j is that index, so that a
// loop over j adds j alone.
inline size_t PackedRowBase(int n, int i) { return (size_t)i * n - (size_t)i * (i + 1) / 2 - (size_t)i - 1; }
inline size_t PackedIndex(int n, int i, int j) { return PackedRowBase(n, i) + (size_t)j; }

// Room for the packed matrix of n signatures, n*(n-1)/2 doubles, from the
// host heap (caller frees; NULL when n <= 1). NULL with a report in *slot
// (when slot is not NULL) when the matrix would exceed the memory budget or
// the system refuses it. Large
// matrices are laid out on huge pages where the system offers them: the
// clustering reads matrix columns, one row apart each, and with small pages
// nearly every such read misses the address translation cache.
double *AllocateDistanceMatrix(int n, QErrReport **slot = nullptr);
// Asks for huge pages under a large block not yet touched (advice only).
void AdviseHugePages(void *block, size_t bytes);

// Packed upper triangle without the diagonal, n*(n-1)/2 doubles from the
// host heap (caller frees; NULL when n <= 1); entry (i, j), i < j, at
// PackedIndex(n, i, j). rows[i] is signature i. Filled by threads
// threads (0: DefaultWorkerCount()); the bits do not depend on their number.
// NULL with a report in *slot as for AllocateDistanceMatrix.
double *ComputeMeasureMatrix(int32_t measure, QSignature *const *rows, int n, int bands, int threads = 0,
                             QErrReport **slot = nullptr);
// Clusters the matrix in place; returns n records (n-1 used) from the host
// heap (caller frees; NULL when n <= 1). A code outside first..last keeps
// the distance to the retained cluster. On threads threads (0:
// DefaultWorkerCount()); the merges do not depend on their number.
MergeRecord *ClusterMatrix(double *matrix, int n, int32_t linkage, int threads = 0);
// The same by the stored-matrix procedure alone, also for single linkage,
// which ClusterMatrix reads off a spanning tree when that decides the merges.
MergeRecord *ClusterMatrixByProcedure(double *matrix, int n, int32_t linkage, int threads = 0);
// The same, except that centroid and median join the closest pair of all
// clusters at every step, like the generic algorithm of SciPy and R's
// hclust: the tool's own procedure repairs only the rows that pointed at the
// merged pair, and for these two rules its tree can differ from theirs.
// Other codes give ClusterMatrix's merges.
MergeRecord *ClusterMatrixClosestPair(double *matrix, int n, int32_t linkage, int threads = 0);
// The merges of ClusterMatrix, leaving matrix as it is: single linkage reads
// it alone when it can, anything else clusters a copy. NULL with a report in
// *slot when there is no room for the copy.
MergeRecord *ClusterMatrixKeeping(const double *matrix, int n, int32_t linkage, int threads = 0,
                                  QErrReport **slot = nullptr);

#endif
