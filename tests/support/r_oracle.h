// R as an oracle for clustering: many distance matrices through one Rscript
// run, since starting R costs far more than any of the cases it answers.
#ifndef SIGARBOR_TESTS_SUPPORT_R_ORACLE_H
#define SIGARBOR_TESTS_SUPPORT_R_ORACLE_H

#include <string>
#include <vector>

#include "tool/cluster.h"

struct RCase {
    std::vector<double> packed;  // n(n-1)/2 distances in the condensed order R's dist uses
    int n;
    std::string method;          // an hclust method: "single", "ward.D", ...
};

// Runs rCode once per case in one Rscript process, with `d` the case's dist
// object, `n` its size and `method` its method, and returns what each case
// printed on standard output; empty when Rscript did not run to the end.
std::vector<std::string> RunRCases(const std::vector<RCase> &cases, const std::string &rCode);

// R names a singleton -x and the cluster of step s as s; our merges name a
// cluster by its lowest leaf, the row it lives on.
std::vector<MergeRecord> MergesFromR(const std::vector<int> &pairs, const std::vector<double> &heights);

#endif
