// draw.cpp: the drawing calls of a context on its canvas's image.
//
// Figures are drawn aliased, pixel for pixel as an X server would. Draw mode
// 9 is an exclusive-or of the pixel bits with (foreground ^ white): the figure
// shows in its foreground colour over white, and drawing it a second time
// restores every pixel exactly.
#include "internal.h"

#include <QPainter>
#include <QPolygon>

#include <algorithm>

using namespace orvui;

namespace {

const char kNoCanvas[] = "the context's canvas was deleted";

QColor DrawColour(const QguiContext *c)
{
    if (c->drawMode != 9) return c->foreground;
    return QColor::fromRgb(((c->foreground.rgb() ^ 0xffffffu) & 0xffffffu) | 0xff000000u);
}

// Lines end flat at their end points, like the butt caps of the PostScript
// output of the same picture, so dashes are exact pixel lengths and screen
// and paper agree. Line style 2 without a pattern of its own dashes 3 on,
// 3 off, as the PostScript output does. Qt's pattern counts in pen widths.
QPen LinePen(const QguiContext *c)
{
    QPen pen(DrawColour(c), c->lineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    if (c->lineStyle != 2) return pen;
    std::vector<qreal> d = c->dashes.empty() ? std::vector<qreal>{3, 3} : c->dashes;
    QList<qreal> pattern;
    for (qreal v : d) pattern.append(v / c->lineWidth);
    pen.setDashPattern(pattern);
    pen.setDashOffset((qreal)c->dashOffset / c->lineWidth);
    return pen;
}

void Prepare(QPainter &p, const QguiContext *c)
{
    p.setRenderHint(QPainter::Antialiasing, false);
    if (c->drawMode == 9) p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
}

QPolygon Polygon(const QguiPoint *points, int count)
{
    QPolygon poly(count);
    for (int i = 0; i < count; i++) poly.setPoint(i, points[i].x, points[i].y);
    return poly;
}

bool Usable(QguiContext *c, QErrReport **slot, const char *origin)
{
    if (!c) return Report(slot, origin, "no drawing context given"), false;
    if (!c->canvas) return Report(slot, origin, "%s", kNoCanvas), false;
    return true;
}

// 8 x 8 stipple tile: set bits in colour at opacity, clear bits transparent.
QImage StippleTile(const QguiOpacityFill *fill, QColor colour)
{
    static const uint8_t checker[8] = {0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55};
    const uint8_t *rows = fill->pattern ? fill->pattern : checker;
    colour.setAlphaF(std::clamp(fill->opacity, 0, 100) / 100.0);
    QImage tile(8, 8, QImage::Format_ARGB32);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++)
            tile.setPixelColor(x, y, (rows[y] >> (7 - x)) & 1 ? colour : QColor(Qt::transparent));
    return tile;
}

}  // namespace

extern "C" {

void qgui_CanvasDrawPolyline(QguiContext *context, int a, int b, const QguiPoint *points, int count, QErrReport **slot)
{
    (void)a, (void)b;
    if (!Usable(context, slot, "qgui_CanvasDrawPolyline") || !points || count < 2) return;
    QPolygon poly = Polygon(points, count);
    {
        QPainter p(&context->canvas->image);
        Prepare(p, context);
        p.setPen(LinePen(context));
        p.drawPolyline(poly);
    }
    CanvasChanged(context->canvas, poly.boundingRect().adjusted(-context->lineWidth, -context->lineWidth,
                                                                context->lineWidth, context->lineWidth));
}

void qgui_CanvasFillPolygon(QguiContext *context, int a, int b, const QguiPoint *points, int count, QErrReport **slot)
{
    (void)a, (void)b;
    if (!Usable(context, slot, "qgui_CanvasFillPolygon") || !points || count < 3) return;
    QPolygon poly = Polygon(points, count);
    {
        QPainter p(&context->canvas->image);
        Prepare(p, context);
        p.setPen(Qt::NoPen);
        p.setBrush(DrawColour(context));
        p.drawPolygon(poly, Qt::OddEvenFill);
    }
    CanvasChanged(context->canvas, poly.boundingRect().adjusted(-1, -1, 1, 1));
}

// The stipple is laid in canvas coordinates, so neighbouring areas join up.
// No scratch canvas is needed: the result is always NULL.
QguiCanvas *qgui_CanvasFillPolygonOpacity(QguiContext *context, int a, int b, const QguiPoint *points, int count,
                                          const QguiOpacityFill *fill, QErrReport **slot)
{
    (void)a, (void)b;
    if (!Usable(context, slot, "qgui_CanvasFillPolygonOpacity") || !points || count < 3) return nullptr;
    if (!fill) return Report(slot, "qgui_CanvasFillPolygonOpacity", "no opacity fill given"), nullptr;
    QColor colour = context->foreground;
    if (fill->colour)
        colour = QColor::fromRgbF(std::clamp(fill->colour->red, 0.0, 1.0), std::clamp(fill->colour->green, 0.0, 1.0),
                                  std::clamp(fill->colour->blue, 0.0, 1.0));
    QPolygon poly = Polygon(points, count);
    {
        QPainter p(&context->canvas->image);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(Qt::NoPen);
        p.setBrush(QBrush(StippleTile(fill, colour)));
        p.drawPolygon(poly, Qt::OddEvenFill);
    }
    CanvasChanged(context->canvas, poly.boundingRect().adjusted(-1, -1, 1, 1));
    return nullptr;
}

void qgui_CanvasFillRectangle(QguiContext *context, int a, int b, int x, int y, int width, int height,
                              QErrReport **slot)
{
    (void)a, (void)b;
    if (!Usable(context, slot, "qgui_CanvasFillRectangle")) return;
    if (width < 0) x += width, width = -width;
    if (height < 0) y += height, height = -height;
    if (width == 0 || height == 0) return;
    {
        QPainter p(&context->canvas->image);
        Prepare(p, context);
        p.fillRect(QRect(x, y, width, height), DrawColour(context));
    }
    CanvasChanged(context->canvas, QRect(x, y, width, height));
}

void qgui_CanvasDrawText(QguiContext *context, const char *text, int x, int y, QErrReport **slot)
{
    if (!Usable(context, slot, "qgui_CanvasDrawText") || !text || !*text) return;
    int left, right, top, bottom;
    qgui_CanvasContextGetStringExtents(context, text, &left, &right, &top, &bottom, slot);
    {
        QPainter p(&context->canvas->image);
        Prepare(p, context);
        p.setFont(context->font);
        p.setPen(DrawColour(context));
        p.drawText(QPoint(x + left, y), QString::fromUtf8(text));
    }
    CanvasChanged(context->canvas, QRect(x + left - 2, y + top - 2, right - left + 4, bottom - top + 4));
}

}  // extern "C"
