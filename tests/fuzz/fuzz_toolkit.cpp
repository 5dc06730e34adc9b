// Starting the toolkit for the targets that need one; see fuzz_support.h.
#include <cstdlib>

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QWidget>

#include "fuzz_support.h"
#include "orvui.h"

namespace {

// Nobody answers a dialog offscreen: a modal one (a handler's openfile,
// savefile or ask) would wait for ever. Each is cancelled as soon as it
// shows, from inside its own event loop, which is what a user's Cancel does.
class ModalDialogRefuser : public QObject {
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *dialog = qobject_cast<QDialog *>(watched);
        if (event->type() == QEvent::Show && dialog && dialog->isModal())
            QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
        return false;
    }
};

}  // namespace

void FuzzStartToolkit()
{
    static bool started = false;
    if (started) return;
    started = true;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (!std::getenv("XDG_RUNTIME_DIR")) setenv("XDG_RUNTIME_DIR", FuzzScratchDir().c_str(), 1);
    static int argc = 1;
    static char name[] = "sigarbor-fuzz";
    static char *argv[] = {name, nullptr};
    QErrReport *slot = nullptr;
    qgui_Initialize(&argc, argv, &slot);
    if (slot) FuzzFail("the toolkit did not start");
    static ModalDialogRefuser refuser;  // lives as long as the application
    qApp->installEventFilter(&refuser);
}

void FuzzHideWindows()
{
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window->isVisible()) window->hide();
}
