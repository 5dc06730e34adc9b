// Error reports: a chain of records, newest first, each owning its cause.
// Printing goes to standard error and, when set, to a hook so that the GUI
// toolkit can show the same text in a dialog.
#include "orvix.h"
#include "c_locale.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

QErrPrintHook printHook = nullptr;
void *printHookData = nullptr;

char *HeapText(const char *text)
{
    size_t length = std::strlen(text);
    char *copy = static_cast<char *>(qmsc_HeapMalloc(length + 1));
    if (copy) std::memcpy(copy, text, length + 1);
    return copy;
}

} // namespace

extern "C" QErrReport *qerr_CreateErrorReport(const char *origin, int number, int category, QErrReport *cause,
                                              const char *message, int /*flags*/)
{
    QErrReport *report = static_cast<QErrReport *>(qmsc_HeapMalloc(sizeof(QErrReport)));
    if (!report) return cause; /* out of memory: keep at least the older report */
    report->origin = HeapText(origin ? origin : "");
    report->number = number;
    report->category = category;
    report->cause = cause;
    report->message = HeapText(message ? message : "");
    return report;
}

extern "C" char *qerr_FormatErrorReport(const QErrReport *report)
try {
    std::string text;
    for (const QErrReport *r = report; r; r = r->cause) {
        text += r->origin ? r->origin : "";
        text += ": ";
        text += r->message ? r->message : "";
        text += '\n';
    }
    return HeapText(text.c_str());
} catch (const std::exception &) {
    return nullptr; /* out of memory: nothing to show */
}

extern "C" void qerr_PrintErrorReport(const QErrReport *report, int /*flags*/, int /*level*/)
{
    if (!report) return;
    char *text = qerr_FormatErrorReport(report);
    if (!text) return;
    std::fputs(text, stderr);
    std::fflush(stderr);
    // A hook written in C++ may throw (out of memory while it shows the
    // text); nothing may leave this C function, and the text was printed.
    try {
        if (printHook) printHook(text, printHookData);
    } catch (...) {
    }
    qmsc_HeapFree(text);
}

extern "C" void qerr_DeleteErrorReportEx(QErrReport **slot)
{
    if (!slot) return;
    QErrReport *report = *slot;
    *slot = nullptr;
    while (report) {
        QErrReport *cause = report->cause;
        qmsc_HeapFree(report->origin);
        qmsc_HeapFree(report->message);
        qmsc_HeapFree(report);
        report = cause;
    }
}

extern "C" void qerr_SetPrintHook(QErrPrintHook hook, void *data)
{
    printHook = hook;
    printHookData = data;
}

extern "C" void qerr_Report(QErrReport **slot, const char *origin, int number, const char *format, ...)
{
    if (!slot || !format) return;
    CLocaleScope cLocale;
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    char *message = static_cast<char *>(qmsc_HeapMalloc(length > 0 ? static_cast<size_t>(length) + 1 : 1));
    if (message) {
        message[0] = '\0';
        if (length > 0) std::vsnprintf(message, static_cast<size_t>(length) + 1, format, again);
        *slot = qerr_CreateErrorReport(origin, number, 2, *slot, message, 0);
    }
    va_end(again);
    qmsc_HeapFree(message);
}
