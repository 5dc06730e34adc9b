// Agglomerative clustering by the generic algorithm: every step merges the
// closest pair of all clusters, found from each row's cached nearest row
// after it and a priority queue of the rows by that distance (D. Müllner,
// "Modern hierarchical, agglomerative clustering algorithms", 2011). It
// needs no property of the linkage, so it serves centroid and median, under
// which a merged cluster can come nearer to a third one than either part
// was.
#ifndef SIGARBOR_TOOL_GENERIC_LINKAGE_H
#define SIGARBOR_TOOL_GENERIC_LINKAGE_H

#include <cstdint>

#include "tool/cluster.h"

// Clusters the packed matrix of n items in place (consumed; no NaN entries:
// store those as +inf first). Returns n records from the host heap (n-1
// used; caller frees) in merge order, each joining the clusters that live on
// in rows lo and hi. Pairs at +inf are merged last, lowest rows first. NULL
// when n <= 1 or the heap is exhausted. The first scan of every row is
// shared by threads threads (0: DefaultWorkerCount()), the merges run on
// the caller.
MergeRecord *ClusterMatrixGeneric(double *matrix, int n, int32_t linkage, int threads = 0);
// The same on a copy of input (packed, read only) into matrix, made as the
// first scans go (entries squared when squared is true, NaN stored as +inf)
// so that the input is read once. *firstNotFinite is n(n-1)/2, or, when
// checks is true and an entry is NaN or infinite, that entry's index, and
// then nothing is clustered (NULL). input may be matrix itself.
MergeRecord *ClusterMatrixGenericFrom(const double *input, bool squared, bool checks, double *matrix, int n,
                                      int32_t linkage, int threads, size_t *firstNotFinite);

#endif
