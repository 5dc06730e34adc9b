// driver.cpp: the toolkit driven by a program (orvui_driver.h).
#include "canvas_widget.h"
#include "orvui_driver.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDoubleSpinBox>
#include <QMainWindow>
#include <QSignalBlocker>

#include <cstring>

using namespace orvui;

namespace {

// Lets a program stand in for the user: it feeds events to canvases, runs commands by name, and
// reads back pixels, menu states, texts and PNG snapshots. Functions that take a frame reach its
// private record through Rec, which turns a null frame into a null record for the caller to test.
// Both snapshot functions end in SavePng. Work that Qt has only queued shows its effect once
// events are processed, so qgut_ProcessEvents belongs between an action and the reading of its
// result.
FrameRec *Rec(QguiFrame *frame) { return frame ? static_cast<FrameRec *>(frame->toolkit) : nullptr; }

// Encoded in memory and written through the host's replace-on-close files, so
// a snapshot follows the same rules (links, pipes, full disks) as every other
// output.
int SavePng(const QImage &image, const char *fileName, const char *origin, QErrReport **slot)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) {
        Report(slot, origin, "cannot encode the picture as PNG");
        return -1;
    }
    // Opened only after encoding has succeeded, so a picture that cannot be encoded never reaches
    // the file step.
    QFile *file = qfio_OpenReplacing(fileName, slot);
    if (!file) return -1;
    qfio_Write(file, bytes.constData(), static_cast<size_t>(bytes.size()));
    return qfio_Close(file, slot);
}

}  // namespace

extern "C" {

QguiCanvas *qgut_PartCanvas(QguiPart *part)
{
    return part && part->toolkit ? static_cast<PartRec *>(part->toolkit)->canvas : nullptr;
}

void qgut_CanvasDeliverEvent(QguiCanvas *canvas, const QguiEvent *event)
{
    if (event) DeliverEvent(canvas, event->kind, event->data[0], event->data[1], event->data[2]);
}

uint32_t qgut_CanvasPixel(QguiCanvas *canvas, int x, int y)
{
    // A null canvas and a point outside the image both read as 0.
    if (!canvas || !canvas->image.valid(x, y)) return 0;
    EndPainting(canvas);
    return canvas->image.pixel(x, y);
}

int qgut_CanvasSavePng(QguiCanvas *canvas, const char *fileName, QErrReport **slot)
{
    if (!canvas) {
        Report(slot, "qgut_CanvasSavePng", "no canvas to save");
        return -1;
    }
    EndPainting(canvas);
    return SavePng(canvas->image, fileName, "qgut_CanvasSavePng", slot);
}

int qgut_FrameGrabPng(QguiFrame *frame, const char *fileName, QErrReport **slot)
{
    FrameRec *f = Rec(frame);
    if (!f || !f->window) {
        Report(slot, "qgut_FrameGrabPng", "no window to grab");
        return -1;
    }
    // The focused field's caret blinks; without focus every snapshot agrees.
    if (QWidget *focus = f->window->focusWidget()) focus->clearFocus();
    // Runs what is already queued, such as the search line's zero-delay timer, before the picture
    // is taken.
    QApplication::processEvents();
    return SavePng(f->window->grab().toImage(), fileName, "qgut_FrameGrabPng", slot);
}

int qgut_MenuItemState(QguiFrame *frame, const char *item, int *enabled, int *checked)
{
    FrameRec *f = Rec(frame);
    MenuEntry *e = f && item ? FindEntry(f->menuBar, item) : nullptr;
    if (!e) return -1;
    // The record is only the fallback: a user's click toggles the QAction, and BuildItem's handler
    // does not itself write the record. Actions of deleted pop-ups are null and skipped; with
    // several live ones, the last built decides.
    bool on = e->checked;
    for (auto &a : e->built)
        if (a) on = a->isChecked();
    if (enabled) *enabled = e->enabled ? 1 : 0;
    if (checked) *checked = on ? 1 : 0;
    return 0;
}

// The pointer leads into the record's own string, so copy the text before the message is next set.
const char *qgut_FrameMessage(QguiFrame *frame) { return Rec(frame) ? Rec(frame)->messageText.c_str() : ""; }
const char *qgut_FrameTitle(QguiFrame *frame) { return Rec(frame) ? Rec(frame)->titleText.c_str() : ""; }

int qgut_FrameInvokeCommand(QguiFrame *frame, const char *name, int argc, const char *const *argv, QErrReport **slot)
{
    FrameRec *f = Rec(frame);
    for (const QguiCommand *c = f && name ? f->script->table : nullptr; c && c->name; c++) {
        if (std::strcmp(c->name, name) != 0) continue;
        // Commands take writable strings, so they get copies. All copies exist before their
        // addresses are taken, as a growing vector would move them. A null argv means no
        // arguments, whatever argc says.
        std::vector<std::string> texts(argv, argv + (argv ? argc : 0));
        std::vector<char *> args;
        for (auto &t : texts) args.push_back(t.data());
        // The closing null is not counted: two arguments make three pointers, and the command is
        // told 2.
        args.push_back(nullptr);
        return c->function(nullptr, frame->context, (int)texts.size(), args.data());
    }
    Report(slot, "qgut_FrameInvokeCommand", "no command named '%s'", name ? name : "(null)");
    return -1;
}

int qgut_FrameShowNumber(QguiFrame *frame, const char *name, double value)
{
    // A private slot turns the error report into a result: still null after the call means the
    // field was found.
    QErrReport *slot = nullptr;
    qgui_FrameNumberSet(frame, name, value, &slot);
    bool found = slot == nullptr;
    qerr_DeleteErrorReportEx(&slot);
    return found ? 0 : -1;
}

void qgut_FrameResize(QguiFrame *frame, int width, int height)
{
    FrameRec *f = Rec(frame);
    if (f && f->window) f->window->resize(width, height);
}

// Zero-delay timers (deferred exposures and resizes) queue further events;
// a few rounds drain them.
void qgut_ProcessEvents(void)
{
    for (int round = 0; round < 5; round++) {
        QApplication::sendPostedEvents();
        QApplication::processEvents(QEventLoop::AllEvents);
        // Without a running event loop Qt never runs deleteLater() on its
        // own: removed windows and canvases would pile up.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

int qgut_DisplayedFrames(QguiFrame **frames, int capacity)
{
    auto &shown = DisplayedFrames();
    int n = 0;
    // The result is the full count even when the array is short: with three frames shown and a
    // capacity of 2, two are stored and 3 is returned. A null array just counts.
    for (FrameRec *f : shown)
        if (n < capacity && frames) frames[n++] = &f->frame;
    return (int)shown.size();
}

int qgut_CanvasCursorDepth(QguiCanvas *canvas) { return canvas ? (int)canvas->cursors.size() : -1; }

}  // extern "C"
