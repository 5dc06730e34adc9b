/*
 * frames.cpp: a frame is a QMainWindow with the script's menu bar, a content
 * area holding the parts at their script geometry, and an optional message
 * line. The window is built hidden when the script is read, so parts and
 * menu items can be found and configured before qgui_FrameDisplay.
 */
#include "internal.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QSignalBlocker>
#include <QStatusBar>

#include <algorithm>
#include <unordered_set>

namespace orvui {

namespace {

const char kOrigin[] = "qgui_FrameDisplay";

class ContentWidget : public QWidget {
  public:
    explicit ContentWidget(FrameRec *f) : frame(f) {}
    FrameRec *frame;
    QSize sizeHint() const override { return frame ? QSize(frame->width, frame->height) : QSize(); }

  protected:
    void resizeEvent(QResizeEvent *) override {
        if (frame && frame->displayed) LayoutParts(frame, true);
    }
};

/* Closing from the window manager runs the frame's onclose handler (which
 * normally removes the frame); without one the window is only hidden. */
class FrameWindow : public QMainWindow {
  public:
    explicit FrameWindow(FrameRec *f) : frame(f) {}
    FrameRec *frame;

  protected:
    void closeEvent(QCloseEvent *event) override {
        if (!frame || !frame->hasOnClose) return QMainWindow::closeEvent(event);
        event->ignore();
        RunHandler(frame->onClose, frame->frame.context, frame, this, windowTitle());
    }
};

/* One axis of a part: anchored at both ends it grows, at the far end only it moves. */
void PlaceAxis(int start, int length, int delta, bool nearEdge, bool farEdge, int *outStart, int *outLength) {
    *outStart = start;
    *outLength = length;
    if (nearEdge && farEdge) *outLength = std::max(1, length + delta);
    else if (farEdge) *outStart = start + delta;
}

void BuildMenuBar(FrameRec *frame) {
    for (MenuEntry &e : frame->menuBar->entries) {
        QMenu *qmenu = frame->window->menuBar()->addMenu(QString::fromStdString(e.label));
        e.built.push_back(qmenu->menuAction());
        BuildMenu(qmenu, e.submenu, &frame->frame.context, frame);
    }
}

void BuildMessageLine(FrameRec *frame) {
    frame->message = new QLabel;
    frame->message->setObjectName("messageline");
    frame->message->setText(QString::fromStdString(frame->messageText));
    frame->window->statusBar()->addWidget(frame->message, 1);
    frame->window->statusBar()->setSizeGripEnabled(false);
}

}  // namespace

namespace {
std::unordered_set<const FrameRec *> &LiveFrames() {
    static std::unordered_set<const FrameRec *> frames;
    return frames;
}
}  // namespace

bool FrameIsLive(const FrameRec *frame) { return LiveFrames().count(frame) != 0; }
void SetFrameLive(const FrameRec *frame, bool live) {
    if (live) LiveFrames().insert(frame);
    else LiveFrames().erase(frame);
}

std::vector<FrameRec *> &DisplayedFrames() {
    static std::vector<FrameRec *> frames;
    return frames;
}

void BuildFrameWidgets(FrameRec *frame) {
    frame->window = new FrameWindow(frame);
    frame->window->setObjectName(QString::fromStdString(frame->name));
    frame->window->setWindowTitle(QString::fromStdString(frame->title));
    frame->titleText = frame->title;
    frame->content = new ContentWidget(frame);
    frame->window->setCentralWidget(frame->content);
    frame->frame.part.nativeWindow = frame->window;
    frame->frame.part.width = (int16_t)frame->width;
    frame->frame.part.height = (int16_t)frame->height;
    BuildMenuBar(frame);
    if (frame->messageLine) BuildMessageLine(frame);
    for (auto &part : frame->parts) CreatePartWidget(part.get());
    /* Made with the window rather than when first asked for: a widget
     * half-built by a failed allocation would be left among the window's children. */
    frame->findLine = NewFindLine(frame->window);
    frame->window->resize(frame->window->sizeHint()); /* adjustSize would cap it at 2/3 of the screen */
}

void DestroyFrameWidgets(FrameRec *frame) {
    if (!frame->window) return;
    static_cast<FrameWindow *>(frame->window)->frame = nullptr;
    static_cast<ContentWidget *>(frame->content)->frame = nullptr;
    for (auto &part : frame->parts) ForgetPartWidget(part.get());
    frame->window->hide();
    frame->window->deleteLater(); /* a menu of this window may be running the caller */
    frame->window = nullptr;
    frame->content = nullptr;
    frame->message = nullptr;
    frame->findLine = nullptr;
    frame->frame.part.nativeWindow = nullptr;
}

/* Geometry of every part for the content area's current size. */
void LayoutParts(FrameRec *frame, bool callMove) {
    int dx = frame->content->width() - frame->width;
    int dy = frame->content->height() - frame->height;
    for (auto &p : frame->parts) {
        int x, y, w, h;
        PlaceAxis(p->x0, p->width0, dx, p->anchors & AnchorLeft, p->anchors & AnchorRight, &x, &w);
        PlaceAxis(p->y0, p->height0, dy, p->anchors & AnchorTop, p->anchors & AnchorBottom, &y, &h);
        if (callMove) MovePart(p.get(), x, y, w, h);
    }
}

}  // namespace orvui

using namespace orvui;

extern "C" {

void qgui_FrameContextSet(QguiFrame *frame, void *context, QErrReport **slot) {
    if (!frame) return Report(slot, "qgui_FrameContextSet", "no frame given");
    frame->context = context;
}

/* Creates every part through its class (create, then move to its geometry),
 * shows the window and, the first time, runs the frame's ondisplay handler. */
void qgui_FrameDisplay(QguiFrame *frame, QErrReport **slot) {
    if (!frame) return Report(slot, kOrigin, "no frame given");
    FrameRec *f = static_cast<FrameRec *>(frame->toolkit);
    if (f->displayed) {
        f->window->raise();
        return;
    }
    if (!f->window) BuildFrameWidgets(f);
    f->displayed = true;
    DisplayedFrames().push_back(f);
    for (auto &part : f->parts) CreatePart(part.get(), slot);
    f->window->show();
    LayoutParts(f, true); /* the content area may differ from the script's size */
    if (!f->everDisplayed) {
        f->everDisplayed = true;
        RunHandler(f->onDisplay, frame->context, f, f->window, f->window->windowTitle());
    }
}

/* Destroys the parts through their classes in script order, then closes and
 * deletes the window. The records stay with the script. */
void qgui_FrameRemove(QguiFrame *frame, QErrReport **slot) {
    if (!frame) return Report(slot, "qgui_FrameRemove", "no frame given");
    FrameRec *f = static_cast<FrameRec *>(frame->toolkit);
    if (!f->displayed) return;
    f->displayed = false;
    auto &shown = DisplayedFrames();
    shown.erase(std::remove(shown.begin(), shown.end(), f), shown.end());
    for (auto &part : f->parts) DestroyPart(part.get());
    while (f->busy > 0) qgux_CASetBusy(frame, 0);
    DestroyFrameWidgets(f);
}

void qgui_FrameMessageDisplay(QguiFrame *frame, const char *text) {
    if (!frame) return;
    FrameRec *f = static_cast<FrameRec *>(frame->toolkit);
    f->messageText = text ? text : "";
    if (f->message) f->message->setText(QString::fromUtf8(f->messageText.c_str()));
}

/* The field's handler is not run: the program made the setting itself. */
void qgui_FrameNumberSet(QguiFrame *frame, const char *name, double value, QErrReport **slot) {
    FrameRec *f = frame ? static_cast<FrameRec *>(frame->toolkit) : nullptr;
    if (f && name)
        for (auto &p : f->parts) {
            if (p->name != name || p->kind != PartKind::Number) continue;
            p->value = value;
            if (auto *spin = static_cast<QDoubleSpinBox *>(p->widget)) {
                QSignalBlocker quiet(spin);
                spin->setValue(value);
            }
            return;
        }
    qerr_Report(slot, "qgui_FrameNumberSet", 1, "The frame has no number field '%s'", name ? name : "");
}

void qgux_FrameSetTitle(QguiFrame *frame, const char *title) {
    if (!frame) return;
    FrameRec *f = static_cast<FrameRec *>(frame->toolkit);
    f->titleText = title ? title : "";
    if (f->window) f->window->setWindowTitle(QString::fromUtf8(f->titleText.c_str()));
}

/* Busy calls nest per frame; the busy cursor covers the whole application
 * while any frame is busy, as a desktop user expects during a computation. */
void qgux_CASetBusy(QguiFrame *frame, int busy) {
    if (!frame) return;
    FrameRec *f = static_cast<FrameRec *>(frame->toolkit);
    if (busy) {
        if (f->busy++ == 0) QApplication::setOverrideCursor(BusyCursor());
    } else if (f->busy > 0) {
        if (--f->busy == 0) QApplication::restoreOverrideCursor();
    }
}

}  // extern "C"
