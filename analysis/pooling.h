// Pooling classes a classifier would confuse into one signature: the
// statistics that training on the union of their pixels would give. Used by
// `sigarbor merge`, the editor's Merge selected classes and the Dendrogram
// Tool's Save merged signatures.
#ifndef SIGARBOR_ANALYSIS_POOLING_H
#define SIGARBOR_ANALYSIS_POOLING_H

#include <string>
#include <vector>

#include "orvix.h"

// Pools count >= 2 signatures of one band count into pooled (whose old
// content is released): n = sum n_i, mean = sum(n_i m_i) / n, covariance =
// (sum (n_i - 1) C_i + sum n_i (m_i - m)(m_i - m)^T) / (n - 1), its inverse
// left pending (qsig_SignatureInverse computes it by the readers' rule).
// When any member lacks a covariance the means alone are pooled and the
// result has none; when any point count is unknown (0) the means get equal
// weights, the count stays unknown and no covariance is made, since the
// formula needs the counts. The name is name, or the members' names joined
// with "+" when name is null or empty; the colour is the first member's.
// Returns 0, or -1 with a report (different band counts, fewer than two
// members, a total count beyond 32 bits).
int PoolSignatures(const QSignature *const *members, int count, const char *name, QSignature *pooled,
                   QErrReport **slot);

// One group of classes to pool: row numbers of the set, and the new name
// ("" for the members' names joined with "+").
struct MergeGroup {
    std::vector<int> members;
    std::string name;
};

// Why groups cannot be applied to a set of count rows ("a group of one:
// 'water'", ...), or "" when they can: every row in range, none in two
// groups, every group of two rows or more. names gives the messages' names.
std::string MergeGroupsProblem(const std::vector<MergeGroup> &groups, const std::vector<std::string> &names);

// A new set (the caller owns it): each group pooled in the place of its first
// row, the rows of no group copied unchanged, in the set's order otherwise.
// Title and band names are kept. Null and a report when the groups are
// refused (MergeGroupsProblem) or a pooling fails.
QSignatureSet *MergeSignatureGroups(const QSignatureSet *set, const std::vector<MergeGroup> &groups,
                                    QErrReport **slot);

// The groups of a cut (cluster number per row, as CutByCount gives): one
// group per cluster of two rows or more, members in row order, in the order
// of their first rows. Clusters of one row are no group: they stay as they are.
std::vector<MergeGroup> GroupsFromClusters(const std::vector<int> &cluster);

// Groups named in text: groups separated by ';', names in a group by ',',
// blanks around a name ignored; "NEW=a,b" names the pooled class NEW. False
// and a message naming the first problem (an unknown name, an empty group);
// MergeGroupsProblem still has to be asked about the result.
bool ParseMergeGroups(const std::string &text, const std::vector<std::string> &names,
                      std::vector<MergeGroup> *groups, std::string *error);

// The name the pooled class of group gets in a set with these row names.
std::string MergeGroupName(const MergeGroup &group, const std::vector<std::string> &names);

// The names of the set's rows, "" for a row without one.
std::vector<std::string> SignatureNames(const QSignatureSet *set);

#endif
