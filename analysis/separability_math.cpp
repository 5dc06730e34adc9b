// Separability of Gaussian classes, computed from Cholesky factors: the
// log-determinants come from the factors' diagonals and the Mahalanobis term
// from a triangular solve, so nothing is inverted or exponentiated that
// could overflow, and exp forms near 0 use expm1.
#include "analysis/separability_math.h"

#include <cmath>
#include <limits>
#include <vector>

#include <Eigen/Cholesky>
#include <Eigen/Core>

#include "tool/measures.h"

namespace {

using RowMajorMatrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool AllFinite(const double *values, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (!std::isfinite(values[i])) return false;
    return true;
}

// A factor is trusted only when the matrix is positive definite and its
// estimated reciprocal condition number is above rounding level: below that
// the factor exists but its log-determinant and solves are noise.
bool FactorIsSound(const Eigen::LLT<Eigen::MatrixXd> &llt, int n)
{
    return llt.info() == Eigen::Success && llt.rcond() > n * std::numeric_limits<double>::epsilon();
}

double LogDeterminant(const Eigen::LLT<Eigen::MatrixXd> &llt)
{
    return 2.0 * llt.matrixLLT().diagonal().array().log().sum();
}

Eigen::Map<const RowMajorMatrix> AsMatrix(const double *data, int n)
{
    return Eigen::Map<const RowMajorMatrix>(data, n, n);
}

}  // namespace

double TransformedDivergence(double divergence)
{
    return -2000.0 * std::expm1(-divergence / 8.0);
}

double JeffriesMatusita(double bhattacharyya)
{
    return -2.0 * std::expm1(-bhattacharyya);
}

double BhattacharyyaDistance(const double *meanA, const double *covA, const double *meanB,
                             const double *covB, int n)
{
    const size_t cells = static_cast<size_t>(n) * n;
    if (n < 1 || !AllFinite(meanA, n) || !AllFinite(meanB, n) || !AllFinite(covA, cells) || !AllFinite(covB, cells))
        return kNaN;
    Eigen::MatrixXd a = AsMatrix(covA, n), b = AsMatrix(covB, n);
    Eigen::MatrixXd average = (a + b) * 0.5;
    Eigen::LLT<Eigen::MatrixXd> factorA(a), factorB(b), factorAverage(average);
    if (!FactorIsSound(factorA, n) || !FactorIsSound(factorB, n) || !FactorIsSound(factorAverage, n)) return kNaN;
    Eigen::VectorXd d = Eigen::Map<const Eigen::VectorXd>(meanA, n) - Eigen::Map<const Eigen::VectorXd>(meanB, n);
    Eigen::VectorXd y = factorAverage.matrixL().solve(d);  // d^T M^-1 d = |L^-1 d|^2
    double mahalanobis = y.squaredNorm();
    double logRatio = LogDeterminant(factorAverage) - 0.5 * (LogDeterminant(factorA) + LogDeterminant(factorB));
    return mahalanobis / 8.0 + 0.5 * logRatio;
}

const char *CovarianceProblem(const QSignature *s, int bands)
{
    if (!s->covariance) return "has no covariance";
    if (s->covariance->rows != bands || s->covariance->columns != bands || s->bandCount < bands)
        return "has a covariance of the wrong size";
    const size_t cells = static_cast<size_t>(bands) * bands;
    if (!AllFinite(s->covariance->data, cells)) return "has a covariance with a value that is not a number";
    for (int k = 0; k < bands; ++k)
        if (!std::isfinite(s->stats[k].mean)) return "has a mean that is not a number";
    Eigen::LLT<Eigen::MatrixXd> factor(Eigen::MatrixXd(AsMatrix(s->covariance->data, bands)));
    if (!FactorIsSound(factor, bands)) return "has a singular covariance (not positive definite)";
    return nullptr;
}

const char *DivergenceProblem(const QSignature *s, int bands)
{
    if (const char *problem = CovarianceProblem(s, bands)) return problem;
    if (!qsig_SignatureInverse(s)) return "has no inverse covariance";
    return nullptr;
}

namespace {

std::vector<double> Means(const QSignature *s, int bands)
{
    std::vector<double> means(bands);
    for (int k = 0; k < bands; ++k) means[k] = s->stats[k].mean;
    return means;
}

}  // namespace

SeparabilityPair ComputeSeparabilityPair(const QSignature *a, const QSignature *b, int bands,
                                         QSeparabilityTemp *temp)
{
    SeparabilityPair pair{kNaN, kNaN, kNaN, kNaN};
    if (CovarianceProblem(a, bands) || CovarianceProblem(b, bands)) return pair;
    std::vector<double> meanA = Means(a, bands), meanB = Means(b, bands);
    pair.bhattacharyya =
        BhattacharyyaDistance(meanA.data(), a->covariance->data, meanB.data(), b->covariance->data, bands);
    pair.jeffriesMatusita = JeffriesMatusita(pair.bhattacharyya);
    if (!DivergenceProblem(a, bands) && !DivergenceProblem(b, bands)) {
        // The table prints n/a for an infinite divergence as for a refused one.
        double divergence = DivergenceOfPair(a, b, bands, temp);
        pair.divergence = std::isfinite(divergence) ? divergence : kNaN;
        pair.transformedDivergence = TransformedDivergence(pair.divergence);
    }
    return pair;
}
