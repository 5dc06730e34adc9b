// The clustering: hand-checked cases, an independent transcription for all
// seven rules, R's hclust bit for bit for the five rules it shares, and
// distances that are not numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cluster_reference.h"
#include "tests/support/commands.h"
#include "tests/support/r_oracle.h"
#include "tool/cluster.h"
#include "tool/single_linkage.h"

namespace {

std::vector<MergeRecord> Cluster(std::vector<double> packed, int n, int32_t code, int threads = 0)
{
    MergeRecord *merges = ClusterMatrix(packed.data(), n, code, threads);
    std::vector<MergeRecord> out;
    if (merges) out.assign(merges, merges + n - 1);
    qmsc_HeapFree(merges);
    return out;
}

std::string Show(const std::vector<MergeRecord> &merges)
{
    std::string s;
    char line[80];
    for (const MergeRecord &m : merges) {
        std::snprintf(line, sizeof line, "(%d,%d,%.17g)", m.lo, m.hi, m.distance);
        s += line;
    }
    return s;
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void ExpectSame(const std::vector<MergeRecord> &got, const std::vector<MergeRecord> &want, const std::string &what)
{
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t m = 0; m < got.size(); ++m) {
        bool same = got[m].lo == want[m].lo && got[m].hi == want[m].hi && SameBits(got[m].distance, want[m].distance);
        ASSERT_TRUE(same) << what << " merge " << m << "\n got  " << Show(got) << "\n want " << Show(want);
    }
}

struct SmallCase {
    const char *name;
    int n;
    std::vector<double> packed;
    unsigned code;
    std::vector<MergeRecord> want;
};

TEST(ClusterMatrix, SmallCases)
{
    const std::vector<double> three = {1, 2, 3};  // d01 = 1, d02 = 2, d12 = 3
    const SmallCase cases[] = {
        {"two, single", 2, {0.75}, 0, {{0, 1, 0.75}}},
        {"two, ward", 2, {0.75}, 6, {{0, 1, 0.75}}},
        {"two, unknown code", 2, {0.75}, 99, {{0, 1, 0.75}}},
        {"three, single", 3, three, 0, {{0, 1, 1}, {0, 2, 2}}},
        {"three, complete", 3, three, 1, {{0, 1, 1}, {0, 2, 3}}},
        {"three, simple average", 3, three, 2, {{0, 1, 1}, {0, 2, 2.5}}},
        {"three, group average", 3, three, 3, {{0, 1, 1}, {0, 2, 2.5}}},
        {"three, centroid", 3, three, 4, {{0, 1, 1}, {0, 2, 2.25}}},
        {"three, median", 3, three, 5, {{0, 1, 1}, {0, 2, 2.25}}},
        {"three, ward (2a+2b-d)/3", 3, three, 6, {{0, 1, 1}, {0, 2, 3.0}}},
        {"three, unknown code keeps a", 3, three, 7, {{0, 1, 1}, {0, 2, 2}}},
        // d12 is smallest: the merged cluster lives on in row 1.
        {"three, lower row kept", 3, {5, 4, 1}, 0, {{1, 2, 1}, {0, 1, 4}}},
        // Equal minima in rows 0 and 1: row 0 wins; within row 0 column 1 wins.
        {"ties between rows", 4, {1, 3, 3, 3, 1, 1}, 0, {{0, 1, 1}, {0, 3, 1}, {0, 2, 1}}},
        {"ties within a row", 4, {2, 2, 2, 5, 5, 5}, 1, {{0, 1, 2}, {0, 2, 5}, {0, 3, 5}}},
        // The classic procedure on 4 4 4 6 7 2 (R's extra rule gives another tree).
        {"centroid, classic", 4, {4, 4, 4, 6, 7, 2}, 4, {{2, 3, 2}, {0, 1, 4}, {0, 2, 3.75}}},
    };
    for (const SmallCase &c : cases) ExpectSame(Cluster(c.packed, c.n, c.code), c.want, c.name);
    // Ward with single signatures: (2a + 2b - d) / 3 exactly.
    std::vector<MergeRecord> ward = Cluster({0.5, 1.7, 2.9}, 3, 6);
    EXPECT_TRUE(SameBits(ward[1].distance, (2 * 1.7 + 2 * 2.9 - 0.5) / 3));
    EXPECT_EQ(ClusterMatrix(nullptr, 1, 0), nullptr);
}

TEST(ClusterMatrix, MatchesTranscriptionForEveryRule)
{
    for (int n : {5, 17, 60, 131})
        for (bool integers : {true, false})
            for (int32_t code = LINKAGE_FIRST; code <= LINKAGE_LAST; ++code) {
                std::vector<double> packed = RandomMatrix(n, integers, 1000u * n + 10u * code + integers);
                std::string what = "n=" + std::to_string(n) + " code=" + std::to_string(code) +
                                   (integers ? " integers" : " reals");
                ExpectSame(Cluster(packed, n, code), ReferenceCluster(packed, n, code), what);
            }
}

// Large enough that the first merges are shared among the threads; whole
// numbers 1..9 make ties everywhere, reals almost none (and let single
// linkage take its spanning tree).
TEST(ClusterMatrix, SameMergesOnAnyNumberOfThreads)
{
    const int n = 1700;
    for (bool integers : {true, false})
        for (int32_t code = LINKAGE_FIRST; code <= LINKAGE_LAST; ++code) {
            std::vector<double> packed = RandomMatrix(n, integers, 31u * code + integers);
            std::vector<MergeRecord> one = Cluster(packed, n, code, 1);
            for (int threads : {2, 7})
                ExpectSame(Cluster(packed, n, code, threads), one,
                           "code " + std::to_string(code) + (integers ? " integers" : " reals") + " threads " +
                               std::to_string(threads));
        }
}

// The spanning tree serves single linkage when its heights all differ; it
// must give the procedure's merges, including clusters at no finite
// distance. Some equal and zero distances that are not tree edges change
// nothing; equal or zero tree edges hand over to the procedure. From 1024
// points a team finds the tree by a threshold and Boruvka's rounds: points
// far from all others are joined by those rounds, groups at no finite
// distance by none. The tree found on one thread gives the same merges, and
// tells whether every entry is finite.
TEST(ClusterMatrix, SingleLinkageSpanningTreeMatchesTheProcedure)
{
    const double inf = HUGE_VAL, nan = std::nan("");
    for (int n : {2, 3, 9, 64, 300, 1200})
        for (int variant = 0; variant < 6; ++variant) {
            std::vector<double> packed = RandomMatrix(n, false, 500u + n + variant);
            std::mt19937_64 random(n * 7 + variant);
            for (int i = 0; i + 1 < n; ++i)
                for (int j = i + 1; j < n; ++j) {
                    double &d = packed[PackedIndex(n, i, j)];
                    unsigned r = random() % 40;
                    if (variant == 1 && r == 0) d = inf;
                    if (variant == 1 && r == 1) d = nan;
                    if (variant == 2 && r < 3) d = 99.5;   // equal, but too long to be tree edges
                    if (variant == 3 && r == 0) d = 0.0;   // zero edges: the procedure decides
                    bool far = i == 1 || i == n / 2 || j == n / 2 || j == n - 1;
                    if (variant == 4 && far) d += 1000.0;  // points far from all others
                    if (variant == 5 && (i < n / 3) != (j < n / 3)) d = inf;  // two groups
                }
            std::string what = "n=" + std::to_string(n) + " variant " + std::to_string(variant);
            std::vector<double> copy = packed;
            MergeRecord *byProcedure = ClusterMatrixByProcedure(copy.data(), n, 0, 1);
            std::vector<MergeRecord> want(byProcedure, byProcedure + n - 1);
            qmsc_HeapFree(byProcedure);
            for (int threads : {1, 2, 7})
                ExpectSame(Cluster(packed, n, 0, threads), want, what + " threads " + std::to_string(threads));
            // The Python module's tree, found by Prim's rule when no zero edge hands it to Sibson's steps.
            std::vector<MergeRecord> tree(n);
            bool finite = false;
            ASSERT_TRUE(SingleLinkageSpanningTree(packed.data(), n, tree.data(), 4, &finite)) << what;
            EXPECT_EQ(finite, std::all_of(packed.begin(), packed.end(), [](double d) { return std::isfinite(d); }))
                << what;
            if (variant != 3) ExpectSame({tree.begin(), tree.end() - 1}, want, what + " (spanning tree)");
            // The transcription knows no infinities.
            if (variant != 1 && variant != 5 && n <= 300) ExpectSame(want, ReferenceCluster(packed, n, 0), what + " (transcription)");
        }
    // Two groups at no finite distance from each other: chained at +inf.
    ExpectSame(Cluster({1, inf, inf, inf, inf, 2}, 4, 0), {{0, 1, 1}, {2, 3, 2}, {0, 2, inf}}, "two groups");
    // Beyond 2600 points the Python module's tree comes from Sibson's steps
    // on one thread, from 2100 from the team's on more; tied heights give
    // Sibson's tree on any number.
    const int n = 2700;
    for (bool integers : {false, true}) {
        std::vector<double> packed = RandomMatrix(n, integers, 77);
        packed[PackedIndex(n, 5, 2000)] = nan;
        std::vector<double> copy = packed;
        MergeRecord *byProcedure = ClusterMatrixByProcedure(copy.data(), n, 0, 1);
        std::vector<MergeRecord> want(byProcedure, byProcedure + n - 1), one(n);
        qmsc_HeapFree(byProcedure);
        bool finite = true;
        ASSERT_TRUE(SingleLinkageSpanningTree(packed.data(), n, one.data(), 1, &finite));
        EXPECT_FALSE(finite);
        if (!integers) ExpectSame({one.begin(), one.end() - 1}, want, "n=2700 (spanning tree)");
        std::vector<MergeRecord> team(n);
        finite = true;
        ASSERT_TRUE(SingleLinkageSpanningTree(packed.data(), n, team.data(), 4, &finite));
        EXPECT_FALSE(finite);
        ExpectSame({team.begin(), team.end() - 1}, {one.begin(), one.end() - 1},
                   std::string("n=2700 on 4 threads") + (integers ? " (ties)" : ""));
    }
}

// R code that prints a case's merge pairs, then its heights.
const char hclustMerges[] = "h <- hclust(d, method = method)\n"
                            "cat('merge', n - 1, t(h$merge), '\\n')\n"
                            "cat('height', sprintf('%.17g', h$height), '\\n')";

// R's merges of one case, as hclustMerges prints them.
std::vector<MergeRecord> ReadRMerges(const std::string &output)
{
    std::istringstream in(output);
    std::vector<int> pairs;
    std::vector<double> heights;
    std::string tag;
    int count = 0;
    in >> tag >> count;
    for (int v, i = 0; i < 2 * count && in >> v; ++i) pairs.push_back(v);
    in >> tag;
    for (double v; in >> v;) heights.push_back(v);
    return MergesFromR(pairs, heights);
}

TEST(ClusterMatrix, MatchesRHclustBitForBit)
{
    if (!HaveProgram("Rscript")) GTEST_SKIP() << "Rscript is not installed";
    struct Method {
        int32_t code;
        const char *name;
    };
    const Method methods[] = {{LINKAGE_SINGLE, "single"},
                              {LINKAGE_COMPLETE, "complete"},
                              {LINKAGE_SIMPLE_AVERAGE, "mcquitty"},
                              {LINKAGE_GROUP_AVERAGE, "average"},
                              {LINKAGE_WARD, "ward.D"}};
    std::vector<RCase> cases;
    std::vector<std::pair<int32_t, std::string>> what;
    for (int n : {7, 40, 200})
        for (bool integers : {true, false})
            for (const Method &m : methods) {
                cases.push_back({RandomMatrix(n, integers, 77u * n + m.code + (integers ? 5u : 0u)), n, m.name});
                what.emplace_back(m.code, std::string(m.name) + " n=" + std::to_string(n) +
                                              (integers ? " integers" : " reals"));
            }
    std::vector<std::string> outputs = RunRCases(cases, hclustMerges);
    ASSERT_EQ(outputs.size(), cases.size()) << "R gave no result";
    for (size_t c = 0; c < cases.size(); ++c) {
        std::vector<MergeRecord> want = ReadRMerges(outputs[c]);
        ASSERT_EQ(want.size(), (size_t)cases[c].n - 1) << what[c].second;
        ExpectSame(Cluster(cases[c].packed, cases[c].n, what[c].first), want, what[c].second);
    }
}

// R's hclust keeps every nearest neighbour exact for centroid and median, as
// the closest-pair variant does; the tool's own procedure is checked above.
TEST(ClusterMatrixClosestPair, MatchesRHclustForCentroidAndMedian)
{
    std::vector<double> handChecked = {4, 4, 4, 6, 7, 2};
    MergeRecord *merges = ClusterMatrixClosestPair(handChecked.data(), 4, 4);
    ASSERT_NE(merges, nullptr);
    std::vector<MergeRecord> got(merges, merges + 3);
    qmsc_HeapFree(merges);
    ExpectSame(got, {{2, 3, 2}, {0, 2, 3.5}, {0, 1, 41.0 / 9}}, "centroid on 4 4 4 6 7 2");
    if (!HaveProgram("Rscript")) GTEST_SKIP() << "Rscript is not installed";
    const struct {
        int32_t code;
        const char *name;
    } methods[] = {{LINKAGE_CENTROID, "centroid"}, {LINKAGE_MEDIAN, "median"}, {LINKAGE_GROUP_AVERAGE, "average"}};
    std::vector<RCase> cases;
    std::vector<int32_t> codes;
    for (int n : {9, 60, 250})
        for (const auto &m : methods) {
            cases.push_back({RandomMatrix(n, false, 31u * n + m.code), n, m.name});
            codes.push_back(m.code);
        }
    std::vector<std::string> outputs = RunRCases(cases, hclustMerges);
    ASSERT_EQ(outputs.size(), cases.size()) << "R gave no result";
    for (size_t c = 0; c < cases.size(); ++c) {
        const int n = cases[c].n;
        std::vector<MergeRecord> want = ReadRMerges(outputs[c]);
        ASSERT_EQ(want.size(), (size_t)n - 1) << "R gave no result for " << cases[c].method;
        merges = ClusterMatrixClosestPair(cases[c].packed.data(), n, codes[c]);
        got.assign(merges, merges + n - 1);
        qmsc_HeapFree(merges);
        ExpectSame(got, want, cases[c].method + " n=" + std::to_string(n));
    }
}

// Every row index 1..n-1 is retired exactly once and every lo is still active.
void ExpectCompleteTree(const std::vector<MergeRecord> &merges, int n, const std::string &what)
{
    ASSERT_EQ(merges.size(), (size_t)n - 1) << what;
    std::vector<int> active(n, 1);
    for (const MergeRecord &m : merges) {
        ASSERT_TRUE(m.lo >= 0 && m.lo < m.hi && m.hi < n) << what << " " << Show(merges);
        ASSERT_TRUE(active[m.lo] && active[m.hi]) << what << " " << Show(merges);
        active[m.hi] = 0;
    }
}

TEST(ClusterMatrix, NotANumberGivesCompleteTree)
{
    const double nan = std::nan(""), inf = HUGE_VAL;
    // Signature 2 is at no defined distance from anyone: it joins last at +inf.
    std::vector<MergeRecord> merges = Cluster({1, nan, 2, nan, 3, nan}, 4, 0);
    ExpectSame(merges, {{0, 1, 1}, {0, 3, 2}, {0, 2, inf}}, "one undefined signature");
    // Nothing is defined: the clusters are chained in ascending order.
    merges = Cluster(std::vector<double>(6, nan), 4, 3);
    ExpectSame(merges, {{0, 1, inf}, {0, 2, inf}, {0, 3, inf}}, "all undefined");
    // Random NaN and infinities under every rule, including those whose
    // formulas turn inf - inf into NaN.
    std::mt19937_64 random(42);
    for (int32_t code = LINKAGE_FIRST; code <= LINKAGE_LAST; ++code)
        for (int n : {3, 12, 50}) {
            std::vector<double> packed = RandomMatrix(n, code % 2, code + n);
            for (double &d : packed) {
                unsigned r = random() % 10;
                if (r == 0) d = nan;
                if (r == 1) d = inf;
            }
            ExpectCompleteTree(Cluster(packed, n, code), n, "code " + std::to_string(code));
        }
}

}  // namespace
