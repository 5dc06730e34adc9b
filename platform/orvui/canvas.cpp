// canvas.cpp: canvas records, on-screen and off-screen, exact copies,
// rotation, scroll bars and event delivery.
//
// Every canvas keeps its pixels in a QImage (RGB32): an off-screen canvas is
// only that image, an on-screen canvas paints it as its backing store.
#include "canvas_widget.h"

#include <QGridLayout>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace orvui {

namespace {

// A null image when memory runs out.
QImage BlankImage(int width, int height, QImage::Format format)
{
    QImage image(std::max(width, 1), std::max(height, 1), format);
    if (image.isNull()) return image;
    image.fill(format == QImage::Format_ARGB32_Premultiplied ? Qt::transparent : Qt::white);
    return image;
}

// Qt's maximum is the largest value, ours the document's end: a document of
// length L seen through a page P scrolls from min to L - P.
void ApplyAxis(QguiCanvas *c, QScrollBar *bar, const ScrollAxis &axis)
{
    if (!bar) return;
    c->settingScroll = true;
    bar->setRange(axis.minimum, std::max(axis.minimum, axis.maximum - axis.page));
    bar->setPageStep(std::max(axis.page, 1));
    bar->setSingleStep(std::max(axis.page / 10, 1));
    bar->setValue(axis.value);
    c->settingScroll = false;
}

void ScrollBarMoved(QguiCanvas *c)
{
    if (c->settingScroll || !c->hbar || !c->vbar) return;
    c->horizontal.value = c->hbar->value();
    c->vertical.value = c->vbar->value();
    DeliverEvent(c, QGUI_EVENT_SCROLL, 0, c->horizontal.value, c->vertical.value);
}

QScrollBar *NewScrollBar(QguiCanvas *c, Qt::Orientation o, QWidget *parent)
{
    auto *bar = new QScrollBar(o, parent);
    bar->setObjectName(o == Qt::Horizontal ? "hscroll" : "vscroll");
    bar->hide();
    QObject::connect(bar, &QScrollBar::valueChanged, bar, [c] { ScrollBarMoved(c); });
    return bar;
}

typedef void (*AxisSetter)(ScrollAxis &axis, int value);

void SetAxis(QguiCanvas *c, bool horizontal, AxisSetter set, int value, QErrReport **slot)
{
    if (!c) return Report(slot, "qgui_CanvasSetScroll", "no canvas given");
    ScrollAxis &axis = horizontal ? c->horizontal : c->vertical;
    set(axis, value);
    ApplyAxis(c, horizontal ? c->hbar : c->vbar, axis);
}

}  // namespace

QguiCanvas *NewCanvas(QImage image)
{
    auto *canvas = new QguiCanvas{};  // every other field empty, null or false
    canvas->image = std::move(image);
    return canvas;
}

void OpenForDirectPixels(QguiCanvas *canvas)
{
    canvas->lastFigure.clear();
    if (!canvas->painter) {
        canvas->painter = new QPainter(&canvas->image);
        canvas->painter->setRenderHint(QPainter::Antialiasing, false);
    }
}

QPainter &CanvasPainter(QguiCanvas *canvas)
{
    OpenForDirectPixels(canvas);
    canvas->spansEpoch++;  // Qt may set any pixel
    return *canvas->painter;
}

void EndPainting(QguiCanvas *canvas)
{
    if (!canvas) return;
    canvas->lastFigure.clear();
    canvas->spansEpoch++;  // the image may be replaced or shared next
    canvas->openBits = nullptr;
    if (!canvas->painter) return;
    delete canvas->painter;  // ends it
    canvas->painter = nullptr;
}

void CanvasChanged(QguiCanvas *canvas, const QRect &area)
{
    if (canvas->widget) canvas->widget->update(area);
}

// The handler may delete the canvas or remove its frame; nothing of the
// canvas is touched after it returns.
void DeliverEvent(QguiCanvas *canvas, int kind, int a, int b, int c)
{
    if (!canvas || !canvas->handler) return;
    QguiEvent event{kind, {a, b, c}};
    canvas->handler(canvas, &event, canvas->handlerData);
}

QguiCanvas *CreateOnScreenCanvas(PartRec *part)
{
    QSize size = part->widget->size();
    QguiCanvas *c = NewCanvas(BlankImage(size.width(), size.height(), QImage::Format_RGB32));
    c->part = part;
    c->widget = new CanvasWidget(c);
    c->widget->setObjectName("canvas");
    c->hbar = NewScrollBar(c, Qt::Horizontal, part->widget);
    c->vbar = NewScrollBar(c, Qt::Vertical, part->widget);
    auto *grid = static_cast<QGridLayout *>(part->widget->layout());
    grid->addWidget(c->widget, 0, 0);
    grid->addWidget(c->vbar, 0, 1);
    grid->addWidget(c->hbar, 1, 0);
    c->widget->resize(size);
    if (part->widget->isVisible()) c->widget->show();
    return c;
}

}  // namespace orvui

using namespace orvui;

extern "C" {

// The canvas of a canvas part, made once; the part owns it.
QguiCanvas *qgui_CanvasCreateComplexFrameDisplayed(QguiPart *part, int a, int b, int c, int d, QErrReport **slot)
{
    (void)a, (void)b, (void)c, (void)d;
    const char *origin = "qgui_CanvasCreateComplexFrameDisplayed";
    PartRec *p = part ? static_cast<PartRec *>(part->toolkit) : nullptr;
    if (!p) return Report(slot, origin, "no part given"), nullptr;
    if (p->kind != PartKind::Canvas) return Report(slot, origin, "part '%s' is not a canvas", p->name.c_str()), nullptr;
    if (!p->widget) return Report(slot, origin, "part '%s' has no window", p->name.c_str()), nullptr;
    if (!p->canvas) p->canvas = CreateOnScreenCanvas(p);
    return p->canvas;
}

void qgui_CanvasSetEventHandler(QguiCanvas *canvas, QguiEventHandler handler, void *data, QErrReport **slot)
{
    if (!canvas) return Report(slot, "qgui_CanvasSetEventHandler", "no canvas given");
    canvas->handler = handler;
    canvas->handlerData = data;
}

// flags 0: opaque white RGB32; flags 1: transparent ARGB32 (premultiplied).
QguiCanvas *qgui_CanvasCreateOffScreen(QguiRoot *root, int width, int height, int flags, QErrReport **slot)
{
    (void)root;
    EnsureApplication();
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767)
        return Report(slot, "qgui_CanvasCreateOffScreen", "bad size %d x %d", width, height), nullptr;
    QImage::Format f = (flags & 1) ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    QImage image = BlankImage(width, height, f);
    if (image.isNull())
        return Report(slot, "qgui_CanvasCreateOffScreen", "no memory for %d x %d pixels", width, height), nullptr;
    return NewCanvas(image);
}

QguiCanvas *qgui_CanvasCreateOffScreenCopyVis(QguiCanvas *like, int width, int height, QErrReport **slot)
{
    if (!like) return Report(slot, "qgui_CanvasCreateOffScreenCopyVis", "no canvas given"), nullptr;
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767)
        return Report(slot, "qgui_CanvasCreateOffScreenCopyVis", "bad size %d x %d", width, height), nullptr;
    QImage image = BlankImage(width, height, like->image.format());
    if (image.isNull())
        return Report(slot, "qgui_CanvasCreateOffScreenCopyVis", "no memory for %d x %d pixels", width, height),
               nullptr;
    return NewCanvas(image);
}

// Contexts on the canvas stay valid records but draw nothing afterwards.
void qgui_CanvasDelete(QguiCanvas *canvas, QErrReport **slot)
{
    (void)slot;
    if (!canvas) return;
    for (QguiContext *ctx : canvas->contexts) ctx->canvas = nullptr;
    if (canvas->widget) {
        canvas->widget->canvas = nullptr;
        canvas->widget->deleteLater();  // it may be delivering the event that deletes it
        for (QScrollBar *bar : {canvas->hbar.data(), canvas->vbar.data()})
            if (bar) {
                QObject::disconnect(bar, nullptr, nullptr, nullptr);  // they refer to this record
                bar->deleteLater();
            }
    }
    if (canvas->part && canvas->part->canvas == canvas) canvas->part->canvas = nullptr;
    EndPainting(canvas);
    delete canvas;
}

void qgui_CanvasGetDimensions(QguiCanvas *canvas, int *width, int *height, QErrReport **slot)
{
    if (!canvas) return Report(slot, "qgui_CanvasGetDimensions", "no canvas given");
    if (width) *width = canvas->image.width();
    if (height) *height = canvas->image.height();
}

// A bit-exact copy whatever the context's draw mode.
void qgui_CanvasCopyArea(QguiContext *destination, QguiCanvas *source, int sx, int sy, int width, int height, int dx,
                         int dy, QErrReport **slot)
{
    if (!destination || !destination->canvas || !source)
        return Report(slot, "qgui_CanvasCopyArea", "no canvas to copy to or from");
    if (width <= 0 || height <= 0) return;
    QguiCanvas *dst = destination->canvas;
    EndPainting(source);
    QImage from = source == dst ? source->image.copy(sx, sy, width, height) : source->image;
    QRect fromRect = source == dst ? QRect(0, 0, width, height) : QRect(sx, sy, width, height);
    QPainter &p = CanvasPainter(dst);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QRect(dx, dy, width, height), from, fromRect);
    CanvasChanged(dst, QRect(dx, dy, width, height));
}

void qgui_CanvasScrollBarViz(QguiCanvas *canvas, int horizontal, int vertical, QErrReport **slot)
{
    if (!canvas) return Report(slot, "qgui_CanvasScrollBarViz", "no canvas given");
    if (!canvas->hbar || !canvas->vbar) return;
    bool changed = canvas->hbar->isVisibleTo(canvas->part->widget) != (horizontal != 0) ||
                   canvas->vbar->isVisibleTo(canvas->part->widget) != (vertical != 0);
    canvas->hbar->setVisible(horizontal != 0);
    canvas->vbar->setVisible(vertical != 0);
    // The canvas takes its new size at once, so that its dimensions are
    // those of the area it shows before the next event is handled.
    if (changed && canvas->part->widget->layout()) canvas->part->widget->layout()->activate();
}

void qgui_CanvasSetHScrollMin(QguiCanvas *c, int v, QErrReport **s)
{
    SetAxis(
        c, true, [](ScrollAxis &a, int x) { a.minimum = x; }, v, s);
}
void qgui_CanvasSetHScrollMax(QguiCanvas *c, int v, QErrReport **s)
{
    SetAxis(
        c, true, [](ScrollAxis &a, int x) { a.maximum = x; }, v, s);
}
void qgui_CanvasSetHScrollPage(QguiCanvas *c, int v, QErrReport **s)
{
    SetAxis(
        c, true, [](ScrollAxis &a, int x) { a.page = x; }, v, s);
}
void qgui_CanvasSetHScrollValue(QguiCanvas *c, int v, QErrReport **s)
{
    SetAxis(
        c, true, [](ScrollAxis &a, int x) { a.value = x; }, v, s);
}
void qgui_CanvasSetVScrollMin(QguiCanvas *c, int v, QErrReport **s)
{
    SetAxis(
        c, false, [](ScrollAxis &a, int x) { a.minimum = x; }, v, s);
}
void qgui_CanvasSetVScrollMax(QguiCanvas *c, int v, QErrReport **s)
{
    SetAxis(
        c, false, [](ScrollAxis &a, int x) { a.maximum = x; }, v, s);
}
void qgui_CanvasSetVScrollPage(QguiCanvas *c, int v, QErrReport **s)
{
    SetAxis(
        c, false, [](ScrollAxis &a, int x) { a.page = x; }, v, s);
}
void qgui_CanvasSetVScrollValue(QguiCanvas *c, int v, QErrReport **s)
{
    SetAxis(
        c, false, [](ScrollAxis &a, int x) { a.value = x; }, v, s);
}

// Counter-clockwise on screen, as in mathematics: 90 turns text that ran to
// the right so that it runs upward. Qt's own angles turn clockwise.
QguiCanvas *qgui_CanvasRotate(QguiCanvas *canvas, int degrees, QErrReport **slot)
{
    if (!canvas) return Report(slot, "qgui_CanvasRotate", "no canvas given"), nullptr;
    int d = ((degrees % 360) + 360) % 360;
    if (d % 90 != 0)
        return Report(slot, "qgui_CanvasRotate", "cannot rotate by %d degrees (0, 90, 180 or 270)", degrees), nullptr;
    EndPainting(canvas);
    return NewCanvas(d == 0 ? canvas->image.copy() : canvas->image.transformed(QTransform().rotate(-d)));
}

}  // extern "C"
