// canvas_widget.cpp: Qt input and painting of an on-screen canvas.
//
// Exposure (100) is delivered once, after the canvas is first shown; the
// backing image keeps the picture after that, so later paints need no help
// from the handler. Size changes after the first exposure give one resize
// event (101) per burst. Enter (102) and leave (103) follow the pointer also
// while a button is held (Qt defers them during its implicit grab) and carry
// the pointer's last position: a handler scrolling toward a dragged pointer
// needs to know where it went. Wheel (111) and key (112) events are delivered
// as a handler needs them to scroll: distances in pixels, keys as codes.
#include "canvas_widget.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>

namespace orvui {

namespace {

int ButtonNumber(Qt::MouseButton b)
{
    switch (b) {
    case Qt::LeftButton: return 1;
    case Qt::MiddleButton: return 2;
    case Qt::RightButton: return 3;
    default: return 0;
    }
}

// Lowest held button, for motion.
int HeldButton(Qt::MouseButtons held)
{
    if (held & Qt::LeftButton) return 1;
    if (held & Qt::MiddleButton) return 2;
    if (held & Qt::RightButton) return 3;
    return 0;
}

// Bit 0 Shift, bit 1 Control.
int ModifierBits(Qt::KeyboardModifiers mods)
{
    return ((mods & Qt::ShiftModifier) ? 1 : 0) | ((mods & Qt::ControlModifier) ? 2 : 0);
}

// Low byte: the button; second byte: the modifier bits.
int ButtonWord(int button, Qt::KeyboardModifiers mods) { return (button & 0xff) | ModifierBits(mods) << 8; }

// Pixels one notch of a mouse wheel (120 eighths of a degree) scrolls: the
// desktop's lines per notch, of 20 pixels each.
int NotchPixels(int angle) { return angle * QApplication::wheelScrollLines() * 20 / 120; }

int WheelWord(int axis, int pixels, Qt::KeyboardModifiers mods)
{
    int clamped = pixels < -32768 ? -32768 : (pixels > 32767 ? 32767 : pixels);
    return axis | ModifierBits(mods) << 8 | static_cast<int>(static_cast<unsigned>(clamped) << 16);
}

int KeyCode(const QKeyEvent *e)
{
    switch (e->key()) {
    case Qt::Key_Home: return QGUI_KEY_HOME;
    case Qt::Key_End: return QGUI_KEY_END;
    case Qt::Key_PageUp: return QGUI_KEY_PAGE_UP;
    case Qt::Key_PageDown: return QGUI_KEY_PAGE_DOWN;
    case Qt::Key_Left: return QGUI_KEY_LEFT;
    case Qt::Key_Right: return QGUI_KEY_RIGHT;
    case Qt::Key_Up: return QGUI_KEY_UP;
    case Qt::Key_Down: return QGUI_KEY_DOWN;
    default: break;
    }
    // With Control held the text is a control character: the key names the character.
    if (e->key() >= Qt::Key_Space && e->key() <= Qt::Key_AsciiTilde) return QChar(e->key()).toLower().unicode();
    return 0;
}

}  // namespace

CanvasWidget::CanvasWidget(QguiCanvas *c) : canvas(c)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);
}

void CanvasWidget::paintEvent(QPaintEvent *event)
{
    if (!canvas) return;
    EndPainting(canvas);
    QPainter p(this);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(event->rect(), canvas->image, event->rect());
}

void CanvasWidget::resizeEvent(QResizeEvent *)
{
    if (!canvas || canvas->image.size() == size()) return;
    QImage grown(size().expandedTo(QSize(1, 1)), canvas->image.format());
    if (grown.isNull()) return;  // no memory: keep the old picture
    grown.fill(Qt::white);
    EndPainting(canvas);
    QPainter(&grown).drawImage(0, 0, canvas->image);
    canvas->image = grown;
    if (!canvas->exposed || resizePending) return;
    resizePending = true;
    QTimer::singleShot(0, this, [this] {
        resizePending = false;
        if (canvas) DeliverEvent(canvas, QGUI_EVENT_RESIZE, 0, 0, 0);
    });
}

void CanvasWidget::showEvent(QShowEvent *)
{
    if (!canvas || canvas->exposed) return;
    QTimer::singleShot(0, this, [this] {
        if (!canvas || canvas->exposed) return;
        canvas->exposed = true;
        DeliverEvent(canvas, QGUI_EVENT_EXPOSE, 0, 0, 0);
    });
}

void CanvasWidget::Pointer(int kind, QMouseEvent *event, int button)
{
    if (!canvas) return;
    lastPointer = event->position().toPoint();
    DeliverEvent(canvas, kind, lastPointer.x(), lastPointer.y(), ButtonWord(button, event->modifiers()));
}

void CanvasWidget::PointerInside(bool now, QPoint at)
{
    if (now == inside || !canvas) return;
    inside = now;
    lastPointer = at;
    DeliverEvent(canvas, now ? QGUI_EVENT_ENTER : QGUI_EVENT_LEAVE, at.x(), at.y(), 0);
}

// A touchpad's pixel distances scroll as they are; a wheel's notches are
// turned into pixels.
void CanvasWidget::wheelEvent(QWheelEvent *e)
{
    if (!canvas) return;
    QPoint pixels = e->pixelDelta();
    if (pixels.isNull()) pixels = QPoint(NotchPixels(e->angleDelta().x()), NotchPixels(e->angleDelta().y()));
    QPoint at = e->position().toPoint();
    if (pixels.y() != 0)
        DeliverEvent(canvas, QGUI_EVENT_WHEEL, at.x(), at.y(),
                     WheelWord(QGUI_WHEEL_VERTICAL, pixels.y(), e->modifiers()));
    if (pixels.x() != 0)
        DeliverEvent(canvas, QGUI_EVENT_WHEEL, at.x(), at.y(),
                     WheelWord(QGUI_WHEEL_HORIZONTAL, pixels.x(), e->modifiers()));
    e->accept();
}

void CanvasWidget::keyPressEvent(QKeyEvent *e)
{
    int key = canvas ? KeyCode(e) : 0;
    if (key == 0) {
        QWidget::keyPressEvent(e);
        return;
    }
    DeliverEvent(canvas, QGUI_EVENT_KEY, key, ModifierBits(e->modifiers()), 0);
}

void CanvasWidget::mousePressEvent(QMouseEvent *e) { Pointer(QGUI_EVENT_PRESS, e, ButtonNumber(e->button())); }

void CanvasWidget::mouseReleaseEvent(QMouseEvent *e)
{
    Pointer(QGUI_EVENT_RELEASE, e, ButtonNumber(e->button()));
    QPoint at = e->position().toPoint();
    if (e->buttons() == Qt::NoButton) PointerInside(rect().contains(at), at);
}

void CanvasWidget::mouseDoubleClickEvent(QMouseEvent *e)
{
    Pointer(QGUI_EVENT_DOUBLE_CLICK, e, ButtonNumber(e->button()));
}

void CanvasWidget::mouseMoveEvent(QMouseEvent *e)
{
    QPoint at = e->position().toPoint();
    if (e->buttons() != Qt::NoButton) PointerInside(rect().contains(at), at);
    Pointer(QGUI_EVENT_MOTION, e, HeldButton(e->buttons()));
}

void CanvasWidget::enterEvent(QEnterEvent *e) { PointerInside(true, e->position().toPoint()); }
void CanvasWidget::leaveEvent(QEvent *) { PointerInside(false, lastPointer); }

}  // namespace orvui
