// Pairwise separability of two Gaussian classes: divergence (from the host's
// separability service, as the clustering uses it), transformed divergence,
// Bhattacharyya distance and Jeffries-Matusita distance.
#ifndef SIGARBOR_ANALYSIS_SEPARABILITY_MATH_H
#define SIGARBOR_ANALYSIS_SEPARABILITY_MATH_H

#include "orvix.h"

// The four measures of one pair of classes; NaN where a measure cannot be
// computed (a class without a usable covariance, or without an inverse for
// the divergence). Never a number from a singular matrix.
struct SeparabilityPair {
    double divergence;
    double transformedDivergence;
    double bhattacharyya;
    double jeffriesMatusita;
};

// Transformed divergence 2000 (1 - exp(-D/8)), in [0, 2000].
double TransformedDivergence(double divergence);
// Jeffries-Matusita distance 2 (1 - exp(-B)), in [0, 2].
double JeffriesMatusita(double bhattacharyya);

// Bhattacharyya distance of two classes given by their means (n values) and
// covariances (n x n, row-major; only the lower triangle is read). NaN when a
// covariance holds a non-finite value or is singular to working precision.
double BhattacharyyaDistance(const double *meanA, const double *covA, const double *meanB,
                             const double *covB, int n);

// Why a class cannot enter the Gaussian measures ("has no covariance", ...),
// or nullptr when it can. The text is static.
const char *CovarianceProblem(const QSignature *signature, int bands);
// Why a class cannot enter the divergence, or nullptr when it can.
const char *DivergenceProblem(const QSignature *signature, int bands);

// All four measures of classes a and b of a set with `bands` bands. temp is a
// scratch area of the host's separability service for that band count.
SeparabilityPair ComputeSeparabilityPair(const QSignature *a, const QSignature *b, int bands,
                                         QSeparabilityTemp *temp);

#endif
