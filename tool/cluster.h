// Distance matrix and agglomerative clustering, shared by the tool and the
// command line.
#ifndef SIGARBOR_CLUSTER_H
#define SIGARBOR_CLUSTER_H

#include <cstdint>

#include "orvix.h"

struct MergeRecord {
    int32_t lo;       // lower row; the merged cluster lives on here
    int32_t hi;       // higher row; retired
    double distance;  // distance at which the two clusters merged
};

// Room for the packed matrix of n signatures, n*(n-1)/2 doubles, from the
// host heap (caller frees; NULL when n <= 1 or out of memory). Large
// matrices are laid out on huge pages where the system offers them: the
// clustering reads matrix columns, one row apart each, and with small pages
// nearly every such read misses the address translation cache.
double *AllocateDistanceMatrix(int n);

// Packed upper triangle without the diagonal, n*(n-1)/2 doubles from the
// host heap (caller frees; NULL when n <= 1); entry (i, j), i < j, at
// i*n - i*(i+1)/2 + (j-i-1). rows[i] is signature i.
double *ComputeMeasureMatrix(int32_t measure, QSignature *const *rows, int n, int bands);
// Clusters the matrix in place; returns n records (n-1 used) from the host
// heap (caller frees; NULL when n <= 1).
MergeRecord *ClusterMatrix(double *matrix, int n, uint32_t linkage);
// The same, except that centroid (4) and median (5) join the closest pair of
// all clusters at every step, like the generic algorithm of SciPy and R's
// hclust: the tool's own procedure repairs only the rows that pointed at the
// merged pair, and for these two rules its tree can differ from theirs. Other
// codes give ClusterMatrix's merges.
MergeRecord *ClusterMatrixClosestPair(double *matrix, int n, uint32_t linkage);
// Single linkage from the minimum spanning tree of the matrix, which is
// only read: the merges of ClusterMatrix(matrix, n, 0) wherever no two
// distances tie, in ascending distance. NULL when n <= 1 or out of memory.
MergeRecord *ClusterSpanningTree(const double *matrix, int n);

#endif
