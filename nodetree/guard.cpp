// Reports of the failures that the entry guards stop.
#include "nodetree/guard.h"

void ReportEntryFailure(const char *origin, QErrReport **slot, const char *message)
{
    if (slot != nullptr) {
        qerr_Report(slot, origin, 1, "%s", message);
        return;
    }
    QErrReport *report = nullptr;
    qerr_Report(&report, origin, 1, "%s", message);
    qerr_PrintErrorReport(report, 0, 0);
    qerr_DeleteErrorReportEx(&report);
}
