// The six distance measures. Each loop runs over the bands in ascending
// order and evaluates its formula left to right, so that the vectorised
// matrix filler (distance_matrix.cpp) reproduces these values bit for bit.
#include "tool/measures.h"

#include <cmath>

namespace {

inline double Mean(const QSignature *s, int32_t k) { return s->stats[k].mean; }

// S = m_0 + ... + m_(n-1), in band order.
double BandSum(const QSignature *s, int32_t bands)
{
    double sum = 0.0;
    for (int32_t k = 0; k < bands; ++k) sum += Mean(s, k);
    return sum;
}

void FillColumn(QBaseData *vector, const QSignature *s, int32_t bands)
{
    if (!vector) return;
    for (int32_t k = 0; k < bands; ++k) QGDA_AT(vector, k, 0) = Mean(s, k);
}

}  // namespace

double EuclideanDistance(const QSignature *a, const QSignature *b, int32_t bands)
{
    if (bands < 1) return 0.0;
    double sum = 0.0;
    for (int32_t k = 0; k < bands; ++k) {
        double d = Mean(a, k) - Mean(b, k);
        sum += d * d;
    }
    return std::sqrt(sum);
}

// Each term subtracts both band sums: a_k - S_A - b_k - S_B.
double NormalMeanDistance(const QSignature *a, const QSignature *b, int32_t bands)
{
    if (bands < 1) return 0.0;
    double sa = BandSum(a, bands), sb = BandSum(b, bands);
    double sum = 0.0;
    for (int32_t k = 0; k < bands; ++k) {
        double d = Mean(a, k) - sa - Mean(b, k) - sb;
        sum += d * d;
    }
    return std::sqrt(sum);
}

// B scaled by S_A / S_B; a zero S_B gives an infinite or undefined result.
double ScaledMeanDistance(const QSignature *a, const QSignature *b, int32_t bands)
{
    if (bands < 1) return 0.0;
    double r = BandSum(a, bands) / BandSum(b, bands);
    double sum = 0.0;
    for (int32_t k = 0; k < bands; ++k) {
        double d = Mean(a, k) - r * Mean(b, k);
        sum += d * d;
    }
    return std::sqrt(sum);
}

// Each term subtracts both of B's values: a_k - a_(k+1) - b_k - b_(k+1).
double ProgressiveDistance(const QSignature *a, const QSignature *b, int32_t bands)
{
    if (bands < 2) return 0.0;
    double sum = 0.0;
    for (int32_t k = 0; k + 1 < bands; ++k) {
        double d = Mean(a, k) - Mean(a, k + 1) - Mean(b, k) - Mean(b, k + 1);
        sum += d * d;
    }
    return std::sqrt(sum);
}

// The means go to the host as two bands x 1 column vectors.
double DivergenceOfPair(const QSignature *a, const QSignature *b, int32_t bands, QSeparabilityTemp *scratch)
{
    QErrReport *slot = nullptr;
    QSeparabilityTemp *own = scratch ? nullptr : qsig_SeparabilityTempCreate(bands, &slot);
    QBaseData *meanA = qgda_BaseDataCreate(bands, 1, QGDA_DOUBLE, 1, 0, &slot);
    QBaseData *meanB = qgda_BaseDataCreate(bands, 1, QGDA_DOUBLE, 1, 0, &slot);
    double result = std::nan("");
    if (meanA && meanB && (scratch || own)) {
        FillColumn(meanA, a, bands);
        FillColumn(meanB, b, bands);
        result = qsig_SeparabilityCalculatePair_Div(scratch ? scratch : own, a->covariance, qsig_SignatureInverse(a),
                                                    b->covariance, qsig_SignatureInverse(b), meanA, meanB, &slot);
    }
    if (own) qsig_SeparabilityTempFree(own);
    if (meanA) qgda_BaseDataDelete(meanA, &slot);
    if (meanB) qgda_BaseDataDelete(meanB, &slot);
    if (!slot) return result;
    qerr_DeleteErrorReportEx(&slot);
    return std::nan("");
}

double DivergenceDistance(const QSignature *a, const QSignature *b, int32_t bands)
{
    return DivergenceOfPair(a, b, bands, nullptr);
}

// Rounding can carry the cosine just past 1 for (nearly) parallel vectors,
// identical signatures included, where the arc cosine is undefined; the
// cosine is therefore clamped to [-1, 1]. Values inside the range are passed
// unchanged, and an undefined cosine (a zero vector, 0/0) stays NaN.
double SpectralAngleDistance(const QSignature *a, const QSignature *b, int32_t bands)
{
    double p = 0.0, qa = 0.0, qb = 0.0;
    for (int32_t k = 0; k < bands; ++k) {
        double x = Mean(a, k), y = Mean(b, k);
        p += x * y;
        qa += x * x;
        qb += y * y;
    }
    return SpectralAngleFromSums(p, qa, qb);
}

MeasureFunction LookupMeasure(int32_t measure)
{
    static constexpr MeasureFunction table[MEASURE_COUNT] = {
        EuclideanDistance,      /* MEASURE_EUCLIDEAN */
        NormalMeanDistance,     /* MEASURE_NORMAL_MEAN */
        ScaledMeanDistance,     /* MEASURE_SCALED_MEAN */
        ProgressiveDistance,    /* MEASURE_PROGRESSIVE */
        DivergenceDistance,     /* MEASURE_DIVERGENCE */
        SpectralAngleDistance,  /* MEASURE_SPECTRAL_ANGLE */
    };
    return (measure >= MEASURE_FIRST && measure <= MEASURE_LAST) ? table[measure] : EuclideanDistance;
}

// Computes the inverses still pending: asking is what needs them.
int32_t FirstWithoutInverse(const QSignatureSet *set)
{
    return qsig_SignatureArrayComputeInverses(set, nullptr, nullptr);
}

bool MayUseDivergence(const QSignatureSet *set)
{
    for (int32_t i = 0; set && i < set->count; ++i) {
        const QSignature *s = qsig_SignatureAt(set, i);
        if (!s || (!s->inversePending && !s->inverseCovariance)) return false;
    }
    return true;
}

bool CanUseDivergence(const QSignatureSet *set)
{
    return FirstWithoutInverse(set) < 0;
}
