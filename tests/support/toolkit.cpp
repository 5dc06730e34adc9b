/*
 * Starts the toolkit once and keeps the error text in a static, so later calls return the first
 * result without trying again.
 */
#include "tests/support/toolkit.h"

#include <cerrno>
#include <cstdlib>

#include "orvui.h"

std::string StartToolkit()
{
    static bool started = false;
    static std::string error;
    if (started) return error;
    started = true;
    // The final 0 keeps a platform already set in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char *argv[] = {program_invocation_short_name, nullptr};
    QErrReport *slot = nullptr;
    qgui_Initialize(&argc, argv, &slot);
    if (slot) {
        char *text = qerr_FormatErrorReport(slot);
        error = text ? text : "the toolkit did not start";
        qmsc_HeapFree(text);
        qerr_DeleteErrorReportEx(&slot);
    }
    return error;
}
