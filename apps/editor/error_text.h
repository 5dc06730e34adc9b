// Error reports as text for a dialog or standard error.
#ifndef SIGARBOR_APPS_ERROR_TEXT_H
#define SIGARBOR_APPS_ERROR_TEXT_H

#include <string>

#include "orvix.h"

// The chain in *slot as one text ("origin: message" per line), or fallback
// when the slot is empty; the report is deleted and the slot emptied. For
// logs and tests, which want to know which operation failed.
std::string TakeReportText(QErrReport **slot, const std::string &fallback);

// The chain in *slot in the user's words: the messages only, newest first,
// joined by ": ", without the operations' names; fallback when the slot is
// empty. When the caller's own text already names the file `subject`, the
// part of the first message that names it again ("Cannot read signatures
// from 'F': ") is left out, so the file is said once. The report is deleted
// and the slot emptied.
std::string TakeUserText(QErrReport **slot, const std::string &fallback, const std::string &subject = "");

#endif
