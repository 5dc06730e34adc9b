// Reading a merge list as a tree: memberships at a cut and the cophenetic
// correlation. Used by `sigarbor cluster`.
#ifndef SIGARBOR_ANALYSIS_TREE_CUT_H
#define SIGARBOR_ANALYSIS_TREE_CUT_H

#include <string>
#include <vector>

#include "tool/cluster.h"

// Cluster number (1, 2, ... in the order of each cluster's first leaf) of
// every signature 0..n-1 once the first n-k merges are applied (k clusters).
std::vector<int> CutByCount(const MergeRecord *merges, int n, int k);
// The same for the merges applied in merge order while their distance is <= height.
// Both return an empty vector for k outside 1..n, a NaN height, or a merge
// naming a row outside 0..n-1. With inversions (centroid, median) the height
// cut stops at the first merge above height, so it is always the cut by count
// for some k: a later merge below height is not taken.
std::vector<int> CutByHeight(const MergeRecord *merges, int n, double height);
// The memberships as CSV: the header "index,name,cluster", then one line per
// signature, its name as CsvField writes it.
std::string MembershipsCsv(const std::vector<int> &cluster, const std::vector<std::string> &names);
// Pearson correlation of the packed input distances with the tree's
// cophenetic distances; NaN when either has no variance.
double CopheneticCorrelation(const double *distances, const MergeRecord *merges, int n);

#endif
