// Pooled signatures and the merging of groups of classes in a set.
#include "analysis/pooling.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <map>

namespace {

const char kOrigin[] = "PoolSignatures";

// The size must match exactly because PoolCovariance reads every member's matrix over bands x
// bands cells. One member that fails is enough to give the pooled class no covariance.
bool AllHaveCovariance(const QSignature *const *members, int count, int bands)
{
    for (int i = 0; i < count; ++i) {
        const QBaseData *c = members[i]->covariance;
        if (!c || !c->data || c->rows != bands || c->columns != bands) return false;
    }
    return true;
}

// A single count below 1 makes this false, and PoolSignatures then drops the other members' counts
// too and weights all means equally.
bool AllCountsKnown(const QSignature *const *members, int count)
{
    for (int i = 0; i < count; ++i)
        if (members[i]->pointCount < 1) return false;
    return true;
}

// Weighted means into out; weights are the point counts, or 1 each.
void PoolMeans(const QSignature *const *members, int count, bool counted, int bands, double total, QBandStats *out)
{
    // total has to be the sum of the same weights. Counts 3 and 5 with means 10 and 18 give (30 +
    // 90) / 8 = 15; uncounted, the same members give 28 / 2 = 14.
    for (int b = 0; b < bands; ++b) {
        double sum = 0.0;
        for (int i = 0; i < count; ++i) sum += (counted ? members[i]->pointCount : 1.0) * members[i]->stats[b].mean;
        out[b].mean = sum / total;
    }
}

// The union's sample covariance from each member's (divisor n_i - 1) and
// the spread of the members' means about the pooled mean. Only the lower
// triangle is computed and then mirrored, so the matrix is exactly symmetric
// as the writers require.
void PoolCovariance(const QSignature *const *members, int count, const QBandStats *mean, double total, QBaseData *out)
{
    const int bands = out->rows;
    for (int r = 0; r < bands; ++r)
        for (int c = 0; c <= r; ++c) {
            // Carrying on the example of counts 3 and 5, means 10 and 18 and pooled mean 15: with
            // variances 4 and 2, within is 2*4 + 4*2 = 16 and between is 3*25 + 5*9 = 120, so the
            // pooled variance is 136 / 7, about 19.43.
            double within = 0.0, between = 0.0;
            for (int i = 0; i < count; ++i) {
                const QSignature *s = members[i];
                double n = s->pointCount;
                // A member of one point gets weight 0 here and adds only through the distance of
                // its mean.
                within += (n - 1.0) * QGDA_AT(s->covariance, r, c);
                between += n * (s->stats[r].mean - mean[r].mean) * (s->stats[c].mean - mean[c].mean);
            }
            // The caller comes here only with two or more members of at least one point each, so
            // total is 2 or more and the divisor is never 0.
            QGDA_AT(out, r, c) = QGDA_AT(out, c, r) = (within + between) / (total - 1.0);
        }
}

// A member without a name still takes its place between the plus signs: "a", no name and "c" give
// "a++c".
std::string JoinedName(const QSignature *const *members, int count)
{
    std::string name;
    for (int i = 0; i < count; ++i) name += (i ? "+" : "") + std::string(members[i]->name ? members[i]->name : "");
    return name;
}

// Why members cannot be pooled, or "".
std::string PoolProblem(const QSignature *const *members, int count)
{
    // The checks build on each other: the null tests come first because the band and count checks
    // below dereference every member.
    if (!members || count < 2) return "pooling needs at least two classes";
    for (int i = 0; i < count; ++i)
        if (!members[i] || !members[i]->stats) return "class " + std::to_string(i + 1) + " has no statistics";
    const int bands = members[0]->bandCount;
    for (int i = 1; i < count; ++i)
        if (members[i]->bandCount != bands)
            return "cannot pool '" + std::string(members[0]->name ? members[0]->name : "") + "' (" +
                   std::to_string(bands) + " bands) with '" + (members[i]->name ? members[i]->name : "") + "' (" +
                   std::to_string(members[i]->bandCount) + " bands)";
    // Summed in 64 bits because the sum of 32-bit counts can pass the 32-bit range; PoolSignatures
    // later narrows the total to int32_t and relies on this limit.
    int64_t total = 0;
    for (int i = 0; i < count; ++i) total += members[i]->pointCount;
    if (total > INT32_MAX) return "the pooled class would have more than " + std::to_string(INT32_MAX) + " points";
    return "";
}

}  // namespace

// Works in three stages: refuse what cannot be pooled, build the result in a scratch signature,
// then copy it out. Nothing is written to pooled before the copy, so a refusal or a failed
// allocation leaves its content as it was.
int PoolSignatures(const QSignature *const *members, int count, const char *name, QSignature *pooled,
                   QErrReport **slot)
{
    std::string problem = PoolProblem(members, count);
    if (!problem.empty() || !pooled) {
        qerr_Report(slot, kOrigin, 1, "%s", problem.empty() ? "no signature to pool into" : problem.c_str());
        return -1;
    }
    const int bands = members[0]->bandCount;
    // Built in a set of its own, which owns every block until the copy.
    QSignatureSet *scratch = qsig_SignatureArrayCreate(0, 1, bands, slot);
    if (!scratch) return -1;
    QSignature *built = qsig_SignatureAt(scratch, 0);
    const bool counted = AllCountsKnown(members, count);
    double total = 0.0;
    // With unknown counts the total is simply the number of members, which matches the weight of 1
    // that PoolMeans then uses.
    for (int i = 0; i < count; ++i) total += counted ? members[i]->pointCount : 1.0;
    built->pointCount = counted ? static_cast<int32_t>(total) : 0;
    // Has to run before PoolCovariance, which measures the spread of the members' means about the
    // means stored here.
    PoolMeans(members, count, counted, bands, total, built->stats);
    if (counted && AllHaveCovariance(members, count, bands)) {
        built->covariance = qgda_BaseDataCreate(bands, bands, QGDA_DOUBLE, 1, 0, slot);
        if (built->covariance) {
            PoolCovariance(members, count, built->stats, total, built->covariance);
            qsig_SignatureDeferInverse(built);
        }
    }
    std::string joined = name && *name ? std::string(name) : JoinedName(members, count);
    built->name = qstr_Duplicate(joined.c_str());
    built->hasColour = members[0]->hasColour;
    built->colour = members[0]->colour;
    // A null covariance counts as a failure only when one was due; for members with unknown counts
    // or without covariances it is the expected result.
    bool ok = built->name && (!counted || !AllHaveCovariance(members, count, bands) || built->covariance);
    if (ok) qsig_SignatureCopy(built, pooled, slot);
    // Null stats after the copy are taken as the sign that the copy failed.
    ok = ok && pooled->stats;
    // Runs on success and failure alike, since pooled received its content through the copy and
    // the scratch set is no longer needed.
    qsig_SignatureArrayDelete(scratch, nullptr);
    if (!ok) qerr_Report(slot, kOrigin, 2, "Out of memory pooling '%s'", joined.c_str());
    return ok ? 0 : -1;
}

// The result has one entry per row, nameless rows included, so an index into it is also a row
// number. A null set gives an empty list.
std::vector<std::string> SignatureNames(const QSignatureSet *set)
{
    std::vector<std::string> names;
    for (int i = 0; set && i < set->count; ++i) {
        const QSignature *s = qsig_SignatureAt(set, i);
        names.push_back(s && s->name ? s->name : "");
    }
    return names;
}

std::string MergeGroupName(const MergeGroup &group, const std::vector<std::string> &names)
{
    if (!group.name.empty()) return group.name;
    std::string name;
    for (size_t i = 0; i < group.members.size(); ++i) {
        int row = group.members[i];
        // A row outside names is written as its zero-based number, so the function can also be
        // called for groups that have not been checked.
        name += (i ? "+" : "") + (row >= 0 && row < (int)names.size() ? names[row] : std::to_string(row));
    }
    return name;
}

std::string MergeGroupsProblem(const std::vector<MergeGroup> &groups, const std::vector<std::string> &names)
{
    const int count = static_cast<int>(names.size());
    // Holds the group that has claimed each row so far, or -1. Comparing it with the current group
    // tells a row repeated within one group from a row shared by two.
    std::vector<int> groupOf(count, -1);
    for (size_t g = 0; g < groups.size(); ++g) {
        const MergeGroup &group = groups[g];
        for (int row : group.members) {
            // Must come before the lookups below, which use row as an index into groupOf and
            // names. The message counts from 1, so row 0 is class number 1.
            if (row < 0 || row >= count)
                return "class number " + std::to_string(row + 1) + " is not in the set of " + std::to_string(count);
            if (groupOf[row] == static_cast<int>(g)) return "'" + names[row] + "' is named twice in one group";
            if (groupOf[row] >= 0) return "'" + names[row] + "' is in two groups";
            groupOf[row] = static_cast<int>(g);
        }
        // Tested after the members' loop, so that the single row named in the message is already
        // known to be in range.
        if (group.members.size() < 2)
            return group.members.empty() ? "an empty group" : "a group of one: '" + names[group.members[0]] + "'";
    }
    return "";
}

QSignatureSet *MergeSignatureGroups(const QSignatureSet *set, const std::vector<MergeGroup> &groups,
                                    QErrReport **slot)
{
    const std::vector<std::string> names = SignatureNames(set);
    // A null set always yields a problem and returns below, before set is first dereferenced.
    std::string problem = set ? MergeGroupsProblem(groups, names) : "there is no signature set";
    if (!problem.empty()) {
        qerr_Report(slot, "MergeSignatureGroups", 1, "Cannot merge: %s", problem.c_str());
        return nullptr;
    }
    // firstOf[row]: the group whose first (lowest) row this is; inGroup: any group's row.
    std::vector<int> firstOf(set->count, -1);
    std::vector<bool> inGroup(set->count, false);
    // A group of k rows becomes one, which removes k - 1. In a set of six rows, groups {4, 1} and
    // {2, 5} remove two and leave four: row 0, the pool of 4 and 1, the pool of 2 and 5, and row
    // 3.
    int removed = 0;
    for (size_t g = 0; g < groups.size(); ++g) {
        int first = set->count;
        for (int row : groups[g].members) {
            inGroup[row] = true;
            first = std::min(first, row);
        }
        firstOf[first] = static_cast<int>(g);
        removed += static_cast<int>(groups[g].members.size()) - 1;
    }
    QSignatureSet *merged = qsig_SignatureArrayCreate(set->attribute, set->count - removed, set->bandCount, slot);
    if (!merged) return nullptr;
    // Errors are gathered here rather than in slot, so the loop can stop at the first one whether
    // or not the caller passed a slot.
    QErrReport *local = nullptr;
    int out = 0;
    for (int row = 0; row < set->count && !local; ++row) {
        // Skips the later rows of a group, which are pooled when its first row is reached. out
        // does not advance for them, so the rows of merged stay contiguous.
        if (inGroup[row] && firstOf[row] < 0) continue;
        QSignature *target = qsig_SignatureAt(merged, out++);
        if (!inGroup[row]) {
            qsig_SignatureCopy(qsig_SignatureAt(set, row), target, &local);
            continue;
        }
        const MergeGroup &group = groups[firstOf[row]];
        // Members keep the order in which the group lists them, which decides the joined name and
        // the colour. For group {4, 1} the result stands in the place of row 1 but takes the
        // colour of row 4.
        std::vector<const QSignature *> members;
        for (int m : group.members) members.push_back(qsig_SignatureAt(set, m));
        PoolSignatures(members.data(), static_cast<int>(members.size()), MergeGroupName(group, names).c_str(), target,
                       &local);
    }
    if (!local && set->title && !(merged->title = qstr_Duplicate(set->title)))
        qerr_Report(&local, "MergeSignatureGroups", 2, "Out of memory");
    if (!local && set->bandNames) {
        merged->bandNames = static_cast<char **>(qmsc_HeapMalloc(sizeof(char *) * (size_t)set->bandCount));
        if (merged->bandNames) std::memset(merged->bandNames, 0, sizeof(char *) * (size_t)set->bandCount);
        for (int b = 0; merged->bandNames && b < set->bandCount; ++b)
            merged->bandNames[b] = qstr_Duplicate(set->bandNames[b]);
        if (!merged->bandNames) qerr_Report(&local, "MergeSignatureGroups", 2, "Out of memory");
    }
    if (local) {
        qsig_SignatureArrayDelete(merged, nullptr);
        // Any report already in the caller's slot is deleted before local replaces it, and local
        // then belongs to the caller. Without a slot, local is deleted here.
        if (slot) {
            qerr_DeleteErrorReportEx(slot);
            *slot = local;
        } else {
            qerr_DeleteErrorReportEx(&local);
        }
        return nullptr;
    }
    return merged;
}

std::vector<MergeGroup> GroupsFromClusters(const std::vector<int> &cluster)
{
    std::map<int, MergeGroup> byCluster;
    // Needed beside the map, which iterates by cluster number and not by first row.
    std::vector<int> order;  // cluster numbers by first row
    for (size_t row = 0; row < cluster.size(); ++row) {
        auto [entry, added] = byCluster.try_emplace(cluster[row]);
        if (added) order.push_back(cluster[row]);
        entry->second.members.push_back(static_cast<int>(row));
    }
    std::vector<MergeGroup> groups;
    // Clusters 2, 1, 2, 3, 1 for rows 0 to 4 give the groups {0, 2} and {1, 4}; cluster 3 has one
    // row and is left out.
    for (int c : order)
        if (byCluster[c].members.size() > 1) groups.push_back(byCluster[c]);
    return groups;
}

namespace {

std::string Trimmed(const std::string &text)
{
    size_t begin = text.find_first_not_of(" \t"), end = text.find_last_not_of(" \t");
    // Text of blanks only has no first non-blank, so begin is npos and must not reach substr,
    // which would throw.
    return begin == std::string::npos ? "" : text.substr(begin, end - begin + 1);
}

std::vector<std::string> Split(const std::string &text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1)
        parts.push_back(text.substr(start, at - start));
    // The piece after the last separator is added even when empty. "a,b;" therefore splits at ';'
    // into "a,b" and "", and ParseMergeGroups refuses the second as an empty group.
    parts.push_back(text.substr(start));
    return parts;
}

}  // namespace

// Parsed groups are appended to *groups as they are completed, so after a failure those ahead of
// the faulty one are still there.
bool ParseMergeGroups(const std::string &text, const std::vector<std::string> &names,
                      std::vector<MergeGroup> *groups, std::string *error)
{
    std::map<std::string, int> rowOf;
    // Walking down lets a lower row overwrite a higher one with the same name: a, b, a leave a at
    // row 0.
    for (size_t i = names.size(); i-- > 0;) rowOf[names[i]] = static_cast<int>(i);  // the first of equal names
    for (const std::string &groupText : Split(text, ';')) {
        MergeGroup group;
        std::string list = groupText;
        // Only the first '=' separates, and whatever precedes it is taken as the new name. "=a,b"
        // leaves that name empty, so MergeGroupName falls back to the joined names.
        if (size_t equals = list.find('='); equals != std::string::npos) {
            group.name = Trimmed(list.substr(0, equals));
            list = list.substr(equals + 1);
        }
        if (Trimmed(list).empty()) {
            *error = "an empty group in '" + text + "'";
            return false;
        }
        for (const std::string &item : Split(list, ',')) {
            std::string name = Trimmed(item);
            // An empty item, as in "a,,b", is looked up like any other and is found only when some
            // class has an empty name.
            auto found = rowOf.find(name);
            if (found == rowOf.end()) {
                *error = "no class is named '" + name + "'";
                return false;
            }
            group.members.push_back(found->second);
        }
        groups->push_back(group);
    }
    return true;
}
