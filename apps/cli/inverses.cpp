// Pending inverse covariances, computed under the progress bar.
#include "apps/cli/inverses.h"

#include "apps/cli/progress_bar.h"

namespace {

// About a second of inverting (bands^3 per class), below which a bar would
// only flicker.
constexpr double kLongWork = 2e9;

double PendingWork(const QSignatureSet *set)
{
    double bands = set ? set->bandCount : 0, pending = 0;
    for (int i = 0; set && i < set->count; ++i) {
        const QSignature *s = qsig_SignatureAt(set, i);
        pending += s && s->inversePending;
    }
    return pending * bands * bands * bands;
}

}  // namespace

int ComputeInverses(const QSignatureSet *set, const char *prefix, bool quiet)
{
    ProgressBar bar;
    ProgressBarInit(&bar, prefix, quiet || PendingWork(set) < kLongWork);
    int first = qsig_SignatureArrayComputeInverses(set, ProgressBarUpdate, &bar);
    ProgressBarFinish(&bar);
    return first;
}
