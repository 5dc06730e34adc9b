// The nearest-neighbour chain (both layouts of its working matrix) and the
// generic algorithm against the stored-matrix procedure: the same trees on
// distances without ties, complete trees with ties and infinities.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "cluster_reference.h"
#include "tool/cluster.h"
#include "tool/generic_linkage.h"
#include "tool/nn_chain.h"
#include "tool/square_matrix.h"

namespace {

// Takes ownership of a merge array: copies its n - 1 records and releases it with the library's
// own free function. A null array, which is how the algorithms refuse their input, becomes an
// empty vector, so the size checks in the two Expect helpers report it.
std::vector<MergeRecord> Take(MergeRecord *merges, int n)
{
    std::vector<MergeRecord> out;
    if (merges) out.assign(merges, merges + n - 1);
    qmsc_HeapFree(merges);
    return out;
}

// The first two supply the wanted trees in the tests below; the other three are the ones being
// tested.
enum Algorithm { PROCEDURE, CLOSEST_PAIR, CHAIN_PACKED, CHAIN_SQUARE, GENERIC };

// The merges of one algorithm on a copy of packed; the chain's sorted by
// height (stably), as its callers sort them.
std::vector<MergeRecord> Merges(Algorithm algorithm, std::vector<double> packed, int n, int32_t code)
{
    std::vector<MergeRecord> merges;
    switch (algorithm) {
    case PROCEDURE: merges = Take(ClusterMatrixByProcedure(packed.data(), n, code, 1), n); break;
    case CLOSEST_PAIR: merges = Take(ClusterMatrixClosestPair(packed.data(), n, code, 1), n); break;
    case CHAIN_PACKED: merges = Take(ClusterMatrixByChain(packed.data(), n, code), n); break;
    case CHAIN_SQUARE: {
        // The square layout is a separate n * n array, so it needs its own release after the
        // merges are taken.
        double *square = SquareFromPacked(packed.data(), n, false, 2);
        merges = Take(ClusterSquareByChain(square, n, code), n);
        qmsc_HeapFree(square);
        break;
    }
    case GENERIC: merges = Take(ClusterMatrixGeneric(packed.data(), n, code, 2), n); break;
    }
    // The chain finds merges in the order it walks, not by height. The sort must be stable: among
    // equal heights a cluster has to be formed before the merge that uses it. The generic
    // algorithm's merges are left as they come, because centroid and median heights can fall and
    // sorting could put a merge ahead of its parts.
    if (algorithm == CHAIN_PACKED || algorithm == CHAIN_SQUARE)
        std::stable_sort(merges.begin(), merges.end(),
                         [](const MergeRecord &a, const MergeRecord &b) { return a.distance < b.distance; });
    return merges;
}

// Heights print with six decimals, so a failure in the last bits can show two equal-looking
// merges.
std::string Show(const MergeRecord &m)
{
    return "(" + std::to_string(m.lo) + "," + std::to_string(m.hi) + "," + std::to_string(m.distance) + ")";
}

// Compares merge by merge, in order. The rows must match exactly; a tolerance of 0 asks for
// identical bits in the heights, any other value is relative to the wanted height. It returns void
// because the ASSERT macros need that, and a failure leaves only this helper, not the calling
// test.
void ExpectSameTree(const std::vector<MergeRecord> &got, const std::vector<MergeRecord> &want, double tolerance,
                    const std::string &what)
{
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t m = 0; m < got.size(); ++m) {
        const bool same = got[m].lo == want[m].lo && got[m].hi == want[m].hi &&
                          (tolerance == 0 ? std::memcmp(&got[m].distance, &want[m].distance, sizeof(double)) == 0
                                          : std::fabs(got[m].distance - want[m].distance) <=
                                                tolerance * std::fabs(want[m].distance));
        ASSERT_TRUE(same) << what << " merge " << m << ": " << Show(got[m]) << " want " << Show(want[m]);
    }
}

// In their order, every merge joins two clusters still apart, each named by
// its lowest row, and the heights never decrease where monotone is asked.
void ExpectCompleteTree(const std::vector<MergeRecord> &merges, int n, bool monotone, const std::string &what)
{
    ASSERT_EQ(merges.size(), (size_t)n - 1) << what;
    // Marks the rows that still name a cluster. A merge keeps lo and retires hi, so with n = 3 the
    // merges (1,2), (0,1) pass, while (1,2), (0,2) fail because row 2 is already gone. With n - 1
    // valid merges exactly one cluster remains.
    std::vector<int> active(n, 1);
    for (size_t m = 0; m < merges.size(); ++m) {
        const MergeRecord &r = merges[m];
        ASSERT_TRUE(r.lo >= 0 && r.lo < r.hi && r.hi < n && active[r.lo] && active[r.hi]) << what << Show(r);
        active[r.hi] = 0;
        if (monotone && m > 0) {
            // Equal heights are allowed, two infinities included; a NaN height fails.
            ASSERT_LE(merges[m - 1].distance, r.distance) << what;
        }
    }
}

// Linkages for which joining two nearest neighbours never brings the new cluster closer to a third
// than the nearer of its parts was. The chain depends on this, since the earlier links it keeps
// must stay valid after a merge. Centroid and median linkage lack the property.
const int32_t reducible[] = {LINKAGE_SINGLE, LINKAGE_COMPLETE, LINKAGE_SIMPLE_AVERAGE, LINKAGE_GROUP_AVERAGE,
                             LINKAGE_WARD};

TEST(NearestNeighbourChain, SameTreeAsTheProcedureOnBothLayouts)
{
    for (int32_t code : reducible)
        for (int n : {2, 3, 4, 17, 300}) {
            // The seed changes with the linkage and the size, so each combination gets its own
            // matrix, yet the same one on every run.
            std::vector<double> packed = RandomMatrix(n, false, 100 * code + n);
            std::vector<MergeRecord> want = Merges(PROCEDURE, packed, n, code);
            const std::string what = "linkage " + std::to_string(code) + " n=" + std::to_string(n);
            // Same merges; the heights come from the same rules in another
            // order of the merges, so only to rounding.
            ExpectSameTree(Merges(CHAIN_PACKED, packed, n, code), want, 1e-12, what + " packed");
            ExpectSameTree(Merges(CHAIN_SQUARE, packed, n, code), want, 1e-12, what + " square");
        }
}

// Identical bits can be asked here because both sides merge the closest pair at each step, so the
// distance updates run in the same order and round alike. All linkages take part, centroid and
// median too.
TEST(GenericAlgorithm, ClosestPairEveryStepBitForBit)
{
    for (int32_t code = LINKAGE_FIRST; code <= LINKAGE_LAST; ++code)
        for (int n : {2, 3, 4, 17, 300}) {
            std::vector<double> packed = RandomMatrix(n, false, 10 * code + n);
            ExpectSameTree(Merges(GENERIC, packed, n, code), Merges(CLOSEST_PAIR, packed, n, code), 0,
                           "linkage " + std::to_string(code) + " n=" + std::to_string(n));
        }
}

// Where distances tie, two correct algorithms may choose different pairs, so the trees are not
// compared with each other; only their completeness is checked, and for the chain also that the
// heights do not decrease.
TEST(ChainAndGeneric, TiesAndInfinitiesGiveCompleteTrees)
{
    const double inf = HUGE_VAL;
    std::mt19937_64 random(7);
    for (int32_t code = LINKAGE_FIRST; code <= LINKAGE_LAST; ++code)
        for (int n : {2, 3, 5, 40, 300}) {  // 300: the square matrix is compacted
            std::vector<double> ties = RandomMatrix(n, true, code + n);  // 1..9: ties everywhere
            std::vector<double> infinite = ties;
            for (double &d : infinite)
                if (random() % 4 == 0) d = inf;
            // With every distance infinite, a search that accepts only values below infinity would
            // find no neighbour at all, yet n - 1 merges are still required.
            std::vector<double> allInfinite(ties.size(), inf);
            const bool reducibleCode = code != LINKAGE_CENTROID && code != LINKAGE_MEDIAN;
            for (const auto &[packed, name] : {std::pair{ties, "ties"}, {infinite, "inf"}, {allInfinite, "all inf"}}) {
                const std::string what = std::string(name) + " linkage " + std::to_string(code) + " n=" +
                                         std::to_string(n) + ": ";
                // Heights are not required to rise here, because the loop includes centroid and
                // median linkage, where a later merge can be lower than an earlier one.
                ExpectCompleteTree(Merges(GENERIC, packed, n, code), n, false, what + "generic");
                if (!reducibleCode) continue;
                ExpectCompleteTree(Merges(CHAIN_PACKED, packed, n, code), n, true, what + "packed chain");
                ExpectCompleteTree(Merges(CHAIN_SQUARE, packed, n, code), n, true, what + "square chain");
            }
        }
}

TEST(NearestNeighbourChain, RefusesRulesThatAreNotReducible)
{
    std::vector<double> packed = RandomMatrix(5, false, 1);
    EXPECT_EQ(ClusterMatrixByChain(packed.data(), 5, LINKAGE_CENTROID), nullptr);
    EXPECT_EQ(ClusterMatrixByChain(packed.data(), 5, LINKAGE_MEDIAN), nullptr);
    // Complete linkage is accepted by the chain, so this null comes from the size: one row has
    // nothing to merge. The next line checks the same for the generic algorithm.
    EXPECT_EQ(ClusterMatrixByChain(packed.data(), 1, LINKAGE_COMPLETE), nullptr);
    EXPECT_EQ(ClusterMatrixGeneric(packed.data(), 1, LINKAGE_CENTROID), nullptr);
}

TEST(SquareFromPacked, BothTrianglesSquaredWhenAskedNaNAsInfinityAndTheFirstNotFinite)
{
    for (int n : {2, 9, 70, 131}) {  // tiles and blocks cut at odd places
        std::vector<double> packed = RandomMatrix(n, false, n);
        // Puts one NaN in the middle of the packed matrix; for n = 2 that is its only entry.
        packed[packed.size() / 2] = std::nan("");
        for (bool squared : {false, true}) {
            size_t firstNotFinite = 0;
            double *square = SquareFromPacked(packed.data(), n, squared, 3, nullptr, &firstNotFinite);
            ASSERT_NE(square, nullptr);
            // The position reported is an index into the packed input, not into the square.
            EXPECT_EQ(firstNotFinite, packed.size() / 2);
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) {
                    // The diagonal keeps this infinity, so a row is not its own nearest neighbour.
                    double want = HUGE_VAL;
                    if (i != j) {
                        // The packed form holds only pairs with the smaller row first, so both
                        // (i,j) and (j,i) read the same entry.
                        double v = packed[PackedIndex(n, std::min(i, j), std::max(i, j))];
                        v = squared ? v * v : v;
                        want = std::isnan(v) ? HUGE_VAL : v;
                    }
                    // Plain equality is enough: NaN has become infinity by now, and infinity
                    // equals itself.
                    ASSERT_EQ(square[(size_t)i * n + j], want) << "n=" << n << " (" << i << "," << j << ")";
                }
            qmsc_HeapFree(square);
        }
        std::vector<double> finite = RandomMatrix(n, true, n);
        size_t firstNotFinite = 0;
        qmsc_HeapFree(SquareFromPacked(finite.data(), n, false, 2, nullptr, &firstNotFinite));
        // When every entry is finite the position is one past the last, that is, the entry count.
        EXPECT_EQ(firstNotFinite, finite.size());
    }
}

}  // namespace

namespace {

// ClusterMatrixGenericFrom reads one array and works in another. Its trees must match, bit for
// bit, those of ClusterMatrixGeneric run on a copy squared by hand or left as it was.
TEST(GenericAlgorithm, FromTheInputCopiesSquaresAndChecksIt)
{
    const int n = 90;
    std::vector<double> input = RandomMatrix(n, false, 3);
    for (bool squared : {false, true}) {
        std::vector<double> copy = input;
        if (squared)
            for (double &d : copy) d *= d;
        std::vector<MergeRecord> want = Take(ClusterMatrixGeneric(copy.data(), n, LINKAGE_CENTROID, 1), n);
        // The working matrix is separate, and input is used again in the next pass and for bad
        // below, so the call must leave its input unchanged.
        std::vector<double> matrix(input.size());
        size_t first = 0;
        std::vector<MergeRecord> got = Take(ClusterMatrixGenericFrom(input.data(), squared, true, matrix.data(), n,
                                                                     LINKAGE_CENTROID, 3, &first),
                                            n);
        EXPECT_EQ(first, input.size());
        ExpectSameTree(got, want, 0, squared ? "squared" : "as given");
    }
    // Not finite: refused when checking, at +inf (NaN) otherwise.
    std::vector<double> bad = input;
    // With n = 90 there are 4005 entries, so both positions exist. Two bad values are planted to
    // show that the lower position is the one reported.
    bad[1000] = std::nan("");
    bad[2000] = -HUGE_VAL;
    std::vector<double> matrix(bad.size());
    size_t first = 0;
    EXPECT_EQ(ClusterMatrixGenericFrom(bad.data(), false, true, matrix.data(), n, LINKAGE_MEDIAN, 2, &first), nullptr);
    EXPECT_EQ(first, 1000u);
    std::vector<MergeRecord> merges =
        Take(ClusterMatrixGenericFrom(bad.data(), false, false, matrix.data(), n, LINKAGE_MEDIAN, 2, &first), n);
    // Without the check the count is still written, replacing the 1000 from the refused call, even
    // though bad holds values that are not finite.
    EXPECT_EQ(first, bad.size());
    // Median linkage can lower the heights, so only completeness is asked.
    ExpectCompleteTree(merges, n, false, "unchecked");
}

}  // namespace
