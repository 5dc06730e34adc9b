// Inverse covariance by Cholesky factorisation: a covariance that is not
// positive definite (singular included) gets no inverse, which is what the
// divergence rule relies on to refuse such a set. Inverting costs bands^3 and
// most measures never read the result, so it is computed when first asked
// for and kept.
#include "orvix.h"

#include <Eigen/Cholesky>
#include <Eigen/Core>

#include <cmath>
#include <limits>

namespace {

using RowMatrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

/* A band that is a linear combination of others leaves a pivot that is only
 * rounding noise, which may come out just above zero; its "inverse" would be
 * noise of size 1e16. A pivot whose square is within a few ulps of its
 * diagonal entry counts as zero. */
bool IsNumericallySingular(const Eigen::LLT<RowMatrix> &factor, const Eigen::Map<const RowMatrix> &c)
{
    const double tolerance = 64.0 * std::numeric_limits<double>::epsilon();
    for (Eigen::Index i = 0; i < c.rows(); i++) {
        double pivot = factor.matrixLLT()(i, i);
        if (pivot * pivot <= tolerance * c(i, i)) return true;
    }
    return false;
}

} // namespace

extern "C" void qsig_SignatureComputeInverse(QSignature *signature)
{
    if (!signature) return;
    qgda_BaseDataDelete(signature->inverseCovariance, nullptr);
    signature->inverseCovariance = nullptr;
    signature->inversePending = 0;
    const QBaseData *covariance = signature->covariance;
    if (!covariance || covariance->rows != covariance->columns || covariance->rows < 1) return;
    int n = covariance->rows;
    Eigen::Map<const RowMatrix> c(covariance->data, n, n);
    if (!c.allFinite()) return;
    Eigen::LLT<RowMatrix> factor(c);
    if (factor.info() != Eigen::Success || IsNumericallySingular(factor, c)) return;
    RowMatrix inverse = factor.solve(RowMatrix::Identity(n, n));
    if (!inverse.allFinite()) return;
    /* Solving column by column leaves the two triangles a rounding apart; the
     * files keep only the lower one, so make the matrix its exact mirror. */
    inverse.triangularView<Eigen::StrictlyUpper>() = inverse.transpose().triangularView<Eigen::StrictlyUpper>();
    QBaseData *result = qgda_BaseDataCreate(n, n, QGDA_DOUBLE, 1, 0, nullptr);
    if (!result) return;
    Eigen::Map<RowMatrix>(result->data, n, n) = inverse;
    signature->inverseCovariance = result;
}

extern "C" void qsig_SignatureDeferInverse(QSignature *signature)
{
    if (!signature) return;
    qgda_BaseDataDelete(signature->inverseCovariance, nullptr);
    signature->inverseCovariance = nullptr;
    signature->inversePending = signature->covariance != nullptr;
}

extern "C" const QBaseData *qsig_SignatureInverse(const QSignature *signature)
{
    if (!signature) return nullptr;
    if (signature->inversePending) qsig_SignatureComputeInverse(const_cast<QSignature *>(signature));
    return signature->inverseCovariance;
}

extern "C" int qsig_SignatureArrayComputeInverses(const QSignatureSet *set, QProgressFunction progress, void *data)
{
    if (!set) return -1;
    int64_t total = 0, done = 0;
    for (int i = 0; i < set->count; i++) {
        const QSignature *signature = qsig_SignatureAt(set, i);
        total += signature && signature->inversePending;
    }
    if (progress && total > 0) progress(0, total, data);
    int first = -1;
    for (int i = 0; i < set->count; i++) {
        const QSignature *signature = qsig_SignatureAt(set, i);
        bool pending = signature && signature->inversePending;
        if (!qsig_SignatureInverse(signature) && first < 0) first = i;
        if (pending && progress) progress(++done, total, data);
    }
    return first;
}
