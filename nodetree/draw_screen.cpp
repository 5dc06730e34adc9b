// Screen output of the drawing primitives: world coordinates become pixels
// of a host drawing context.
#include "nodetree/draw_screen.h"

#include <cstdlib>
#include <cstring>

#include "nodetree/geometry.h"

namespace {

// Pixel points of one primitive. The three arrays are shared by every view
// of the process and grow with 20 points of slack. They go with the code:
// a host that unloads the plug-in gets their blocks back.
struct PointArray {
    // Comes from qmsc_HeapRealloc, so it must be released with qmsc_HeapFree. It stays null until
    // the first figure, and its contents last only until the next ToPixels call on the same array.
    QguiPoint *points = nullptr;
    // Counted in points, not bytes, and updated only after the block has grown.
    int capacity = 0;
    ~PointArray() { qmsc_HeapFree(points); }
};
PointArray polylinePoints, polygonPoints, opacityPolygonPoints;

// The fraction is cut towards zero before the mapping, so 12.9 is drawn where 12 is and -0.5 where
// 0 is.
int PixelX(const NodeTreeView *view, double x)
{
    return WorldToPixelX(view, static_cast<int>(x));
}

int PixelY(const NodeTreeView *view, double y)
{
    return WorldToPixelY(view, static_cast<int>(y));
}

// The pixel points of (xs, ys) in array; null when it cannot grow.
const QguiPoint *ToPixels(const NodeTreeView *view, PointArray &array, const double *xs, const double *ys,
                          int count)
{
    // An empty figure gives null too, so callers have a single test for "nothing to draw".
    if (count < 1) return nullptr;
    // With an empty array, a figure of 30 points makes room for 50. A later one of 50 fits as it
    // is, and one of 51 grows the array to 71.
    if (array.points == nullptr || array.capacity < count) {
        // The result is held apart from array.points, so a failed call leaves the array's pointer
        // and capacity as they were.
        void *grown = qmsc_HeapRealloc(array.points, sizeof(QguiPoint) * (static_cast<size_t>(count) + 20));
        if (grown == nullptr) return nullptr;  // nothing drawn rather than a short figure
        array.points = static_cast<QguiPoint *>(grown);
        array.capacity = count + 20;
    }
    // A box or an axis line repeats its coordinates: each is mapped once.
    double lastX = 0, lastY = 0;
    int pixelX = 0, pixelY = 0;
    for (int i = 0; i < count; ++i) {
        // The i == 0 test is needed because lastX starts at 0: a first coordinate of 0 would
        // otherwise pass for already mapped and keep pixel 0 even in a scrolled view. For xs of
        // 10, 50, 50, 10, 10 the mapping runs at the first, second and fourth points.
        if (i == 0 || xs[i] != lastX) lastX = xs[i], pixelX = PixelX(view, lastX);
        if (i == 0 || ys[i] != lastY) lastY = ys[i], pixelY = PixelY(view, lastY);
        array.points[i] = {pixelX, pixelY};
    }
    return array.points;
}

void ScreenDrawPolyline(NodeTreeView *view, QguiContext *context, const double *xs, const double *ys, int count,
                        int width, QColour *colour, const signed char *pattern, int dashCount, int dashOffset,
                        int lineStyle)
{
    if (context == nullptr) return;
    const QguiPoint *points = ToPixels(view, polylinePoints, xs, ys, count);
    if (points == nullptr) return;
    QErrReport *error = nullptr;
    qgui_CanvasContextSetLineStyle(context, lineStyle, &error);
    qgui_CanvasContextSetLineWidth(context, width, &error);
    // Written through the pointer, so the caller's colour keeps this kind after the call.
    colour->kind = 0;
    qgui_CanvasContextSetForeground(context, colour, &error);
    // Without a pattern the context keeps whatever dashes it had; lineStyle is set either way.
    if (pattern != nullptr) qgui_CanvasContextSetDashes(context, dashOffset, pattern, dashCount, &error);
    qgui_CanvasDrawPolyline(context, 0, 0, points, count, &error);
    // One slot serves all the calls above. A failed setting does not stop the drawing, and the
    // report is dropped here instead of reaching the caller.
    qerr_DeleteErrorReportEx(&error);
}

void ScreenFillRectangle(NodeTreeView *view, QguiContext *context, double x, double y, double width, double height,
                         QColour *colour)
{
    if (context == nullptr) return;
    QErrReport *error = nullptr;
    qgui_CanvasContextSetForeground(context, colour, &error);
    // A size has no origin, but the mapping applies one; subtracting the pixel of 0 takes it out
    // again. If the mapping takes 30 off, a height of 100 gives 70 - (-30) = 100.
    int pixelHeight = PixelY(view, height) - PixelY(view, 0);
    int pixelWidth = PixelX(view, width) - PixelX(view, 0);
    qgui_CanvasFillRectangle(context, 0, 0, PixelX(view, x), PixelY(view, y), pixelWidth, pixelHeight, &error);
    qerr_DeleteErrorReportEx(&error);
}

void ScreenFillPolygon(NodeTreeView *view, QguiContext *context, const double *xs, const double *ys, int count,
                       QColour *colour)
{
    if (context == nullptr) return;
    const QguiPoint *points = ToPixels(view, polygonPoints, xs, ys, count);
    if (points == nullptr) return;
    colour->kind = 0;
    // This fill is opaque whatever alpha the caller set, and the caller's colour is changed.
    // Translucent figures go through ScreenFillPolygonOpacity.
    colour->alpha = 1.0;
    QErrReport *error = nullptr;
    qgui_CanvasContextSetForeground(context, colour, &error);
    qgui_CanvasFillPolygon(context, 0, 0, points, count, &error);
    qerr_DeleteErrorReportEx(&error);
}

// The plain colour is ignored: the foreground comes from fill, or stays as the context has it when
// fill brings none.
void ScreenFillPolygonOpacity(NodeTreeView *view, QguiContext *context, const double *xs, const double *ys,
                              int count, QColour *, const QguiOpacityFill *fill)
{
    if (context == nullptr) return;
    const QguiPoint *points = ToPixels(view, opacityPolygonPoints, xs, ys, count);
    if (points == nullptr) return;
    QErrReport *error = nullptr;
    if (fill != nullptr && fill->colour != nullptr) qgui_CanvasContextSetForeground(context, fill->colour, &error);
    QguiCanvas *scratch = qgui_CanvasFillPolygonOpacity(context, 0, 0, points, count, fill, &error);
    // The canvas handed back by the fill belongs to this function and has to be deleted on each
    // call.
    if (scratch != nullptr) qgui_CanvasDelete(scratch, &error);
    qerr_DeleteErrorReportEx(&error);
}

// The canvas a context of the view draws on (the toolkit offers no lookup).
QguiCanvas *CanvasOfContext(const NodeTreeView *view, QguiContext *context)
{
    return context == view->offscreenContext ? view->offscreenCanvas : view->canvas;
}

// Text at an angle: drawn level into a small canvas on the background colour,
// turned by the toolkit and copied with its top-left corner at the anchor.
void DrawRotatedText(NodeTreeView *view, QguiContext *context, const char *text, double x, double y,
                     const char *fontName, QColour *colour, double angle)
{
    QErrReport *error = nullptr;
    qgui_CanvasContextSetJustification(context, 0, &error);
    qgui_CanvasContextSetFont(context, fontName, &error);
    if (error != nullptr) {
        qerr_DeleteErrorReportEx(&error);
        qgui_CanvasContextSetFont(context, "6x13", &error);
        // The report is cleared before and after the fallback, so the measuring below starts with
        // an empty slot.
        qerr_DeleteErrorReportEx(&error);
    }
    int left = 0, right = 0, top = 0, bottom = 0;
    qgui_CanvasContextGetStringExtents(context, "0", &left, &right, &top, &bottom, &error);
    // The width is an estimate from the digit 0 and the byte count. With extents of 0 and 7, an
    // ascent of 10 and five bytes, the small canvas is 7 * 5 + 10 = 45 wide and 12 high, with the
    // baseline at 11.
    int charWidth = std::abs(left) + std::abs(right), ascent = std::abs(top);
    int width = charWidth * static_cast<int>(std::strlen(text)) + 10, height = ascent + 2;
    QguiCanvas *small = qgui_CanvasCreateOffScreenCopyVis(CanvasOfContext(view, context), width, height, &error);
    QguiContext *smallContext = qgui_CanvasContextCreate(small, &error);
    // A copy, so that setting kind leaves the view's own colour untouched.
    QColour background = view->backgroundColour;
    background.kind = 0;
    qgui_CanvasContextSetForeground(smallContext, &background, &error);
    qgui_CanvasFillRectangle(smallContext, 0, 0, 0, 0, width, height, &error);
    qgui_CanvasContextSetFont(smallContext, fontName, &error);
    qgui_CanvasContextSetJustification(smallContext, 0, &error);
    qgui_CanvasContextSetForeground(smallContext, colour, &error);
    qgui_CanvasDrawText(smallContext, text, 0, ascent + 1, &error);
    // The angle loses its fraction: 45.7 turns by 45, and 0.5 still takes this path but turns by
    // 0.
    QguiCanvas *rotated = qgui_CanvasRotate(small, static_cast<int>(angle), &error);
    int rotatedWidth = 0, rotatedHeight = 0;
    // The size is read back because turning can change it; the copy below needs the turned one.
    qgui_CanvasGetDimensions(rotated, &rotatedWidth, &rotatedHeight, &error);
    qgui_CanvasCopyArea(context, rotated, 0, 0, rotatedWidth, rotatedHeight, PixelX(view, x), PixelY(view, y),
                        &error);
    if (rotated != nullptr) qgui_CanvasDelete(rotated, &error);
    // The context goes before the canvas it was created on.
    if (smallContext != nullptr) qgui_CanvasContextDelete(smallContext, &error);
    if (small != nullptr) qgui_CanvasDelete(small, &error);
    qerr_DeleteErrorReportEx(&error);
}

void ScreenDrawText(NodeTreeView *view, QguiContext *context, const char *text, double x, double y,
                    const char *fontName, int, QColour *colour, int justification, double angle)
{
    if (context == nullptr || text == nullptr) return;
    // Rotated text takes neither the justification nor the helvetica default used below.
    if (angle != 0.0) {
        DrawRotatedText(view, context, text, x, y, fontName, colour, angle);
        return;
    }
    QErrReport *error = nullptr;
    qgui_CanvasContextSetFont(context, fontName != nullptr ? fontName : "helvetica", &error);
    qgui_CanvasContextSetJustification(context, justification, &error);
    qgui_CanvasContextSetForeground(context, colour, &error);
    qgui_CanvasDrawText(context, text, PixelX(view, x), PixelY(view, y), &error);
    qerr_DeleteErrorReportEx(&error);
}

}  // namespace

// A const object is local to its file by default; the extern declaration in draw_screen.h,
// included above, is what lets other files link to this table. The functions themselves are
// reachable only through it.
const DrawBackend ScreenDrawBackend = {
    .drawPolyline = ScreenDrawPolyline,
    .fillRectangle = ScreenFillRectangle,
    .fillPolygon = ScreenFillPolygon,
    .fillPolygonOpacity = ScreenFillPolygonOpacity,
    .drawText = ScreenDrawText,
};
