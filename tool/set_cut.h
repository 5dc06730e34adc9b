// The tree's cut of a signature set: cluster, then cut by count or height,
// as `sigarbor cluster --cut-count/--cut-height` prints it. Shared by the
// merging front ends so that they pool exactly the clusters the tree shows.
#ifndef SIGARBOR_TOOL_SET_CUT_H
#define SIGARBOR_TOOL_SET_CUT_H

#include <cstdint>
#include <string>
#include <vector>

#include "orvix.h"

struct TreeCut {
    bool byHeight;  // false: count clusters; true: merges at or below height
    int count;
    double height;
};

// Cluster number (1, 2, ... by first row) of every signature of set, with
// the given measure and linkage codes. Empty and a message in *error when
// the count is outside 1..n, the divergence is refused or memory runs out.
std::vector<int> CutSignatureSet(const QSignatureSet *set, int32_t measure, int32_t linkage, const TreeCut &cut,
                                 std::string *error);

#endif
