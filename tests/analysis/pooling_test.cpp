// Pooled signatures against the statistics of the union of the pixels,
// computed directly; the rules for classes without covariance or counts;
// merging groups of a set (order, names, refusals).
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "analysis/pooling.h"

namespace {

using Pixels = std::vector<std::vector<double>>;  // one row of band values per pixel

// Sample statistics with the divisor n - 1, two passes in extended
// precision, rounded to double at the end.
struct Statistics {
    std::vector<double> mean;
    std::vector<double> covariance;  // bands x bands, row-major
};

// Needs at least two pixels, since the sums are divided by n - 1, and the same number of bands in
// each. For the pixels {1, 2} and {3, 4} the means are {2, 3} and all four covariance entries are
// 2.
Statistics Compute(const Pixels &pixels)
{
    const size_t bands = pixels[0].size(), n = pixels.size();
    std::vector<long double> mean(bands, 0.0L), covariance(bands * bands, 0.0L);
    for (const auto &p : pixels)
        for (size_t b = 0; b < bands; ++b) mean[b] += p[b];
    // The means must be final before the second pass, which sums products of deviations from them.
    for (long double &m : mean) m /= (long double)n;
    for (const auto &p : pixels)
        for (size_t r = 0; r < bands; ++r)
            for (size_t c = 0; c < bands; ++c) covariance[r * bands + c] += (p[r] - mean[r]) * (p[c] - mean[c]);
    Statistics s;
    for (long double m : mean) s.mean.push_back((double)m);
    for (long double v : covariance) s.covariance.push_back((double)(v / (long double)(n - 1)));
    return s;
}

// Correlated pixels around centre: a random mixing of normal noise.
Pixels MakePixels(std::mt19937 &random, size_t n, const std::vector<double> &centre, double spread)
{
    std::normal_distribution<double> noise(0.0, spread);
    Pixels pixels(n, std::vector<double>(centre.size()));
    for (auto &p : pixels) {
        // Half of one shared draw is added to every band of a pixel, so the bands are correlated.
        // With a spread of 2, the expected variance of a band is 4 + 1 = 5 and the covariance
        // between two bands is 1.
        double shared = noise(random);
        for (size_t b = 0; b < centre.size(); ++b) p[b] = centre[b] + noise(random) + 0.5 * shared;
    }
    return pixels;
}

// A set with one signature per entry of classes, each from its own pixels.
QSignatureSet *SetOf(const std::vector<Pixels> &classes, const std::vector<std::string> &names, bool covariance = true)
{
    // The caller deletes the returned set. The band count comes from the first pixel, so all
    // classes must have the same width, and each needs two pixels or more for Compute.
    const int bands = (int)classes[0][0].size();
    QSignatureSet *set = qsig_SignatureArrayCreate(1, (int)classes.size(), bands, nullptr);
    for (size_t i = 0; i < classes.size(); ++i) {
        QSignature *s = qsig_SignatureAt(set, (int)i);
        Statistics st = Compute(classes[i]);
        s->name = qstr_Duplicate(names[i].c_str());
        s->pointCount = (int32_t)classes[i].size();
        for (int b = 0; b < bands; ++b) s->stats[b].mean = st.mean[b];
        if (covariance) {
            s->covariance = qgda_BaseDataCreate(bands, bands, QGDA_DOUBLE, 1, 0, nullptr);
            std::copy(st.covariance.begin(), st.covariance.end(), s->covariance->data);
            qsig_SignatureComputeInverse(s);
        }
        s->hasColour = 1;
        // Red encodes the position in the set (0.1 for the second class, 0.5 for the sixth), so a
        // test can tell which class a merged colour came from.
        s->colour = QColour{0, 0.1 * (double)i, 0.2, 0.3, 1.0};
    }
    return set;
}

// A signature record that a set owns, so that whatever is pooled into it is freed.
struct Holder {
    // Members are initialised in the order they are declared, so set has to stay ahead of
    // signature. The record is made for one band although the tests read up to four means from it;
    // they rely on PoolSignatures to give it the members' size.
    QSignatureSet *set = qsig_SignatureArrayCreate(1, 1, 1, nullptr);
    QSignature *signature = qsig_SignatureAt(set, 0);
    ~Holder() { qsig_SignatureArrayDelete(set, nullptr); }
};

double RelativeError(double got, double expected)
{
    // The floor avoids dividing by zero. Two zeros give an error of 0, while a nonzero result
    // where zero is expected gives a huge one and fails.
    return std::fabs(got - expected) / std::max(std::fabs(expected), 1e-300);
}

// counts and centres run in parallel, one entry per class, and every centre in a case has the same
// number of bands.
struct UnionCase {
    const char *what;
    std::vector<size_t> counts;
    std::vector<std::vector<double>> centres;
    double spread;
};

const UnionCase unionCases[] = {
    {"two classes, four bands", {700, 300}, {{50, 40, 30, 20}, {55, 38, 33, 25}}, 2.0},
    {"three classes of unequal size", {1000, 2, 57}, {{1, 2, 3}, {4, 5, 6}, {-3, 0, 9}}, 1.0},
    // The class means carry their own rounding (1e-16 of their size), so the
    // offset may only be so large before 1e-12 of the spread is out of reach.
    {"offset values, small spread", {400, 600}, {{1e3, 2e3}, {1e3 + 3, 2e3 - 1}}, 0.5},
};

// Each case draws pixels per class, pools the class statistics, and compares them with statistics
// computed from all the pixels together. The pooled side never sees a pixel, so agreement checks
// both the count weighting and the part of the covariance that comes from the distance between
// class means.
TEST(Pooling, EqualsTheStatisticsOfTheUnionOfPixels)
{
    // The fixed seed makes runs repeatable. One generator serves all cases in turn, so adding or
    // reordering a case changes the pixels of those after it.
    std::mt19937 random(7);
    for (const UnionCase &c : unionCases) {
        std::vector<Pixels> classes;
        Pixels all;
        std::vector<std::string> names;
        for (size_t i = 0; i < c.counts.size(); ++i) {
            classes.push_back(MakePixels(random, c.counts[i], c.centres[i], c.spread));
            all.insert(all.end(), classes.back().begin(), classes.back().end());
            names.push_back("c" + std::to_string(i));
        }
        QSignatureSet *set = SetOf(classes, names);
        std::vector<const QSignature *> members;
        for (int i = 0; i < set->count; ++i) members.push_back(qsig_SignatureAt(set, i));
        Holder holder;
        QSignature &pooled = *holder.signature;
        // With no name given, the pooled name is expected to be the members' names joined by a
        // plus sign, as checked below.
        ASSERT_EQ(PoolSignatures(members.data(), (int)members.size(), nullptr, &pooled, nullptr), 0) << c.what;
        Statistics expected = Compute(all);
        const int bands = set->bandCount;
        EXPECT_EQ(pooled.pointCount, (int32_t)all.size()) << c.what;
        for (int b = 0; b < bands; ++b) EXPECT_LT(RelativeError(pooled.stats[b].mean, expected.mean[b]), 1e-12) << c.what;
        ASSERT_NE(pooled.covariance, nullptr) << c.what;
        for (int k = 0; k < bands * bands; ++k)
            EXPECT_LT(RelativeError(pooled.covariance->data[k], expected.covariance[k]), 1e-12) << c.what << " entry " << k;
        EXPECT_EQ(pooled.inversePending, 1) << c.what; // computed when asked for
        // Asking for the inverse computes the pending one; a non-null result shows that the pooled
        // covariance could be inverted.
        EXPECT_NE(qsig_SignatureInverse(&pooled), nullptr) << c.what;
        EXPECT_EQ(std::string(pooled.name), c.counts.size() == 2 ? "c0+c1" : "c0+c1+c2") << c.what;
        EXPECT_EQ(pooled.colour.red, 0.0) << c.what;  // the first class's
        qsig_SignatureArrayDelete(set, nullptr);
    }
}

// Rules that the formula alone does not give: missing covariances, unknown
// counts, a singular pooled covariance, what is refused.
TEST(Pooling, MeansOnlyUnknownCountsSingularAndRefusals)
{
    std::mt19937 random(3);
    std::vector<Pixels> classes = {MakePixels(random, 30, {1, 2}, 1.0), MakePixels(random, 10, {3, 5}, 1.0)};
    QSignatureSet *noCovariance = SetOf(classes, {"a", "b"}, false);
    const QSignature *pair[2] = {qsig_SignatureAt(noCovariance, 0), qsig_SignatureAt(noCovariance, 1)};
    Holder holder;
    QSignature &pooled = *holder.signature;
    ASSERT_EQ(PoolSignatures(pair, 2, "ab", &pooled, nullptr), 0);
    EXPECT_EQ(pooled.covariance, nullptr);
    EXPECT_EQ(pooled.inverseCovariance, nullptr);
    EXPECT_EQ(pooled.pointCount, 40);
    // Means are weighted by point count. If the two class means were exactly 1 and 3, the result
    // would be (30 * 1 + 10 * 3) / 40 = 1.5.
    EXPECT_DOUBLE_EQ(pooled.stats[0].mean, (30 * pair[0]->stats[0].mean + 10 * pair[1]->stats[0].mean) / 40);
    EXPECT_EQ(std::string(pooled.name), "ab");

    // The pointers in pair refer to this same record, so the change reaches the next call. One
    // unknown count is enough to drop the weights: means of 2 and 5 would pool to 3.5, not the
    // 2.75 that 30 and 10 would give.
    qsig_SignatureAt(noCovariance, 1)->pointCount = 0;  // unknown: equal weights, count stays unknown
    // The same holder is pooled into again, so this also exercises overwriting a record that
    // already has a name and means.
    ASSERT_EQ(PoolSignatures(pair, 2, nullptr, &pooled, nullptr), 0);
    EXPECT_EQ(pooled.pointCount, 0);
    EXPECT_DOUBLE_EQ(pooled.stats[1].mean, (pair[0]->stats[1].mean + pair[1]->stats[1].mean) / 2);

    // Two one-pixel classes: the union of two pixels in two bands is singular.
    QSignatureSet *single = SetOf({{{1.0, 2.0}, {1.0, 2.0}}, {{3.0, 4.0}, {3.0, 4.0}}}, {"p", "q"});
    // Each class repeats one pixel, which gives Compute its two rows and a zero covariance. Over
    // all four pixels the deviations are -1, -1, 1 and 1 in both bands, so every covariance entry
    // is 4/3 and the determinant is 0.
    const QSignature *points[2] = {qsig_SignatureAt(single, 0), qsig_SignatureAt(single, 1)};
    ASSERT_EQ(PoolSignatures(points, 2, nullptr, &pooled, nullptr), 0);
    ASSERT_NE(pooled.covariance, nullptr);
    // A singular matrix is not a pooling failure: the call succeeds and keeps the covariance, and
    // only the request for the inverse returns null.
    EXPECT_EQ(qsig_SignatureInverse(&pooled), nullptr);

    QSignatureSet *threeBands = SetOf({MakePixels(random, 5, {1, 2, 3}, 1.0)}, {"wide"});
    const QSignature *mixed[2] = {pair[0], qsig_SignatureAt(threeBands, 0)};
    QErrReport *slot = nullptr;
    // Members with different band counts are refused with -1, and the report names both classes
    // with their sizes.
    EXPECT_EQ(PoolSignatures(mixed, 2, nullptr, &pooled, &slot), -1);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(std::string(slot->message), "cannot pool 'a' (2 bands) with 'wide' (3 bands)");
    // The slot is emptied between the refusals; otherwise the next check for a report could pass
    // on the old one.
    qerr_DeleteErrorReportEx(&slot);
    // A single member is refused too: pooling needs at least two.
    EXPECT_EQ(PoolSignatures(pair, 1, nullptr, &pooled, &slot), -1);
    EXPECT_NE(slot, nullptr);
    qerr_DeleteErrorReportEx(&slot);

    for (QSignatureSet *s : {noCovariance, single, threeBands}) qsig_SignatureArrayDelete(s, nullptr);
}

std::vector<std::string> NamesOf(const QSignatureSet *set) { return SignatureNames(set); }

TEST(Pooling, MergedSetKeepsTheOrderOfEachGroupsFirstClass)
{
    std::mt19937 random(11);
    std::vector<Pixels> classes;
    for (int i = 0; i < 6; ++i) classes.push_back(MakePixels(random, 20, {double(i), 1.0}, 1.0));
    QSignatureSet *set = SetOf(classes, {"a", "b", "c", "d", "e", "f"});
    std::vector<MergeGroup> groups;
    std::string error;
    // Semicolons separate groups, commas separate members, an optional "name=" comes first, and
    // blanks around a name are ignored. The groups are deliberately written out of set order.
    ASSERT_TRUE(ParseMergeGroups("e, b ;wet=f,c,a", NamesOf(set), &groups, &error)) << error;
    // An empty text means that no problem was found.
    EXPECT_EQ(MergeGroupsProblem(groups, NamesOf(set)), "");
    QSignatureSet *merged = MergeSignatureGroups(set, groups, nullptr);
    ASSERT_NE(merged, nullptr);
    // The group of f, c and a takes the place of a, its earliest class in the set; e and b take
    // the place of b; the ungrouped d follows. The joined name "e+b" keeps the order in which the
    // members were written.
    EXPECT_EQ(NamesOf(merged), (std::vector<std::string>{"wet", "e+b", "d"}));
    // Three classes of 20 pixels each.
    EXPECT_EQ(qsig_SignatureAt(merged, 0)->pointCount, 60);
    // The colour follows the first member as written, f, and not a, whose place the group takes.
    EXPECT_EQ(qsig_SignatureAt(merged, 0)->colour.red, qsig_SignatureAt(set, 5)->colour.red);  // f's
    qsig_SignatureArrayDelete(merged, nullptr);

    EXPECT_EQ(NamesOf(set), (std::vector<std::string>{"a", "b", "c", "d", "e", "f"}));  // the input is untouched
    // Entry i is the cluster of class i. Clusters 1 and 2 have two members each and become groups;
    // 3 and 4 have one class each and yield none, since a group of one is refused.
    std::vector<MergeGroup> byCut = GroupsFromClusters({1, 2, 1, 3, 2, 4});
    ASSERT_EQ(byCut.size(), 2u);
    EXPECT_EQ(byCut[0].members, (std::vector<int>{0, 2}));
    EXPECT_EQ(byCut[1].members, (std::vector<int>{1, 4}));
    qsig_SignatureArrayDelete(set, nullptr);
}

struct GroupError {
    const char *groups;
    const char *message;
};

// Texts may be refused at two stages, by the parser or by the check on the parsed groups. The
// cases do not say which stage, only the message that must come out.
TEST(Pooling, GroupTextsThatAreRefused)
{
    const std::vector<std::string> names = {"a", "b", "c", "d"};
    const GroupError cases[] = {
        {"a,x", "no class is named 'x'"},
        {"a,b;b,c", "'b' is in two groups"},
        {"a,a", "'a' is named twice in one group"},
        {"a", "a group of one: 'a'"},
        {"a,b;", "an empty group in 'a,b;'"},
        {"n=", "an empty group in 'n='"},
    };
    for (const GroupError &c : cases) {
        std::vector<MergeGroup> groups;
        std::string error;
        // If parsing fails, error keeps the parser's message; if it succeeds, the result of the
        // group check replaces it. A text accepted by both leaves an empty string, which matches
        // none of the expected messages.
        if (ParseMergeGroups(c.groups, names, &groups, &error)) error = MergeGroupsProblem(groups, names);
        EXPECT_EQ(error, c.message) << c.groups;
    }
}

}  // namespace
