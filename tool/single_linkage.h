// Single linkage read off a minimum spanning tree of the packed matrix.
#ifndef SIGARBOR_TOOL_SINGLE_LINKAGE_H
#define SIGARBOR_TOOL_SINGLE_LINKAGE_H

#include "tool/cluster.h"

// Fills merges[0..n-2] with exactly the merges the stored-matrix procedure
// gives for single linkage, and returns true, when the spanning tree decides
// them alone: no two of its finite edges are equal and none is zero (which
// could be -0 or +0). Otherwise returns false, and the caller runs the
// procedure. Never writes the matrix. On one thread it reads the matrix
// once, row by row; on threads threads (0: DefaultWorkerCount()) once, and
// once more for each round that joins points far from all others.
bool SingleLinkageFromSpanningTree(const double *matrix, int n, MergeRecord *merges, int threads = 1);
// The spanning tree's merges whatever its heights: sorted by height they
// are a single-linkage tree (among equal heights in some order of their
// own). False only when there is no room for the tree. Among equal heights
// in the order of Sibson's steps, on the calling thread; when no heights
// tie, by a team of threads threads (0: DefaultWorkerCount()) from 2100
// points, else by Prim's rule up to 2600 points. *allFinite (when given)
// tells whether every entry of the matrix is finite.
bool SingleLinkageSpanningTree(const double *matrix, int n, MergeRecord *merges, int threads = 1,
                               bool *allFinite = nullptr);

#endif
