// What a set read from a file will take in memory, checked against the
// memory budget from the counts a header declares, before anything is sized
// by them: a small file may declare millions of signatures or bands, and
// the records built from it take far more room than its bytes.
#include "signature_limits.h"

#include "orvix.h"

namespace {

/* Below this a read is never refused: the set it gives is what any use of
 * the file needs, and a tiny budget is meant for the distance matrix. */
constexpr double kAlwaysReadable = 16e6;

/* The record, its name and the parsed copy of a signature, beside its bands. */
constexpr double kSignatureOverhead = 320.0;

} // namespace

/* Per signature: the record, the means of the parsed and the built copy and,
 * with a covariance, its matrix (read straight into the record) and the
 * inverse that a measure may ask for. */
double SignatureSetBytes(int64_t signatures, int64_t bands, bool covariance)
{
    double perBand = 40.0 + (covariance ? 2.0 * 8.0 * static_cast<double>(bands) : 0.0);
    return static_cast<double>(signatures) * (kSignatureOverhead + perBand * static_cast<double>(bands));
}

bool FitsReadBudget(int64_t signatures, int64_t bands, bool covariance, std::string &error)
{
    double need = SignatureSetBytes(signatures, bands, covariance);
    if (need <= kAlwaysReadable) return true;
    std::string counted = "signatures of " + std::to_string(bands) + (bands == 1 ? " band" : " bands");
    QErrReport *report = nullptr;
    if (qmsc_FitsMemoryBudget(need, signatures, counted.c_str(), "in memory", "qsig_SignatureArrayRead", &report))
        return true;
    error = report->message ? report->message : "";
    qerr_DeleteErrorReportEx(&report);
    return false;
}
