// Cuts of a merge list and its cophenetic correlation: hand-checked trees
// (ties, an inversion, numbering by first leaf), then random trees against
// R's cutree and cophenetic.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "analysis/tree_cut.h"
#include "tests/support/commands.h"
#include "tests/support/paths.h"
#include "tests/support/r_oracle.h"

namespace {

using Membership = std::vector<int>;

// One tree and the labels expected when it is cut into k clusters. Each merge names its two sides
// by their lowest leaf, counted from 0, so {0, 2, 2.0} joins the cluster holding leaf 0 with the
// one holding leaf 2.
struct CountCase {
    const char *what;
    std::vector<MergeRecord> merges;
    int k;
    // One label per leaf. Labels count from 1 in the order in which the clusters' first leaves
    // appear.
    Membership expected;
};

// n is merges.size() + 1 in every case.
const CountCase countCases[] = {
    {"one cluster", {{0, 1, 1.0}, {2, 3, 1.0}, {0, 2, 2.0}}, 1, {1, 1, 1, 1}},
    {"tie broken by merge order", {{0, 1, 1.0}, {2, 3, 1.0}, {0, 2, 2.0}}, 3, {1, 1, 2, 3}},
    {"every leaf alone", {{0, 1, 1.0}, {2, 3, 1.0}, {0, 2, 2.0}}, 4, {1, 2, 3, 4}},
    {"numbered by first leaf", {{1, 3, 1.0}, {0, 2, 2.0}, {0, 1, 3.0}}, 2, {1, 2, 1, 2}},
    {"leaf 0 alone comes first", {{2, 4, 1.0}, {1, 3, 1.5}, {1, 2, 2.0}, {0, 1, 9.0}}, 3, {1, 2, 3, 2, 3}},
    {"chain", {{0, 1, 1.0}, {0, 2, 2.0}, {0, 3, 3.0}}, 2, {1, 1, 1, 2}},
};

// A cut into k clusters applies the first n - k merges. For the case "leaf 0 alone comes first", n
// = 5 and k = 3 leave two merges, 2 with 4 and 1 with 3; numbering by first leaf then gives 1 2 3
// 2 3.
TEST(TreeCut, ByCountOnHandCheckedTrees)
{
    for (const CountCase &c : countCases) {
        int n = static_cast<int>(c.merges.size()) + 1;
        EXPECT_EQ(CutByCount(c.merges.data(), n, c.k), c.expected) << c.what;
    }
}

// n = 4, d01..d23 = 4 4 4 6 7 2 clustered by the classic centroid procedure:
// the third merge (3.75) lies below the second (4), an inversion.
const std::vector<MergeRecord> inverted = {{2, 3, 2.0}, {0, 1, 4.0}, {0, 2, 3.75}};

struct HeightCase {
    double height;
    Membership expected;
};

// Merges are taken in list order while their height is at most the given one. In the tied tree
// both merges at 1.0 enter together, so the clusters drop from 4 to 2 and no height yields 3.
TEST(TreeCut, ByHeightStopsAtTheFirstMergeAboveTheHeight)
{
    const std::vector<MergeRecord> ties = {{0, 1, 1.0}, {2, 3, 1.0}, {0, 2, 2.0}};
    const HeightCase tieCases[] = {
        {0.999, {1, 2, 3, 4}}, {1.0, {1, 1, 2, 2}}, {1.5, {1, 1, 2, 2}}, {2.0, {1, 1, 1, 1}}, {INFINITY, {1, 1, 1, 1}},
    };
    for (const HeightCase &c : tieCases) EXPECT_EQ(CutByHeight(ties.data(), 4, c.height), c.expected) << c.height;
    // 3.8 admits the merge at 3.75 but not the earlier one at 4: taking it
    // would join {0} to {2,3} although the drawn tree joins 0 with 1 first.
    const HeightCase inversionCases[] = {
        {1.0, {1, 2, 3, 4}}, {3.8, {1, 2, 3, 3}}, {4.0, {1, 1, 1, 1}},
    };
    for (const HeightCase &c : inversionCases)
        EXPECT_EQ(CutByHeight(inverted.data(), 4, c.height), c.expected) << c.height;
    // At 3.8 the merge at 2 is taken and the one at 4 ends the cut, so one merge out of three is
    // applied and 4 - 1 = 3 clusters remain.
    EXPECT_EQ(CutByHeight(inverted.data(), 4, 3.8), CutByCount(inverted.data(), 4, 3));
}

// An empty membership is the refusal. It covers a count outside 1..n, a height that is not a
// number, a leaf index outside 0..n-1 and a tree without leaves.
TEST(TreeCut, RefusesWhatIsNotACut)
{
    const std::vector<MergeRecord> ties = {{0, 1, 1.0}, {2, 3, 1.0}, {0, 2, 2.0}};
    EXPECT_TRUE(CutByCount(ties.data(), 4, 0).empty());
    EXPECT_TRUE(CutByCount(ties.data(), 4, 5).empty());
    // NaN compares false with every height, so it needs a check of its own to be refused.
    EXPECT_TRUE(CutByHeight(ties.data(), 4, NAN).empty());
    const std::vector<MergeRecord> outOfRange = {{0, 7, 1.0}, {0, 1, 2.0}};
    EXPECT_TRUE(CutByCount(outOfRange.data(), 3, 1).empty());
    // A single leaf has no merges, so a null list is valid here and the leaf forms cluster 1.
    EXPECT_EQ(CutByCount(nullptr, 1, 1), Membership{1});
    EXPECT_EQ(CutByHeight(nullptr, 1, 0.0), Membership{1});
    EXPECT_TRUE(CutByCount(nullptr, 0, 1).empty());
}

// The cophenetic distance of two leaves is the height of the merge that first brings them
// together; the function correlates these heights with the input distances over all pairs.
TEST(TreeCut, CopheneticCorrelationOfSmallTrees)
{
    // An ultrametric input is kept exactly by single linkage: correlation 1.
    const double ultrametric[] = {1, 3, 3, 3, 3, 2};  // d01 d02 d03 d12 d13 d23
    // Single linkage joins 0 and 1 at 1, 2 and 3 at 2, and both groups at 3, which reproduces the
    // six input distances.
    const std::vector<MergeRecord> single = {{0, 1, 1.0}, {2, 3, 2.0}, {0, 2, 3.0}};
    EXPECT_NEAR(CopheneticCorrelation(ultrametric, single.data(), 4), 1.0, 1e-15);
    // The inverted centroid tree by hand: cophenetic 4 3.75 3.75 3.75 3.75 2
    // against 4 4 4 6 7 2.
    const double input[] = {4, 4, 4, 6, 7, 2};
    // Same pair order as the input. Leaves 0 and 1 meet at 4, 2 and 3 at 2, and the four pairs
    // across the groups at the last merge, 3.75.
    const double cophenetic[] = {4, 3.75, 3.75, 3.75, 3.75, 2};
    // The means are 4.5 and 3.5. The loop yields sxy = 4.25, sxx = 15.5 and syy = 2.75, a
    // correlation of about 0.651.
    double mx = 27.0 / 6, my = 21.0 / 6, sxy = 0, sxx = 0, syy = 0;
    for (int p = 0; p < 6; ++p) {
        sxy += (input[p] - mx) * (cophenetic[p] - my);
        sxx += (input[p] - mx) * (input[p] - mx);
        syy += (cophenetic[p] - my) * (cophenetic[p] - my);
    }
    EXPECT_NEAR(CopheneticCorrelation(input, inverted.data(), 4), sxy / std::sqrt(sxx * syy), 1e-14);
    // Two leaves: one pair, no variance.
    const double one[] = {5};
    const MergeRecord pair[] = {{0, 1, 5.0}};
    // Both sums of squares are 0 with a single pair, so the quotient is 0 / 0.
    EXPECT_TRUE(std::isnan(CopheneticCorrelation(one, pair, 2)));
}

// ---- R as the oracle ------------------------------------------------------

// Per case: the tree, every cut by count, the cuts at and between the
// heights (only for a monotone tree) and the cophenetic correlation.
const char rCode[] = R"(hc <- hclust(d, method)
cat("merge", t(hc$merge), "\n")
cat("height", sprintf("%.17g", hc$height), "\n")
for (k in 1:n) cat("k", k, cutree(hc, k = k), "\n")
if (!is.unsorted(hc$height)) {
  for (h in sort(unique(c(hc$height, (hc$height[-1] + hc$height[-(n - 1)]) / 2))))
    cat("h", sprintf("%.17g", h), cutree(hc, h = h), "\n")
}
cat("cor", sprintf("%.17g", cor(cophenetic(hc), d)), "\n")
)";

// What one run of the R script reports, parsed by ParseR. Fields stay empty, or NaN for the
// correlation, when R did not print them.
struct RTree {
    std::vector<MergeRecord> merges;                         // R's merges as our rows
    std::vector<Membership> byCount;                         // byCount[k - 1]
    std::vector<std::pair<double, Membership>> byHeight;     // only for monotone trees
    double copheneticCorrelation = NAN;
};

// Labels missing from a short line stay 0, which no cut uses, so the comparison fails instead of
// passing by chance.
Membership ReadMembership(std::istringstream &line, int n)
{
    Membership m(n);
    for (int &v : m) line >> v;
    return m;
}

// Each output line starts with a tag that selects the field it fills. Lines with other tags are
// ignored.
RTree ParseR(const std::string &output, int n)
{
    RTree tree;
    std::vector<int> pairs;
    std::vector<double> heights;
    std::istringstream lines(output);
    for (std::string text; std::getline(lines, text);) {
        std::istringstream line(text);
        std::string tag;
        line >> tag;
        if (tag == "merge")
            for (int v; line >> v;) pairs.push_back(v);
        else if (tag == "height")
            for (double v; line >> v;) heights.push_back(v);
        else if (tag == "k") {
            int k;
            line >> k;
            // The lines arrive for k = 1 to n in order, so appending puts the cut into k clusters
            // at index k - 1; the number read before it is only stepped over.
            tree.byCount.push_back(ReadMembership(line, n));
        } else if (tag == "h") {
            double h;
            line >> h;
            tree.byHeight.emplace_back(h, ReadMembership(line, n));
        } else if (tag == "cor")
            line >> tree.copheneticCorrelation;
    }
    // A complete tree has n - 1 heights and two numbers per merge: 22 and 44 for n = 23. Otherwise
    // merges stays empty, which the caller can test for.
    if (pairs.size() == 2 * heights.size() && heights.size() == size_t(n - 1)) tree.merges = MergesFromR(pairs, heights);
    return tree;
}

// Makes the n (n - 1) / 2 distances of a packed triangle, 253 for n = 23. The fixed seed repeats
// the same matrix on each run. Rounded down, the values can only be 0 to 19, so 253 of them must
// contain ties.
std::vector<double> RandomMatrix(int n, bool integers, unsigned seed)
{
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> uniform(0.5, 20.0);
    std::vector<double> packed(static_cast<size_t>(n) * (n - 1) / 2);
    for (double &v : packed) v = integers ? std::floor(uniform(random)) : uniform(random);
    return packed;
}

TEST(TreeCut, AgreesWithRsCutreeAndCophenetic)
{
    if (!HaveProgram("Rscript")) GTEST_SKIP() << "Rscript not installed";
    const char *methods[] = {"single", "complete", "average", "mcquitty", "ward.D", "centroid", "median"};
    const int n = 23;
    // Seven methods on real distances come first, then the same seven on integers. The "with ties"
    // label below relies on this order.
    std::vector<RCase> cases;
    for (bool integers : {false, true})  // integer distances force ties
        for (const char *method : methods) cases.push_back({RandomMatrix(n, integers, integers ? 17u : 5u), n, method});
    std::vector<std::string> outputs = RunRCases(cases, rCode);
    // The loop pairs outputs with cases by index, so the two counts must agree before it starts.
    ASSERT_EQ(outputs.size(), cases.size()) << "R gave no result";
    for (size_t c = 0; c < cases.size(); ++c) {
        const std::vector<double> &packed = cases[c].packed;
        const std::string &method = cases[c].method;
        SCOPED_TRACE(method + (c >= cases.size() / 2 ? " with ties" : ""));
        RTree tree = ParseR(outputs[c], n);
        ASSERT_EQ(tree.merges.size(), size_t(n - 1)) << "R gave no tree";
        ASSERT_EQ(tree.byCount.size(), size_t(n));
        for (int k = 1; k <= n; ++k) EXPECT_EQ(CutByCount(tree.merges.data(), n, k), tree.byCount[k - 1]) << k;
        // Centroid and median linkage can produce inversions, and the R script prints no height
        // cuts for unsorted heights. For the other methods their absence would mean that the loop
        // below checks nothing.
        bool monotone = method != "centroid" && method != "median";
        if (monotone) {
            EXPECT_FALSE(tree.byHeight.empty());
        }
        // The heights include the merge heights themselves. R prints them with 17 significant
        // digits, which restores the same double, so a cut exactly at a merge must include it.
        for (const auto &[h, expected] : tree.byHeight)
            EXPECT_EQ(CutByHeight(tree.merges.data(), n, h), expected) << h;
        EXPECT_NEAR(CopheneticCorrelation(packed.data(), tree.merges.data(), n), tree.copheneticCorrelation,
                    1e-13);
    }
}

// ---- Through `sigarbor cluster`: the merges it prints, cut where R cuts ----

// The cluster column of "index,name,cluster" lines; the cophenetic
// correlation from the trailing "# cophenetic correlation: R" line.
Membership ReadCut(const std::string &output, double *correlation)
{
    Membership cut;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        // The prefix is 26 characters long. If the line is missing, the caller's NaN stays in
        // place and its comparison fails.
        if (line.rfind("# cophenetic correlation: ", 0) == 0) *correlation = std::stod(line.substr(26));
        // Searching from the right keeps a comma inside a name from being taken for the one before
        // the cluster number.
        size_t comma = line.rfind(',');
        if (comma != std::string::npos && line != "index,name,cluster") cut.push_back(std::stoi(line.substr(comma + 1)));
    }
    return cut;
}

TEST(TreeCut, ClusterCommandCutsWhereRCuts)
{
    if (!HaveProgram("Rscript")) GTEST_SKIP() << "Rscript not installed";
    namespace fs = std::filesystem;
    const int n = 23;
    std::vector<double> packed = RandomMatrix(n, true, 29u);  // ties included
    // The process id keeps test processes that run at the same time from overwriting each other's
    // matrix.
    fs::path matrix = fs::temp_directory_path() / ("sigarbor_cut_matrix_" + std::to_string(::getpid()));
    // Writes the bare doubles in memory layout, 253 * 8 = 2024 bytes. The temporary stream closes
    // at the end of the statement, so the file is complete before the command reads it.
    std::ofstream(matrix, std::ios::binary).write(reinterpret_cast<const char *>(packed.data()),
                                                  std::streamsize(packed.size() * sizeof(double)));
    std::vector<RCase> cases;
    for (const char *method : {"single", "complete", "average", "mcquitty", "ward.D"}) cases.push_back({packed, n, method});
    std::vector<std::string> outputs = RunRCases(cases, rCode);
    ASSERT_EQ(outputs.size(), cases.size()) << "R gave no result";
    for (size_t c = 0; c < cases.size(); ++c) {
        const std::string &method = cases[c].method;
        SCOPED_TRACE(method);
        RTree tree = ParseR(outputs[c], n);
        ASSERT_EQ(tree.byCount.size(), size_t(n));
        // The command's name for the linkage that R calls "ward.D".
        std::string linkage = method == "ward.D" ? "ward" : method;
        std::string command = SigarborBinary() + " cluster --matrix '" + matrix.string() +
                              "' --count " + std::to_string(n) + " --linkage " + linkage + " --cophenetic";
        // Includes both ends: all leaves in one cluster and every leaf alone.
        for (int k : {1, 2, 5, 11, n}) {
            double correlation = NAN;
            EXPECT_EQ(ReadCut(CommandOutput(command + " --cut-count " + std::to_string(k)), &correlation),
                      tree.byCount[k - 1]) << k;
            EXPECT_NEAR(correlation, tree.copheneticCorrelation, 1e-13);
        }
        // Each height starts another process, so every fifth one is tried.
        for (size_t h = 0; h < tree.byHeight.size(); h += 5) {
            char height[32];
            // 17 significant digits carry the double through the command line unchanged. A height
            // rounded down could fall just below its merge and lose it.
            std::snprintf(height, sizeof height, "%.17g", tree.byHeight[h].first);
            double correlation = NAN;
            EXPECT_EQ(ReadCut(CommandOutput(command + " --cut-height " + height), &correlation), tree.byHeight[h].second)
                << height;
        }
    }
    fs::remove(matrix);
}

}  // namespace
