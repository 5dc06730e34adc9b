// Divergence of two Gaussian classes (Swain and Davis, Remote Sensing: the
// Quantitative Approach, 1978):
//   D = 1/2 tr[(CA - CB)(CB^-1 - CA^-1)] + 1/2 tr[(CA^-1 + CB^-1) d d^T],  d = mA - mB.
// Both traces are sums over element products, tr(XY) = sum_ij X_ij Y_ji and
// tr(M d d^T) = d^T M d, so no matrix product is formed: O(bands^2).
#include "orvix.h"

#include <cmath>
#include <limits>

struct QSeparabilityTemp {
    int32_t bands;     /* size the scratch was made for */
    double *difference; /* bands entries: mA - mB; owned */
};

namespace {

bool IsSquare(const QBaseData *m, int n) { return m && m->data && m->rows == n && m->columns == n; }
bool IsVector(const QBaseData *m, int n)
{
    return m && m->data && static_cast<int64_t>(m->rows) * m->columns == n && (m->rows == 1 || m->columns == 1);
}

} // namespace

extern "C" QSeparabilityTemp *qsig_SeparabilityTempCreate(int bands, QErrReport **slot)
{
    if (bands < 0) {
        qerr_Report(slot, "qsig_SeparabilityTempCreate", 1, "Cannot compare signatures of %d bands", bands);
        return nullptr;
    }
    QSeparabilityTemp *temp = static_cast<QSeparabilityTemp *>(qmsc_HeapMalloc(sizeof(QSeparabilityTemp)));
    double *difference = static_cast<double *>(qmsc_HeapMalloc(static_cast<size_t>(bands) * sizeof(double)));
    if (!temp || !difference) {
        qmsc_HeapFree(temp);
        qmsc_HeapFree(difference);
        qerr_Report(slot, "qsig_SeparabilityTempCreate", 2, "Out of memory for %d bands", bands);
        return nullptr;
    }
    *temp = QSeparabilityTemp{bands, difference};
    return temp;
}

/* Reports nothing: the measure that calls this makes a fresh slot for every
 * pair and never empties it, so a report here would only leak. An absent
 * inverse or a size that does not match gives NaN. */
extern "C" double qsig_SeparabilityCalculatePair_Div(QSeparabilityTemp *temp, const QBaseData *covA,
                                                     const QBaseData *invA, const QBaseData *covB,
                                                     const QBaseData *invB, const QBaseData *meanA,
                                                     const QBaseData *meanB, QErrReport ** /*slot*/)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    if (!temp) return nan;
    int n = temp->bands;
    if (!IsSquare(covA, n) || !IsSquare(invA, n) || !IsSquare(covB, n) || !IsSquare(invB, n) ||
        !IsVector(meanA, n) || !IsVector(meanB, n))
        return nan;
    double *d = temp->difference;
    for (int k = 0; k < n; k++) d[k] = meanA->data[k] - meanB->data[k];
    double covarianceTerm = 0.0;
    double meanTerm = 0.0;
    for (int i = 0; i < n; i++) {
        for (int j = 0; j < n; j++) {
            size_t ij = static_cast<size_t>(i) * n + j;
            size_t ji = static_cast<size_t>(j) * n + i;
            covarianceTerm += (covA->data[ij] - covB->data[ij]) * (invB->data[ji] - invA->data[ji]);
            meanTerm += d[i] * (invA->data[ij] + invB->data[ij]) * d[j];
        }
    }
    return 0.5 * covarianceTerm + 0.5 * meanTerm;
}

extern "C" void qsig_SeparabilityTempFree(QSeparabilityTemp *temp)
{
    if (!temp) return;
    qmsc_HeapFree(temp->difference);
    qmsc_HeapFree(temp);
}
