// Class separability: the four measures against the reference table of the
// GRASS sample (computed at 60 digits), singular and incomplete classes.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/separability_math.h"
#include "separability_reference.h"
#include "tests/support/paths.h"
#include "orvix.h"

namespace {


// The sample read as a token stream, independently of the host's reader:
// version, "#" title line, band names, then per class "#name", points,
// means and the covariance's lower triangle.
QSignatureSet *ReadSampleByHand(const std::string &path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);  // version
    std::getline(in, line);  // # title
    std::getline(in, line);  // band names
    // The file states no band count; it is the number of blank-separated names on the third line,
    // and every later index into a class's numbers depends on it.
    std::istringstream names(line);
    int bands = 0;
    for (std::string name; names >> name;) ++bands;
    std::vector<std::string> classNames;
    std::vector<std::vector<double>> numbers;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        if (line[0] == '#') {
            classNames.push_back(line.substr(1));
            numbers.emplace_back();
            continue;
        }
        std::istringstream values(line);
        // Values are pooled per class whatever line they stand on, which gives one flat list: the
        // point count, the means, then the triangle. With 4 bands that is 1 + 4 + 10 = 15 numbers.
        for (double v; values >> v;) numbers.back().push_back(v);
    }
    QErrReport *slot = nullptr;
    QSignatureSet *set = qsig_SignatureArrayCreate(1, int(classNames.size()), bands, &slot);
    for (size_t c = 0; set && c < classNames.size(); ++c) {
        QSignature *s = qsig_SignatureAt(set, int(c));
        s->name = qstr_Duplicate(classNames[c].c_str());
        s->pointCount = int(numbers[c][0]);
        for (int k = 0; k < bands; ++k) s->stats[k].mean = numbers[c][1 + k];
        s->covariance = qgda_BaseDataCreate(bands, bands, QGDA_DOUBLE, 1, 0, &slot);
        // The triangle starts behind the point count and the means, at index 5 for 4 bands. Index
        // 5 is then element (0,0), 6 is (1,0), 7 is (1,1) and 8 is (2,0); each value is also
        // written to its mirrored place.
        size_t next = 1 + bands;
        for (int r = 0; r < bands; ++r)
            for (int k = 0; k <= r; ++k) QGDA_AT(s->covariance, r, k) = QGDA_AT(s->covariance, k, r) = numbers[c][next++];
        // The inverse is derived from the covariance, so the matrix has to be completely filled
        // first. The divergence measures need this inverse.
        qsig_SignatureComputeInverse(s);
    }
    return set;
}

TEST(Separability, AgreesWithTheReferenceTable)
{
    QSignatureSet *set = ReadSampleByHand(SharedDataDir() + sampleSig);
    ASSERT_NE(set, nullptr);
    std::vector<ReferenceRow> reference = ReadReference(SharedDataDir() + sampleReference);
    // Six classes make 6 * 5 / 2 = 15 pairs. ReadReference returns no rows for a file it cannot
    // open and drops lines that do not parse, so without this check the loop could pass after
    // comparing nothing.
    ASSERT_EQ(reference.size(), 15u);
    QSeparabilityTemp *temp = qsig_SeparabilityTempCreate(set->bandCount, nullptr);
    for (const ReferenceRow &r : reference) {
        std::string pair = std::to_string(r.i) + "-" + std::to_string(r.j);
        SeparabilityPair p = ComputeSeparabilityPair(qsig_SignatureAt(set, r.i - 1), qsig_SignatureAt(set, r.j - 1),
                                                     set->bandCount, temp);
        ExpectRelative(p.divergence, r.d, pair + " D");
        ExpectRelative(p.transformedDivergence, r.td, pair + " TD");
        ExpectRelative(p.bhattacharyya, r.b, pair + " B");
        ExpectRelative(p.jeffriesMatusita, r.jm, pair + " JM");
    }
    qsig_SeparabilityTempFree(temp);
    qsig_SignatureArrayDelete(set, nullptr);
}

// The expected values follow 2000 (1 - exp(-D/8)) and 2 (1 - exp(-B)). For tiny x, 1 - exp(-x) is
// close to x, so 1e-20 must give 2.5e-18 and 2e-20. At 1e6 the exponential underflows to 0 and
// leaves exactly the upper limits 2000 and 2.
TEST(Separability, ExpFormsKeepTinyAndHugeValues)
{
    // 1 - exp(-x) would be 0 here; the measures must stay proportional.
    EXPECT_DOUBLE_EQ(TransformedDivergence(1e-20), 2000.0 * 1e-20 / 8.0);
    EXPECT_DOUBLE_EQ(JeffriesMatusita(1e-20), 2e-20);
    EXPECT_EQ(TransformedDivergence(1e6), 2000.0);
    EXPECT_EQ(JeffriesMatusita(1e6), 2.0);
    EXPECT_EQ(TransformedDivergence(0.0), 0.0);
}

// ---- Classes that cannot enter the measures --------------------------------

const double wellConditioned[] = {4, 1, 0, 1, 3, 0.5, 0, 0.5, 2};
const double rankDeficient[] = {1, 1, 0, 1, 1, 0, 0, 0, 2};       // bands 0 and 1 identical
// Positive definite by a pivot of 2 ulp: the factor exists, but its
// reciprocal condition (about 1e-16) is at rounding level.
const double nearlySingular[] = {1, 1, 0, 1, 1 + 2 * DBL_EPSILON, 0, 0, 0, 2};
// The leading 2 by 2 block has determinant 1 * 1 - 2 * 2 = -3, so no Cholesky factor exists.
const double indefinite[] = {1, 2, 0, 2, 1, 0, 0, 0, 1};
// The well conditioned matrix with one variance replaced. Comparisons with NaN are false, so a
// plain "pivot <= 0" test would not notice it.
const double notANumber[] = {4, 1, 0, 1, NAN, 0.5, 0, 0.5, 2};

// Describes the second class of a pair; TwoClasses gives the first class the well conditioned
// matrix in every case.
struct ClassCase {
    const char *what;
    const double *covariance;  // nullptr: no covariance
    bool dropInverse;          // an inverse absent although the covariance is fine
    bool gaussianUsable;       // B and JM computed
    bool divergenceUsable;     // D and TD computed
};

// The last row separates the two flags: B and JM work from the covariances, while D and TD also
// need the inverse.
const ClassCase classCases[] = {
    {"well conditioned", wellConditioned, false, true, true},
    {"no covariance", nullptr, false, false, false},
    {"rank deficient", rankDeficient, false, false, false},
    {"singular to rounding", nearlySingular, false, false, false},
    {"indefinite", indefinite, false, false, false},
    {"not a number", notANumber, false, false, false},
    {"no inverse", wellConditioned, true, true, false},
};

// Builds a set of two classes with three bands. The caller owns it and releases it with
// qsig_SignatureArrayDelete.
QSignatureSet *TwoClasses(const ClassCase &c)
{
    QSignatureSet *set = qsig_SignatureArrayCreate(1, 2, 3, nullptr);
    const double means[2][3] = {{10, 20, 30}, {12, 19, 33}};
    for (int i = 0; i < 2; ++i) {
        QSignature *s = qsig_SignatureAt(set, i);
        const double *covariance = i == 0 ? wellConditioned : c.covariance;
        for (int k = 0; k < 3; ++k) s->stats[k].mean = means[i][k];
        // The class keeps its means but gets neither a covariance nor an inverse.
        if (!covariance) continue;
        s->covariance = qgda_BaseDataCreate(3, 3, QGDA_DOUBLE, 1, 0, nullptr);
        for (int k = 0; k < 9; ++k) s->covariance->data[k] = covariance[k];
        qsig_SignatureComputeInverse(s);
        if (i == 1 && c.dropInverse) {
            qgda_BaseDataDelete(s->inverseCovariance, nullptr);
            // Clearing the pointer marks the inverse as absent and leaves no reference to the
            // matrix just deleted.
            s->inverseCovariance = nullptr;
        }
    }
    return set;
}

TEST(Separability, UnusableClassesGiveNotANumberNeverAValue)
{
    for (const ClassCase &c : classCases) {
        SCOPED_TRACE(c.what);
        QSignatureSet *set = TwoClasses(c);
        const QSignature *a = qsig_SignatureAt(set, 0), *b = qsig_SignatureAt(set, 1);
        QSeparabilityTemp *temp = qsig_SeparabilityTempCreate(3, nullptr);
        // The unusable class is the second one in the set, so swapping the arguments checks that
        // it is noticed in either position.
        for (bool swapped : {false, true}) {
            SeparabilityPair p = swapped ? ComputeSeparabilityPair(b, a, 3, temp) : ComputeSeparabilityPair(a, b, 3, temp);
            EXPECT_EQ(std::isfinite(p.bhattacharyya), c.gaussianUsable);
            EXPECT_EQ(std::isfinite(p.jeffriesMatusita), c.gaussianUsable);
            EXPECT_EQ(std::isfinite(p.divergence), c.divergenceUsable);
            EXPECT_EQ(std::isfinite(p.transformedDivergence), c.divergenceUsable);
        }
        // The functions that name a problem return null for a usable class, and their verdict must
        // match what the measures did above.
        EXPECT_EQ(CovarianceProblem(b, 3) == nullptr, c.gaussianUsable);
        EXPECT_EQ(DivergenceProblem(b, 3) == nullptr, c.divergenceUsable);
        qsig_SeparabilityTempFree(temp);
        qsig_SignatureArrayDelete(set, nullptr);
    }
}

TEST(Separability, BhattacharyyaOfEqualAndSwappedClasses)
{
    const double mean[] = {1, 2, 3}, other[] = {2, 0, 5};
    EXPECT_NEAR(BhattacharyyaDistance(mean, wellConditioned, mean, wellConditioned, 3), 0.0, 1e-15);
    double ab = BhattacharyyaDistance(mean, wellConditioned, other, indefinite, 3);
    EXPECT_TRUE(std::isnan(ab));
    const double diagonal[] = {1, 0, 0, 0, 2, 0, 0, 0, 3};
    ab = BhattacharyyaDistance(mean, wellConditioned, other, diagonal, 3);
    // The distance is symmetric up to rounding, hence a tolerance proportional to its value.
    EXPECT_NEAR(ab, BhattacharyyaDistance(other, diagonal, mean, wellConditioned, 3), 1e-15 * ab);
    // Equal covariances C: B is the Mahalanobis term alone, 1/8 d^T C^-1 d;
    // for the diagonal C and d = (-1, 2, -2): 1/8 (1 + 4/2 + 4/3).
    EXPECT_NEAR(BhattacharyyaDistance(mean, diagonal, other, diagonal, 3), (1 + 2 + 4.0 / 3) / 8, 1e-15);
}

// ---- The command -----------------------------------------------------------

}  // namespace
