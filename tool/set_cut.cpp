// The tree's cut of a signature set.
#include "tool/set_cut.h"

#include "analysis/tree_cut.h"
#include "tool/cluster.h"
#include "tool/measures.h"

// Turns the signatures into a matrix of measures, that into a merge list and the list into cluster
// numbers, freeing each buffer once the next stage has read it.
std::vector<int> CutSignatureSet(const QSignatureSet *set, int32_t measure, int32_t linkage, const TreeCut &cut,
                                 std::string *error)
{
    const int n = set ? set->count : 0;
    // With n = 5, counts 1 to 5 pass and 0 or 6 is refused; a height skips this test.
    if (!cut.byHeight && (cut.count < 1 || cut.count > n)) {
        *error = "the cut count " + std::to_string(cut.count) + " is outside 1.." + std::to_string(n);
        return {};
    }
    if (measure == MEASURE_DIVERGENCE && !CanUseDivergence(set)) {
        *error = "divergence requires all signatures to have inverse covariance";
        return {};
    }
    if (n == 1) return {1};
    std::vector<QSignature *> rows(n);
    for (int i = 0; i < n; ++i) rows[i] = qsig_SignatureAt(set, i);
    double *matrix = ComputeMeasureMatrix(measure, rows.data(), n, set->bandCount);
    // A null matrix skips the clustering, so a failure of either step reaches the one check below.
    MergeRecord *merges = matrix ? ClusterMatrix(matrix, n, (uint32_t)linkage) : nullptr;
    qmsc_HeapFree(matrix);
    if (!merges) {
        *error = "out of memory for the clustering";
        return {};
    }
    std::vector<int> cluster = cut.byHeight ? CutByHeight(merges, n, cut.height) : CutByCount(merges, n, cut.count);
    qmsc_HeapFree(merges);
    // The count was checked above, so an empty result is put down to the height.
    if (cluster.empty()) *error = "the cut height is not a number";
    return cluster;
}
