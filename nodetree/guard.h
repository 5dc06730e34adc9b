// The guard of every entry the toolkit calls through a table (the part-class
// slots, the canvas event handler): no C++ exception may travel on into the
// toolkit and Qt's event loop. What would have escaped becomes a report.
#ifndef SIGARBOR_NODETREE_GUARD_H
#define SIGARBOR_NODETREE_GUARD_H

#include <new>

#include "orvui.h"

// The error slot of one host call sequence; its reports are dropped unread,
// however the sequence ends.
struct LocalSlot {
    QErrReport *report = nullptr;
    ~LocalSlot() { qerr_DeleteErrorReportEx(&report); }
};

// Stores a report of origin's failure in *slot, or prints it when the entry
// has no slot (slot null).
void ReportEntryFailure(const char *origin, QErrReport **slot, const char *message);

// Runs body; returns false when it threw (the failure reported as above).
template <typename Body>
bool GuardEntry(const char *origin, QErrReport **slot, Body &&body) noexcept
{
    try {
        body();
        return true;
    } catch (const std::bad_alloc &) {
        ReportEntryFailure(origin, slot, "Out of memory");
    } catch (...) {
        ReportEntryFailure(origin, slot, "Unexpected internal failure");
    }
    return false;
}

#endif
