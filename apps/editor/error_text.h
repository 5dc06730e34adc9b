// Error reports as text for a dialog or standard error.
#ifndef SIGARBOR_APPS_ERROR_TEXT_H
#define SIGARBOR_APPS_ERROR_TEXT_H

#include <string>

#include "orvix.h"

// The chain in *slot as one text ("origin: message" per line), or fallback
// when the slot is empty; the report is deleted and the slot emptied.
std::string TakeReportText(QErrReport **slot, const std::string &fallback);

#endif
