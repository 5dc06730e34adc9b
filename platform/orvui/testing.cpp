/*
 * testing.cpp: what tests and batch tools need beyond the contract.
 */
#include "canvas_widget.h"
#include "orvui_testing.h"

#include <QAction>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QMainWindow>
#include <QSignalBlocker>
#include <QTest>

#include <cstring>

using namespace orvui;

namespace {

// Lets tests drive and inspect a running Qt interface through C functions: they inject input and
// events, run commands by name, and read back pixels, menu states, texts and cursor depth. Frame
// and part handles lead to their Qt-side records through the toolkit pointer, while canvases are
// used directly. Queued work such as deferred exposures takes effect once events are processed, so
// a test calls qgut_ProcessEvents between an action and reading its result.
Qt::MouseButton QtButton(int button) {
    return button == 3 ? Qt::RightButton : button == 2 ? Qt::MiddleButton : Qt::LeftButton;
}

FrameRec *Rec(QguiFrame *frame) { return frame ? static_cast<FrameRec *>(frame->toolkit) : nullptr; }

}  // namespace

extern "C" {

QguiCanvas *qgut_PartCanvas(QguiPart *part) {
    return part && part->toolkit ? static_cast<PartRec *>(part->toolkit)->canvas : nullptr;
}

void qgut_CanvasDeliverEvent(QguiCanvas *canvas, const QguiEvent *event) {
    // Calls the event delivery directly with the three data values, so no Qt input event is made,
    // unlike qgut_CanvasSendInput.
    if (event) DeliverEvent(canvas, event->kind, event->data[0], event->data[1], event->data[2]);
}

/* The double click goes through the canvas's window, so Qt makes the real
 * press, release, double click, release sequence. */
void qgut_CanvasSendInput(QguiCanvas *canvas, int kind, int x, int y, int button) {
    if (!canvas || !canvas->widget) return;
    QWidget *w = canvas->widget;
    QPoint at(x, y);
    Qt::MouseButton b = QtButton(button);
    switch (kind) {
    case QGUI_EVENT_PRESS: QTest::mousePress(w, b, Qt::NoModifier, at); break;
    case QGUI_EVENT_RELEASE: QTest::mouseRelease(w, b, Qt::NoModifier, at); break;
    case QGUI_EVENT_DOUBLE_CLICK:
        // The window handle is null until the native window exists, and the double click is then
        // dropped. The point must be mapped because the window, not the canvas, receives it.
        if (QWindow *win = w->window()->windowHandle()) QTest::mouseDClick(win, b, Qt::NoModifier, w->mapTo(w->window(), at));
        break;
    case QGUI_EVENT_MOTION: QTest::mouseMove(w, at); break;
    default: break;
    }
}

uint32_t qgut_CanvasPixel(QguiCanvas *canvas, int x, int y) {
    // 0 is also what a fully transparent black pixel gives, so it does not prove that the point
    // lay outside the image.
    if (!canvas || !canvas->image.valid(x, y)) return 0;
    return canvas->image.pixel(x, y);
}

int qgut_CanvasSavePng(QguiCanvas *canvas, const char *fileName) {
    return canvas && fileName && canvas->image.save(QString::fromUtf8(fileName), "PNG") ? 0 : -1;
}

int qgut_FrameGrabPng(QguiFrame *frame, const char *fileName) {
    FrameRec *f = Rec(frame);
    if (!f || !f->window || !fileName) return -1;
    /* The focused field's caret blinks; without focus every snapshot agrees. */
    if (QWidget *focus = f->window->focusWidget()) focus->clearFocus();
    // Lets the repaint caused by the lost focus happen before the grab.
    QApplication::processEvents();
    return f->window->grab().save(QString::fromUtf8(fileName), "PNG") ? 0 : -1;
}

int qgut_MenuItemState(QguiFrame *frame, const char *item, int *enabled, int *checked) {
    FrameRec *f = Rec(frame);
    MenuEntry *e = f && item ? FindEntry(f->menuBar, item) : nullptr;
    if (!e) return -1;
    // The stored flag counts only while no built action is alive; otherwise the last live action
    // decides, since Qt toggles the action itself.
    bool on = e->checked;
    for (auto &a : e->built)
        if (a) on = a->isChecked();
    if (enabled) *enabled = e->enabled ? 1 : 0;
    if (checked) *checked = on ? 1 : 0;
    return 0;
}

// The pointer refers to the frame's own string, so copy the text before anything changes the
// message or destroys the frame.
const char *qgut_FrameMessage(QguiFrame *frame) { return Rec(frame) ? Rec(frame)->messageText.c_str() : ""; }
const char *qgut_FrameTitle(QguiFrame *frame) { return Rec(frame) ? Rec(frame)->titleText.c_str() : ""; }

int qgut_FrameInvokeCommand(QguiFrame *frame, const char *name, int argc, const char *const *argv,
                            QErrReport **slot) {
    FrameRec *f = Rec(frame);
    for (const QguiCommand *c = f && name ? f->script->table : nullptr; c && c->name; c++) {
        if (std::strcmp(c->name, name) != 0) continue;
        // Commands take mutable arguments, so they get copies. The pointers in args point into
        // texts, which must not change after they are taken. With argc 2, args holds three
        // entries, the last null, and the command is told 2.
        std::vector<std::string> texts(argv, argv + (argv ? argc : 0));
        std::vector<char *> args;
        for (auto &t : texts) args.push_back(t.data());
        args.push_back(nullptr);
        return c->function(nullptr, frame->context, (int)texts.size(), args.data());
    }
    Report(slot, "qgut_FrameInvokeCommand", "no command named '%s'", name ? name : "(null)");
    return -1;
}

int qgut_FrameShowNumber(QguiFrame *frame, const char *name, double value) {
    QErrReport *slot = nullptr;
    qgui_FrameNumberSet(frame, name, value, &slot);
    // An error report left in the slot is the sign of failure; its text is dropped.
    bool found = slot == nullptr;
    qerr_DeleteErrorReportEx(&slot);
    return found ? 0 : -1;
}

void qgut_FrameResize(QguiFrame *frame, int width, int height) {
    FrameRec *f = Rec(frame);
    if (f && f->window) f->window->resize(width, height);
}

/* Zero-delay timers (deferred exposures and resizes) queue further events;
 * a few rounds drain them. */
void qgut_ProcessEvents(void) {
    for (int round = 0; round < 5; round++) {
        QApplication::sendPostedEvents();
        QApplication::processEvents(QEventLoop::AllEvents);
        /* Without a running event loop Qt never runs deleteLater() on its
         * own: removed windows and canvases would pile up. */
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

int qgut_DisplayedFrames(QguiFrame **frames, int capacity) {
    auto &shown = DisplayedFrames();
    int n = 0;
    for (FrameRec *f : shown)
        if (n < capacity && frames) frames[n++] = &f->frame;
    // Returns the full count even when fewer fit: with 5 frames shown and capacity 2, two are
    // stored and 5 is returned. A null array just counts.
    return (int)shown.size();
}

int qgut_CanvasCursorDepth(QguiCanvas *canvas) { return canvas ? (int)canvas->cursors.size() : -1; }

}  // extern "C"
