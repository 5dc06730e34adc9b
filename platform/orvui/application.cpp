// application.cpp: the toolkit's application, root record, main loop and
// event flushing.
#include "internal.h"

#include <QApplication>

#include <cstdarg>
#include <cstdio>

namespace orvui {

namespace {

QguiRoot theRoot = {nullptr, nullptr};
std::string rootPath;

// QApplication keeps references to argc and argv for its whole life.
int ownArgc = 1;
char ownName[] = "orvui";
char *ownArgv[] = {ownName, nullptr};

}  // namespace

void EnsureApplication()
{
    if (!QApplication::instance()) new QApplication(ownArgc, ownArgv);
    if (!theRoot.display) {
        theRoot.display = QApplication::instance();
        rootPath = JoinedDataPath();
        theRoot.dataPath = rootPath.c_str();
    }
}

void Report(QErrReport **slot, const char *origin, const char *format, ...)
{
    char text[1024];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    if (slot) qerr_Report(slot, origin, 1, "%s", text);
}

}  // namespace orvui

extern "C" {

// Uses the host's QApplication when it already made one; otherwise makes
// ours from argc and argv (which must then outlive the toolkit).
int qgui_Initialize(int *argc, char **argv, QErrReport **slot)
{
    (void)slot;
    if (!QApplication::instance() && argc && argv && *argc > 0) new QApplication(*argc, argv);
    orvui::EnsureApplication();
    return 0;
}

int qgui_MainLoop(void)
{
    orvui::EnsureApplication();
    return QApplication::exec();
}

void qgui_Quit(void)
{
    if (QApplication::instance()) QApplication::quit();
}

QguiRoot *qgui_GetTheRoot(void)
{
    orvui::EnsureApplication();
    return &orvui::theRoot;
}

// Qt's processEvents is re-entrant; deferred deletions wait for the outer
// loop, so a widget a handler is running in survives a nested flush.
void qgui_EventFlush(void)
{
    if (QApplication::instance()) QApplication::processEvents();
}

}  // extern "C"
