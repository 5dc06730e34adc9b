// The six distance measures between two signatures and the divergence rule.
#ifndef SIGARBOR_TOOL_MEASURES_H
#define SIGARBOR_TOOL_MEASURES_H

#include <cmath>
#include <cstdint>

#include "orvix.h"
#include "tool/choices.h"

// (A, B, bands) -> distance; A is always the signature with the lower index.
typedef double (*MeasureFunction)(const QSignature *a, const QSignature *b, int32_t bands);

double EuclideanDistance(const QSignature *a, const QSignature *b, int32_t bands);
double NormalMeanDistance(const QSignature *a, const QSignature *b, int32_t bands);
double ScaledMeanDistance(const QSignature *a, const QSignature *b, int32_t bands);
double ProgressiveDistance(const QSignature *a, const QSignature *b, int32_t bands);
double DivergenceDistance(const QSignature *a, const QSignature *b, int32_t bands);

// The divergence of two Gaussian classes, by the host's separability
// service, with the caller's scratch (NULL: one of its own for this pair).
// NaN when the service reports a problem (a missing inverse covariance, no
// memory): the clustering then holds the pair at no defined distance, and
// the separability table prints n/a. DivergenceDistance is this with its
// own scratch.
double DivergenceOfPair(const QSignature *a, const QSignature *b, int32_t bands, QSeparabilityTemp *scratch);
double SpectralAngleDistance(const QSignature *a, const QSignature *b, int32_t bands);

// arccos(p / (sqrt(qb) * sqrt(qa))) with the cosine clamped to [-1, 1];
// shared with the matrix filler so that both give the same bits.
inline double SpectralAngleFromSums(double p, double qa, double qb)
{
    double c = p / (std::sqrt(qb) * std::sqrt(qa));
    if (c > 1.0) c = 1.0;
    if (c < -1.0) c = -1.0;
    return std::acos(c);
}

// The function of a measure code; codes outside first..last give Euclidean.
MeasureFunction LookupMeasure(int32_t measure);

// True when every signature of the set has an inverse covariance; true for
// an empty set and for no set at all (nothing to refuse).
bool CanUseDivergence(const QSignatureSet *set);

// Index of the first signature without an inverse covariance, or -1.
// This and CanUseDivergence compute the inverses still pending.
int32_t FirstWithoutInverse(const QSignatureSet *set);

// False when some signature is known to lack an inverse covariance (none
// given, no covariance, or one computed and found singular), without
// computing those still pending: the menu offers divergence for a set in
// which only choosing it can tell.
bool MayUseDivergence(const QSignatureSet *set);

#endif
