// input.cpp: real Qt input events on a canvas, for tests (orvui_testing.h).
#include "canvas_widget.h"
#include "orvui_testing.h"

#include <QTest>

namespace {

Qt::MouseButton QtButton(int button)
{
    return button == 3 ? Qt::RightButton : button == 2 ? Qt::MiddleButton : Qt::LeftButton;
}

}  // namespace

// The double click goes through the canvas's window, so Qt makes the real
// press, release, double click, release sequence.
extern "C" void qgut_CanvasSendInput(QguiCanvas *canvas, int kind, int x, int y, int button)
{
    if (!canvas || !canvas->widget) return;
    QWidget *w = canvas->widget;
    QPoint at(x, y);
    Qt::MouseButton b = QtButton(button);
    switch (kind) {
    case QGUI_EVENT_PRESS: QTest::mousePress(w, b, Qt::NoModifier, at); break;
    case QGUI_EVENT_RELEASE: QTest::mouseRelease(w, b, Qt::NoModifier, at); break;
    case QGUI_EVENT_DOUBLE_CLICK:
        if (QWindow *win = w->window()->windowHandle())
            QTest::mouseDClick(win, b, Qt::NoModifier, w->mapTo(w->window(), at));
        break;
    case QGUI_EVENT_MOTION: QTest::mouseMove(w, at); break;
    default: break;
    }
}
