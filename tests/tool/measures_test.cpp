// The six measures: hand-computed values that pin the argument order, the
// degenerate cases, the blocked matrix filler against the scalar measures
// bit for bit, and the divergence against the GRASS sample's reference.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tool/cluster.h"
#include "tool/measures.h"
#include "tests/support/paths.h"

namespace {

// Signatures that own their means in a vector; the measures read only stats.
struct Means {
    // record.stats points into this vector's heap block. Moving a Means keeps the block, so the
    // pointer survives growth of a std::vector<Means>; a copy would still point at the source's
    // block and dangle once the source is gone.
    std::vector<QBandStats> stats;
    QSignature record{};
    explicit Means(std::vector<double> values)
    {
        for (double v : values) stats.push_back({v});
        record.bandCount = (int32_t)stats.size();
        // Taken after the last push_back, since growth of the vector would move the block and
        // leave the pointer stale.
        record.stats = stats.data();
    }
};

// Runs one scalar measure on two lists of band means. A negative band count stands for the length
// of a; zero is passed on as a real count, which the n = 0 cases rely on.
double Measure(int code, const std::vector<double> &a, const std::vector<double> &b, int bands = -1)
{
    Means A(a), B(b);
    return LookupMeasure(code)(&A.record, &B.record, bands < 0 ? (int)a.size() : bands);
}

TEST(Measures, HandComputedValues)
{
    const std::vector<double> a = {1, 2, 3}, b = {2, 0, 5};  // S_A = 6, S_B = 7
    // The differences are -1, 2 and -2, so the squares sum to 9.
    EXPECT_DOUBLE_EQ(Measure(0, a, b), 3.0);
    // The 13 is S_A + S_B. The terms are -1 - 13 = -14, 2 - 13 = -11 and -2 - 13 = -15, whose
    // squares are the three numbers here.
    EXPECT_DOUBLE_EQ(Measure(1, a, b), std::sqrt(196.0 + 121.0 + 225.0));  // a_k - b_k - 13
    // The terms a_k - r * b_k are -5/7, 14/7 and -9/7, and 25 + 196 + 81 = 302.
    EXPECT_DOUBLE_EQ(Measure(2, a, b), std::sqrt(302.0) / 7.0);            // r = 6/7
    // Each term takes two neighbouring bands: 1 - 2 - 2 - 0 = -3 and 2 - 3 - 0 - 5 = -6.
    EXPECT_DOUBLE_EQ(Measure(3, a, b), std::sqrt(45.0));                   // -3, -6
    // The dot product is 2 + 0 + 15 = 17 and the squared lengths are 14 and 29, with 14 * 29 =
    // 406.
    EXPECT_DOUBLE_EQ(Measure(5, a, b), std::acos(17.0 / std::sqrt(406.0)));
    // Codes 1, 2 and 3 depend on which signature comes first.
    EXPECT_DOUBLE_EQ(Measure(1, b, a), std::sqrt(144.0 + 225.0 + 121.0));  // b_k - a_k - 13
    // Swapping the arguments turns the ratio into 7/6 and the result into sqrt(302) / 6 instead of
    // sqrt(302) / 7.
    EXPECT_NE(Measure(2, b, a), Measure(2, a, b));
    EXPECT_DOUBLE_EQ(Measure(3, b, a), std::sqrt(1.0 + 100.0));  // 2-0-1-2, 0-5-2-3
}

TEST(Measures, DegenerateCases)
{
    const std::vector<double> a = {3, 1, 4, 1}, twice = {6, 2, 8, 2}, negative = {-6, -2, -8, -2};
    // One row of the table below. A tolerance of 0.0 demands the exact value, and bands goes to
    // Measure unchanged, so -1 means the full length.
    struct Case {
        const char *what;
        int code;
        std::vector<double> a, b;
        int bands;
        double want;
        double tolerance;
    };
    const double pi = std::acos(-1.0);
    // Angles get the wide 1e-7 because acos is steep near 1 and -1: a cosine off by 1e-16 already
    // moves the angle by about 1e-8. In the normal mean case both sums are 9, so each of the four
    // terms is -18 and the root is 18 * 2 = 36. With one band the progressive measure has no
    // neighbouring pair and its sum is empty.
    const Case cases[] = {
        {"equal means, euclidean", 0, a, a, -1, 0.0, 0.0},
        {"equal means, scaled", 2, a, a, -1, 0.0, 0.0},
        {"equal means, angle (clamped)", 5, a, a, -1, 0.0, 1e-7},
        {"equal means, normal mean is 2|S|sqrt(n)", 1, a, a, -1, 2 * 9 * 2.0, 1e-12},
        {"scaled by 2, scaled mean", 2, a, twice, -1, 0.0, 1e-12},
        {"scaled by 2, angle", 5, a, twice, -1, 0.0, 1e-7},
        {"scaled by -2, scaled mean", 2, a, negative, -1, 0.0, 1e-12},
        {"scaled by -2, angle", 5, a, negative, -1, pi, 1e-7},
        {"n = 1, progressive", 3, {5}, {2}, -1, 0.0, 0.0},
        {"n = 1, euclidean", 0, {5}, {2}, -1, 3.0, 0.0},
        {"n = 0, euclidean", 0, a, twice, 0, 0.0, 0.0},
        {"n = 0, normal mean", 1, a, twice, 0, 0.0, 0.0},
        {"n = 0, scaled mean", 2, a, twice, 0, 0.0, 0.0},
    };
    for (const Case &c : cases) EXPECT_NEAR(Measure(c.code, c.a, c.b, c.bands), c.want, c.tolerance) << c.what;
    // Shows that the zero for n = 0 comes from the band count: over all four bands the same
    // vectors are sqrt(27) apart.
    EXPECT_NE(Measure(0, a, twice), 0.0);
    // No guard: a zero band sum of B, a zero vector.
    EXPECT_FALSE(std::isfinite(Measure(2, a, {1, -1, 2, -2})));
    EXPECT_TRUE(std::isnan(Measure(5, a, {0, 0, 0, 0})));
    // Identical vectors whose cosine rounds above 1 still give a number.
    for (double x = 0.1; x < 3; x += 0.037) EXPECT_FALSE(std::isnan(Measure(5, {x, 3 * x, 0.7}, {x, 3 * x, 0.7})));
}

// The blocked filler must give the scalar measure's bits for every pair.
TEST(ComputeMeasureMatrix, BlockedFillMatchesScalarMeasures)
{
    // A fixed seed keeps the inputs the same on every run, so a reported pair can be reproduced.
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> value(-50.0, 250.0);
    for (int bands : {1, 2, 3, 8, 33})
        for (int n : {2, 11, 12, 13, 29, 64}) {
            std::vector<Means> signatures;
            for (int i = 0; i < n; ++i) {
                std::vector<double> m(bands);
                for (double &v : m) v = value(random);
                if (i == 5) std::fill(m.begin(), m.end(), 0.0);  // zero sum and zero vector
                signatures.emplace_back(m);
            }
            std::vector<QSignature *> rows;
            // Addresses are taken only once the vector is complete, because emplace_back may move
            // the records.
            for (Means &s : signatures) rows.push_back(&s.record);
            for (int code : {0, 1, 2, 3, 5}) {
                double *matrix = ComputeMeasureMatrix(code, rows.data(), n, bands);
                ASSERT_NE(matrix, nullptr);
                // Counts along the packed upper triangle, row by row: (0,1), (0,2) and so on up to
                // (0,n-1), then (1,2).
                size_t e = 0;
                for (int i = 0; i < n; ++i)
                    for (int j = i + 1; j < n; ++j, ++e) {
                        double want = LookupMeasure(code)(rows[i], rows[j], bands);
                        // Bytes are compared because the zero row gives NaN for some codes, and
                        // NaN is not equal to itself; == would also let 0.0 pass for -0.0.
                        ASSERT_EQ(std::memcmp(&matrix[e], &want, sizeof want), 0)
                            << "code " << code << " n " << n << " bands " << bands << " pair " << i << "," << j
                            << ": " << matrix[e] << " vs " << want;
                    }
                qmsc_HeapFree(matrix);
            }
        }
    // A single row has no pairs, so the result is null rather than an empty matrix.
    EXPECT_EQ(ComputeMeasureMatrix(0, nullptr, 1, 4), nullptr);
}

// Every entry is one thread's work from the inputs alone: 1, 2 and 7
// threads give the same bits, for the blocked rules (8 and 33 bands) and for
// the pair-by-pair path (1 band), with small whole-number means so that many
// distances tie.
TEST(ComputeMeasureMatrix, SameBitsOnAnyNumberOfThreads)
{
    std::mt19937_64 random(11);
    std::uniform_int_distribution<int> small(0, 3);
    std::uniform_real_distribution<double> value(-50.0, 250.0);
    const int n = 611;
    for (int bands : {1, 8, 33}) {
        std::vector<Means> signatures;
        for (int i = 0; i < n; ++i) {
            std::vector<double> m(bands);
            // Every third row is spread widely and the other two hold whole numbers from 0 to 3.
            // With one band many of those rows are a lone zero, so zero sums are covered too.
            for (double &v : m) v = i % 3 ? small(random) : value(random);
            signatures.emplace_back(m);
        }
        std::vector<QSignature *> rows;
        for (Means &s : signatures) rows.push_back(&s.record);
        const size_t count = (size_t)n * (n - 1) / 2;
        for (int code : {0, 1, 2, 3, 5}) {
            double *one = ComputeMeasureMatrix(code, rows.data(), n, bands, 1);
            ASSERT_NE(one, nullptr);
            for (int threads : {2, 7}) {
                double *many = ComputeMeasureMatrix(code, rows.data(), n, bands, threads);
                ASSERT_NE(many, nullptr);
                // Compares all 611 * 610 / 2 = 186355 entries at once, NaN included.
                EXPECT_EQ(std::memcmp(one, many, count * sizeof(double)), 0)
                    << "code " << code << " bands " << bands << " threads " << threads;
                qmsc_HeapFree(many);
            }
            size_t e = 0;  // and the one-thread matrix is the scalar measure's
            for (int i = 0; i < n; i += 37)
                for (int j = i + 1; j < n; ++j) {
                    // Only every 37th row is checked, so a running counter would lose its place;
                    // the index is worked out for each pair.
                    e = PackedIndex(n, i, j);
                    double want = LookupMeasure(code)(rows[i], rows[j], bands);
                    ASSERT_EQ(std::memcmp(&one[e], &want, sizeof want), 0) << "code " << code << " pair " << i << "," << j;
                }
            qmsc_HeapFree(one);
        }
    }
}

std::string SharedFile(const char *name)
{
    return SharedPath(std::string("samples/grass/") + name);
}

TEST(Measures, DivergenceMatchesGrassReference)
{
    QErrReport *slot = nullptr;
    void *scratch = nullptr;
    QSignatureSet *set = qsig_SignatureArrayRead(SharedFile("grass82_sig_4bands_6classes.sig").c_str(),
                                                 "Signature_Array", &scratch, qint_GetInit(), &slot);
    ASSERT_NE(set, nullptr);
    qerr_DeleteErrorReportEx(&slot);
    ASSERT_TRUE(CanUseDivergence(set));
    std::vector<QSignature *> rows;
    for (int i = 0; i < set->count; ++i) rows.push_back(qsig_SignatureAt(set, i));
    double *matrix = ComputeMeasureMatrix(MEASURE_DIVERGENCE, rows.data(), set->count, set->bandCount);
    std::ifstream reference(SharedFile("grass82_sig_4bands_6classes.separability.txt"));
    std::string line;
    int checked = 0;
    while (std::getline(reference, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        int i, j;
        double d;
        fields >> i >> j >> d;
        // The reference file numbers the classes from 1, the set from 0.
        --i, --j;
        size_t e = PackedIndex(set->count, i, j);
        // The tolerance is relative to the reference value, so large and small divergences are
        // held to the same number of digits.
        EXPECT_NEAR(matrix[e], d, 1e-11 * d) << i << "," << j;
        ++checked;
    }
    // Six classes make 6 * 5 / 2 = 15 pairs. Without this count a reference file that is absent or
    // empty would pass, as the loop would compare nothing.
    EXPECT_EQ(checked, 15);
    qmsc_HeapFree(matrix);
    // Without one inverse the rule fails; an empty set or none passes.
    QSignature *water = qsig_SignatureAt(set, 3);
    qgda_BaseDataDelete(water->inverseCovariance, &slot);
    // Cleared at once, so the set does not keep a pointer to freed data when it is deleted below.
    water->inverseCovariance = nullptr;
    EXPECT_FALSE(CanUseDivergence(set));
    EXPECT_TRUE(CanUseDivergence(nullptr));
    QSignatureSet *empty = qsig_SignatureArrayCreate(1, 0, 4, &slot);
    EXPECT_TRUE(CanUseDivergence(empty));
    qsig_SignatureArrayDelete(empty, &slot);
    qsig_SignatureArrayDelete(set, &slot);
    qerr_DeleteErrorReportEx(&slot);
}

}  // namespace
