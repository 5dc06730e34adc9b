// Agglomerative clustering by the nearest-neighbour chain, for the
// reducible linkages: those under which a merged cluster is never nearer to
// a third one than the nearer of its two parts was (single, complete, both
// averages, Ward). Each step of the chain moves to the nearest cluster of
// its last one, and two clusters that are each other's nearest are merged
// at once; under a reducible linkage that merge is one the closest-pair
// procedure would also make, so the tree is the same, found in another
// order (M. Bruynooghe 1977; F. Murtagh, "A survey of recent advances in
// hierarchical clustering algorithms", Computer Journal 26, 1983;
// D. Müllner, "Modern hierarchical, agglomerative clustering algorithms",
// 2011).
#ifndef SIGARBOR_TOOL_NN_CHAIN_H
#define SIGARBOR_TOOL_NN_CHAIN_H

#include <cstdint>

#include "tool/cluster.h"

// Clusters the packed matrix of n items in place (it is consumed; entries
// must not be NaN: store those as +inf first). Returns n records from the
// host heap (n-1 used; caller frees), each joining the clusters that live on
// in rows lo and hi at the distance of the merge, in the order the chain
// found them, not by height: sorted by height (stably) they are the tree's
// merges from the bottom up. NULL when n <= 1, for a linkage that is not
// reducible (centroid, median), or when the heap is exhausted. One thread.
// Ties go to the chain's previous cluster, which ends the chain, so +inf
// entries (unrelated items) merge too.
MergeRecord *ClusterMatrixByChain(double *matrix, int n, int32_t linkage);
// The same on the square matrix of SquareFromPacked (square_matrix.h),
// which it overwrites: twice the memory, about half the time.
MergeRecord *ClusterSquareByChain(double *square, int n, int32_t linkage);

#endif
