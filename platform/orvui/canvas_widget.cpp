/*
 * canvas_widget.cpp: Qt input and painting of an on-screen canvas.
 *
 * Exposure (100) is delivered once, after the canvas is first shown; the
 * backing image keeps the picture after that, so later paints need no help
 * from the handler. Size changes after the first exposure give one resize
 * event (101) per burst. Enter (102) and leave (103) follow the pointer also
 * while a button is held (Qt defers them during its implicit grab).
 */
#include "canvas_widget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace orvui {

namespace {

int ButtonNumber(Qt::MouseButton b) {
    switch (b) {
    case Qt::LeftButton: return 1;
    case Qt::MiddleButton: return 2;
    case Qt::RightButton: return 3;
    default: return 0;
    }
}

/* Lowest held button, for motion. */
int HeldButton(Qt::MouseButtons held) {
    if (held & Qt::LeftButton) return 1;
    if (held & Qt::MiddleButton) return 2;
    if (held & Qt::RightButton) return 3;
    return 0;
}

/* Low byte: the button; second byte: bit 0 Shift, bit 1 Control. */
int ButtonWord(int button, Qt::KeyboardModifiers mods) {
    int word = button & 0xff;
    if (mods & Qt::ShiftModifier) word |= 0x100;
    if (mods & Qt::ControlModifier) word |= 0x200;
    return word;
}

}  // namespace

CanvasWidget::CanvasWidget(QguiCanvas *c) : canvas(c) {
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);
}

void CanvasWidget::paintEvent(QPaintEvent *event) {
    if (!canvas) return;
    QPainter p(this);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(event->rect(), canvas->image, event->rect());
}

void CanvasWidget::resizeEvent(QResizeEvent *) {
    if (!canvas || canvas->image.size() == size()) return;
    QImage grown(size().expandedTo(QSize(1, 1)), canvas->image.format());
    if (grown.isNull()) return; /* no memory: keep the old picture */
    grown.fill(Qt::white);
    QPainter(&grown).drawImage(0, 0, canvas->image);
    canvas->image = grown;
    if (!canvas->exposed || resizePending) return;
    resizePending = true;
    QTimer::singleShot(0, this, [this] {
        resizePending = false;
        if (canvas) DeliverEvent(canvas, QGUI_EVENT_RESIZE, 0, 0, 0);
    });
}

void CanvasWidget::showEvent(QShowEvent *) {
    if (!canvas || canvas->exposed) return;
    QTimer::singleShot(0, this, [this] {
        if (!canvas || canvas->exposed) return;
        canvas->exposed = true;
        DeliverEvent(canvas, QGUI_EVENT_EXPOSE, 0, 0, 0);
    });
}

void CanvasWidget::Pointer(int kind, QMouseEvent *event, int button) {
    if (!canvas) return;
    QPoint at = event->position().toPoint();
    DeliverEvent(canvas, kind, at.x(), at.y(), ButtonWord(button, event->modifiers()));
}

void CanvasWidget::PointerInside(bool now) {
    if (now == inside || !canvas) return;
    inside = now;
    DeliverEvent(canvas, now ? QGUI_EVENT_ENTER : QGUI_EVENT_LEAVE, 0, 0, 0);
}

void CanvasWidget::mousePressEvent(QMouseEvent *e) { Pointer(QGUI_EVENT_PRESS, e, ButtonNumber(e->button())); }

void CanvasWidget::mouseReleaseEvent(QMouseEvent *e) {
    Pointer(QGUI_EVENT_RELEASE, e, ButtonNumber(e->button()));
    if (e->buttons() == Qt::NoButton) PointerInside(rect().contains(e->position().toPoint()));
}

void CanvasWidget::mouseDoubleClickEvent(QMouseEvent *e) {
    Pointer(QGUI_EVENT_DOUBLE_CLICK, e, ButtonNumber(e->button()));
}

void CanvasWidget::mouseMoveEvent(QMouseEvent *e) {
    if (e->buttons() != Qt::NoButton) PointerInside(rect().contains(e->position().toPoint()));
    Pointer(QGUI_EVENT_MOTION, e, HeldButton(e->buttons()));
}

void CanvasWidget::enterEvent(QEnterEvent *) { PointerInside(true); }
void CanvasWidget::leaveEvent(QEvent *) { PointerInside(false); }

}  // namespace orvui
