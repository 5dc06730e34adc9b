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

// The canvas's painter in the context's draw mode.
QPainter &Prepare(const QguiContext *c)
{
    QPainter &p = CanvasPainter(c->canvas);
    p.setCompositionMode(c->drawMode == 9 ? QPainter::RasterOp_SourceXorDestination
                                          : QPainter::CompositionMode_SourceOver);
    return p;
}

QPolygon Polygon(const QguiPoint *points, int count)
{
    QPolygon poly(count);
    for (int i = 0; i < count; i++) poly.setPoint(i, points[i].x, points[i].y);
    return poly;
}

// A figure that only repeats the last one drawn on the canvas: drawn again
// in an opaque colour it would set the same pixels to the same values.
FigurePen PenOf(const QguiContext *c)
{
    bool dashed = c->lineStyle == 2;
    return {c->drawMode != 9 ? c->foregroundRgb : DrawColour(c).rgb(), c->lineWidth, c->lineStyle,
            dashed ? c->dashOffset : 0, dashed ? c->dashes : std::vector<qreal>()};
}

bool RepeatsLastFigure(const QguiCanvas *canvas, const FigurePen &pen, const QguiPoint *points, int count)
{
    if (canvas->lastFigure.size() != static_cast<size_t>(count) || !(canvas->lastPen == pen)) return false;
    for (int i = 0; i < count; i++)
        if (canvas->lastFigure[i].x != points[i].x || canvas->lastFigure[i].y != points[i].y) return false;
    return true;
}

void RememberFigure(QguiCanvas *canvas, FigurePen &&pen, const QguiPoint *points, int count)
{
    canvas->lastFigure.assign(points, points + count);
    canvas->lastPen = std::move(pen);
}

QRect BoundsOf(const QguiPoint *points, int count)
{
    int left = points[0].x, right = left, top = points[0].y, bottom = top;
    for (int i = 1; i < count; i++) {
        left = std::min(left, points[i].x), right = std::max(right, points[i].x);
        top = std::min(top, points[i].y), bottom = std::max(bottom, points[i].y);
    }
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

// The rows of a canvas's image being set directly, asked of Qt once per
// figure: a figure of a large tree sets only a few dozen pixels, and each of
// QImage's accessors is a call into Qt (bits() also checks for sharing).
struct PixelRows {
    uchar *bits;
    qsizetype stride;
    int width, height;
    RowSpans *known;
    uint64_t epoch;
};

PixelRows RowsOf(QguiCanvas *canvas)
{
    OpenForDirectPixels(canvas);  // the image is not shared then, and later figures follow in order
    const QImage &image = canvas->image;
    if (canvas->openBits == nullptr) {
        canvas->openBits = canvas->image.bits();
        canvas->openStride = image.bytesPerLine();
        canvas->openWidth = image.width(), canvas->openHeight = image.height();
        if (canvas->rowSpans.size() != static_cast<size_t>(image.height()))
            canvas->rowSpans.assign(image.height(), RowSpans{});  // epoch 0: unknown
    }
    return {canvas->openBits, canvas->openStride, canvas->openWidth, canvas->openHeight, canvas->rowSpans.data(),
            canvas->spansEpoch};
}

// What of [x0, x1) is left beside [a, b): the longer side.
RowSpan Without(RowSpan s, int a, int b)
{
    if (b <= s.x0 || a >= s.x1) return s;
    int left = a - s.x0, right = s.x1 - b;
    if (left <= 0 && right <= 0) return {s.pixel, 0, 0};
    return left >= right ? RowSpan{s.pixel, s.x0, a} : RowSpan{s.pixel, b, s.x1};
}

// Sets [x0, x1) of one row to pixel, skipping what the row is known to hold
// in that colour already. A large tree's overview draws many figures over
// one row in the same colour: every leaf of a pixel row connects to its
// parent along it. Each known span holds its colour throughout, and only
// figures set here keep them: whatever else draws starts a new epoch. So a
// skipped pixel already has the value it would be given, in any order of
// figures.
void SetRow(QRgb *row, RowSpans &known, uint64_t epoch, int x0, int x1, QRgb pixel)
{
    if (known.epoch != epoch) {
        std::fill(row + x0, row + x1, pixel);
        known = {epoch, {{pixel, x0, x1}, {pixel, 0, 0}}};
        return;
    }
    RowSpan &first = known.span[0], &second = known.span[1];
    int same = first.pixel == pixel && first.x0 < first.x1      ? 0
               : second.pixel == pixel && second.x0 < second.x1 ? 1
                                                                : -1;
    if (same < 0) {
        std::fill(row + x0, row + x1, pixel);
        first = Without(first, x0, x1), second = Without(second, x0, x1);
        RowSpan &shorter = first.x1 - first.x0 <= second.x1 - second.x0 ? first : second;
        shorter = {pixel, x0, x1};
        return;
    }
    RowSpan &kept = known.span[same], &other = known.span[1 - same];
    if (x0 < kept.x0) std::fill(row + x0, row + std::min(x1, kept.x0), pixel);
    if (x1 > kept.x1) std::fill(row + std::max(x0, kept.x1), row + x1, pixel);
    other = Without(other, x0, x1);
    if (x0 <= kept.x1 && x1 >= kept.x0)
        kept = {pixel, std::min(x0, kept.x0), std::max(x1, kept.x1)};
    else if (x1 - x0 > kept.x1 - kept.x0)
        kept = {pixel, x0, x1};
}

// [x0, x1) x [y0, y1) of the image, clipped, set to an opaque pixel value.
void FillPixels(const PixelRows &image, int x0, int y0, int x1, int y1, QRgb pixel)
{
    x0 = std::max(x0, 0), y0 = std::max(y0, 0);
    x1 = std::min(x1, image.width), y1 = std::min(y1, image.height);
    if (x0 >= x1 || y0 >= y1) return;
    uchar *row = image.bits + static_cast<qsizetype>(y0) * image.stride;
    for (int y = y0; y < y1; y++, row += image.stride)
        SetRow(reinterpret_cast<QRgb *>(row), image.known[y], image.epoch, x0, x1, pixel);
}

// Drawing in the normal mode on an image of 32-bit pixels: an opaque colour
// then only replaces pixels, which may be set directly.
bool OpaqueTarget(const QguiContext *c)
{
    QImage::Format format = c->canvas->image.format();
    return c->drawMode != 9 && (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied);
}

// The pixels of an axis figure FillAxisFigure accepted: a line from p[0] to
// p[1], or the rectangle from p[0] to p[2].
void FillAxisPixels(QguiContext *c, const QguiPoint *p, bool line)
{
    PixelRows image = RowsOf(c->canvas);
    QRgb pixel = c->foregroundRgb;
    const QguiPoint &far = p[line ? 1 : 2];
    int left = std::min(p[0].x, far.x), right = std::max(p[0].x, far.x);
    int top = std::min(p[0].y, far.y), bottom = std::max(p[0].y, far.y);
    if (line) {
        int before = c->lineWidth / 2;
        if (top == bottom)
            FillPixels(image, left, top - before, right, top - before + c->lineWidth, pixel);
        else
            FillPixels(image, left - before, top, left - before + c->lineWidth, bottom, pixel);
    } else if (left != right || top != bottom) {
        FillPixels(image, left, top, right + 1, top + 1, pixel);
        FillPixels(image, left, bottom, right + 1, bottom + 1, pixel);
        FillPixels(image, left, top, left + 1, bottom + 1, pixel);
        FillPixels(image, right, top, right + 1, bottom + 1, pixel);
    }
}

// The figures a large tree is made of, set straight into the image instead
// of through Qt's stroker, which costs about a microsecond a figure whatever
// its size (an overview of 20000 nodes draws some 75000). The pixels are
// those Qt draws with a flat-capped solid pen, as the toolkit's tests check:
// a horizontal or vertical line from a to b covers [min, max) along it and
// the pen's width across, from width / 2 before the line; a closed rectangle
// drawn 1 pixel wide from its top left corner and inside the image covers
// the border of [left, right] x [top, bottom] (nothing when it is a single
// point; Qt's stroker leaves a corner out of some clipped or reversed ones).
// False for any other figure, pen, mode or image, which Qt draws.
bool FillAxisFigure(QguiContext *c, const QguiPoint *p, int count)
{
    const QImage &image = c->canvas->image;
    if (!OpaqueTarget(c) || c->lineStyle == 2) return false;
    bool line = count == 2 && (p[0].x == p[1].x || p[0].y == p[1].y);
    bool rectangle = count == 5 && c->lineWidth == 1 && p[4].x == p[0].x && p[4].y == p[0].y &&
                     ((p[0].y == p[1].y && p[1].x == p[2].x && p[2].y == p[3].y && p[3].x == p[0].x) ||
                      (p[0].x == p[1].x && p[1].y == p[2].y && p[2].x == p[3].x && p[3].y == p[0].y)) &&
                     p[0].x >= 0 && p[0].y >= 0 && p[0].x <= p[2].x && p[0].y <= p[2].y &&
                     p[2].x < image.width() && p[2].y < image.height();
    if (!line && !rectangle) return false;
    FillAxisPixels(c, p, line);
    return true;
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
    QguiCanvas *canvas = context->canvas;
    FigurePen pen = PenOf(context);
    if (context->drawMode != 9 && RepeatsLastFigure(canvas, pen, points, count)) return;
    if (!FillAxisFigure(context, points, count)) {
        QPainter &p = Prepare(context);
        p.setPen(LinePen(context));
        p.drawPolyline(Polygon(points, count));
    }
    if (context->drawMode != 9) RememberFigure(canvas, std::move(pen), points, count);
    int w = context->lineWidth;
    if (canvas->widget) CanvasChanged(canvas, BoundsOf(points, count).adjusted(-w, -w, w, w));
}

void qgui_CanvasFillPolygon(QguiContext *context, int a, int b, const QguiPoint *points, int count, QErrReport **slot)
{
    (void)a, (void)b;
    if (!Usable(context, slot, "qgui_CanvasFillPolygon") || !points || count < 3) return;
    QPolygon poly = Polygon(points, count);
    QPainter &p = Prepare(context);
    p.setPen(Qt::NoPen);
    p.setBrush(DrawColour(context));
    p.drawPolygon(poly, Qt::OddEvenFill);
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
    QPainter &p = CanvasPainter(context->canvas);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setPen(Qt::NoPen);
    p.setBrush(QBrush(StippleTile(fill, colour)));
    p.drawPolygon(poly, Qt::OddEvenFill);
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
    if (OpaqueTarget(context)) {
        FillPixels(RowsOf(context->canvas), x, y, x + width, y + height, context->foregroundRgb);
    } else {
        Prepare(context).fillRect(QRect(x, y, width, height), DrawColour(context));
    }
    CanvasChanged(context->canvas, QRect(x, y, width, height));
}

void qgui_CanvasDrawText(QguiContext *context, const char *text, int x, int y, QErrReport **slot)
{
    if (!Usable(context, slot, "qgui_CanvasDrawText") || !text || !*text) return;
    int left, right, top, bottom;
    qgui_CanvasContextGetStringExtents(context, text, &left, &right, &top, &bottom, slot);
    QPainter &p = Prepare(context);
    p.setFont(context->font);
    p.setPen(DrawColour(context));
    p.drawText(QPoint(x + left, y), QString::fromUtf8(text));
    CanvasChanged(context->canvas, QRect(x + left - 2, y + top - 2, right - left + 4, bottom - top + 4));
}

}  // extern "C"
