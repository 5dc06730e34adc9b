// Pairwise merging of class statistics.
#include "imagery/class_moments.h"

#include <algorithm>

// Sums gathered about a shift become the count, mean and scatter of one window, which merge into a
// running total that is finally scaled to a covariance. ShiftedSumsInit must come before the first
// flush, which takes the band count from the vector sizes. Scatter triangles are walked with one
// running index k, so entry (i, j) sits at i(i+1)/2 + j.
void ClassMomentsInit(ClassMoments *moments, int bands)
{
    moments->count = 0;
    moments->mean.assign(static_cast<size_t>(bands), 0.0);
    moments->scatter.assign(static_cast<size_t>(bands) * (bands + 1) / 2, 0.0);
}

void ClassMomentsMerge(ClassMoments *into, const ClassMoments &from)
{
    if (from.count == 0) return;
    // An empty target takes the whole record, vector sizes included.
    if (into->count == 0) {
        *into = from;
        return;
    }
    const double na = static_cast<double>(into->count), nb = static_cast<double>(from.count);
    const double n = na + nb;
    const size_t bands = into->mean.size();
    std::vector<double> delta(bands);
    for (size_t b = 0; b < bands; b++) delta[b] = from.mean[b] - into->mean[b];
    // Counts 2 and 3 with means 1 and 6 give weight 1.2 and delta 5, adding 30 to the scatter; the
    // mean becomes 4.
    const double weight = na * nb / n;
    for (size_t i = 0, k = 0; i < bands; i++)
        for (size_t j = 0; j <= i; j++, k++) into->scatter[k] += from.scatter[k] + weight * delta[i] * delta[j];
    for (size_t b = 0; b < bands; b++) into->mean[b] += delta[b] * (nb / n);
    into->count += from.count;
}

void ShiftedSumsInit(ShiftedSums *sums, int bands)
{
    sums->count = 0;
    sums->shift.assign(static_cast<size_t>(bands), 0.0);
    sums->sum.assign(static_cast<size_t>(bands), 0.0);
    sums->cross.assign(static_cast<size_t>(bands) * (bands + 1) / 2, 0.0);
}

void ShiftedSumsFlush(ShiftedSums *sums, ClassMoments *into)
{
    if (sums->count == 0) return;
    const size_t bands = sums->shift.size();
    const double n = static_cast<double>(sums->count);
    ClassMoments window;
    window.count = sums->count;
    window.mean.resize(bands);
    window.scatter.resize(sums->cross.size());
    for (size_t b = 0; b < bands; b++) window.mean[b] = sums->shift[b] + sums->sum[b] / n;
    // Re-centres from shift to mean: values 10, 12, 14 about 10 give sum 6, cross 20, scatter 20 -
    // 36/3 = 8.
    for (size_t i = 0, k = 0; i < bands; i++)
        for (size_t j = 0; j <= i; j++, k++) window.scatter[k] = sums->cross[k] - sums->sum[i] * sums->sum[j] / n;
    ClassMomentsMerge(into, window);
    // The old shift stays, so the next window's first pixel must replace it.
    sums->count = 0;
    std::fill(sums->sum.begin(), sums->sum.end(), 0.0);
    std::fill(sums->cross.begin(), sums->cross.end(), 0.0);
}

std::vector<double> ClassMomentsCovariance(const ClassMoments &moments)
{
    const size_t bands = moments.mean.size();
    const double divisor = static_cast<double>(moments.count - 1);
    std::vector<double> covariance(bands * bands);
    // Mirrors each triangle entry across the diagonal.
    for (size_t i = 0, k = 0; i < bands; i++)
        for (size_t j = 0; j <= i; j++, k++)
            covariance[i * bands + j] = covariance[j * bands + i] = moments.scatter[k] / divisor;
    return covariance;
}
