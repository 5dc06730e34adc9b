// Error reports as text.
#include "apps/editor/error_text.h"

std::string TakeReportText(QErrReport **slot, const std::string &fallback)
{
    if (!*slot) return fallback;
    char *text = qerr_FormatErrorReport(*slot);
    std::string message = text ? text : fallback;
    qmsc_HeapFree(text);
    qerr_DeleteErrorReportEx(slot);
    while (!message.empty() && message.back() == '\n') message.pop_back();
    return message;
}
