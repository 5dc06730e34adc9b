// Running statistics of one class, kept so that no digits are lost however
// many pixels there are or how far their values lie from zero.
#ifndef SIGARBOR_IMAGERY_CLASS_MOMENTS_H
#define SIGARBOR_IMAGERY_CLASS_MOMENTS_H

#include <cstdint>
#include <vector>

// Count, mean and scatter matrix sum (x - mean)(x - mean)^T of a class;
// scatter holds the lower triangle row by row (bands * (bands + 1) / 2).
struct ClassMoments {
    int64_t count = 0;
    std::vector<double> mean;
    std::vector<double> scatter;
};

void ClassMomentsInit(ClassMoments *moments, int bands);

// Sums of one class over one window, taken about the class's first pixel
// there: the differences are of the size of the spread, so squaring them
// keeps the digits that a plain sum of squares of 1e7-sized values loses.
struct ShiftedSums {
    int64_t count = 0;
    std::vector<double> shift;  // the first pixel added since the last flush
    std::vector<double> sum;    // sum of (x - shift)
    std::vector<double> cross;  // lower triangle of sum of (x - shift)(x - shift)^T
};

void ShiftedSumsInit(ShiftedSums *sums, int bands);

// Turns the window's sums into moments, merges them into into and empties
// sums for the next window.
void ShiftedSumsFlush(ShiftedSums *sums, ClassMoments *into);

// Merges from into into with the pairwise update of Chan, Golub and
// LeVeque, "Updating formulae and a pairwise algorithm for computing sample
// variances" (1979): exact in exact arithmetic, stable in floating point.
void ClassMomentsMerge(ClassMoments *into, const ClassMoments &from);

// The sample covariance (divisor count - 1) as a full bands x bands
// row-major matrix; count must be at least 2.
std::vector<double> ClassMomentsCovariance(const ClassMoments &moments);

#endif
