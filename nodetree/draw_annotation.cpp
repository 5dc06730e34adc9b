// Annotation output of the drawing primitives: each primitive registers its
// colour and style in the layer's style library anew and becomes one element
// on the element chain of the view's annotation information, in drawing
// order. y is flipped against viewHeight (the whole drawing's height during
// an export); origin and scale play no part. Host errors are not examined: a
// failed step does not stop the next, and an element not delivered is left out.
// Every primitive also widens view->drawnInk by the marks it makes, so that
// the export can give its page the same margin on every side.
#include "nodetree/draw_annotation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "nodetree/draw.h"
#include "nodetree/guard.h"

namespace {
QAntStyleLibrary *LibraryOf(const NodeTreeView *view) { return view->annotationInfo->library; }

// trunc(component x 255); anything not a number counts as 0.
int Channel(double component)
{
    if (!(component > 0.0)) return 0;
    return component >= 1.0 ? 255 : static_cast<int>(component * 255.0);
}

int RegisterColour(NodeTreeView *view, const QColour *colour, QErrReport **err)
{
    QColour black{0, 0.0, 0.0, 0.0, 1.0};
    const QColour &c = colour ? *colour : black;
    QAntStyle *style = qant_ColorSetValues(qint_GetInit(), LibraryOf(view), nullptr, err, 25, Channel(c.red),
                                           Channel(c.green), Channel(c.blue), 0);
    return qant_ColorAddToLibrary(style, LibraryOf(view), 1, err);
}

int RegisterFillStyle(NodeTreeView *view, int colourId, QErrReport **err)
{
    QAntStyle *style = qant_FillStyleSetValues(qint_GetInit(), LibraryOf(view), nullptr, err, 12, 1, colourId, 0);
    return qant_FillStyleAddToLibrary(style, LibraryOf(view), 1, err);
}

int RegisterLineStyle(NodeTreeView *view, int width, int colourId, double dashOn, double dashOff, QErrReport **err)
{
    QAntStyle *style = qant_LineStyleSetValues(qint_GetInit(), LibraryOf(view), nullptr, err, 4, 3, "other", 5, 0,
                                               static_cast<double>(width), colourId, 6, 0, dashOn, dashOff, 0);
    return qant_LineStyleAddToLibrary(style, LibraryOf(view), 1, err);
}

int RegisterTextStyle(NodeTreeView *view, const char *fontFile, int fillStyleId, QErrReport **err)
{
    QAntStyle *style = qant_TextStyleSetValues(qint_GetInit(), LibraryOf(view), nullptr, err, 14, 4, "points", 15,
                                               fontFile, 16, 0.0, 20, fillStyleId, 21, 0, 2.2, 0);
    return qant_TextStyleAddToLibrary(style, LibraryOf(view), 1, err);
}

// Rows of (world x, flipped world y); the caller deletes the block.
QCoordBlock *PointBlock(const NodeTreeView *view, const double *xs, const double *ys, int count, QErrReport **err)
{
    QCoordBlock *block = qfga_BaseCoordBlockCreate(2, count, 1, 10, err);
    if (!block || !block->data) return block;
    for (int i = 0; i < count && i < block->rows; ++i) {
        block->data[2 * i] = xs[i];
        block->data[2 * i + 1] = view->viewHeight - ys[i];
    }
    return block;
}

bool Active(const NodeTreeView *view) { return view && view->annotationInfo; }

// ---- Ink: the world box the marks cover -----------------------------------

void AddInk(NodeTreeView *view, double x0, double y0, double x1, double y1)
{
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return;
    NodeTreeInk &ink = view->drawnInk;
    double left = std::min(x0, x1), right = std::max(x0, x1), top = std::min(y0, y1), bottom = std::max(y0, y1);
    if (!ink.any) {
        ink = NodeTreeInk{left, top, right, bottom, 1};
        return;
    }
    ink.left = std::min(ink.left, left);
    ink.top = std::min(ink.top, top);
    ink.right = std::max(ink.right, right);
    ink.bottom = std::max(ink.bottom, bottom);
}

void AddPointsInk(NodeTreeView *view, const double *xs, const double *ys, int count)
{
    for (int i = 0; i < count; ++i) AddInk(view, xs[i], ys[i], xs[i], ys[i]);
}

// Each segment's stroke is a rectangle of the line's width (the layer's ends
// are butt ends); the right-angled joins drawn here stay inside their union.
// A width of 0 is drawn as 1, as the layer writes it.
void AddStrokeInk(NodeTreeView *view, const double *xs, const double *ys, int count, int width)
{
    double half = (width > 0 ? width : 1) / 2.0;
    for (int i = 0; i + 1 < count; ++i) {
        double dx = xs[i + 1] - xs[i], dy = ys[i + 1] - ys[i], length = std::hypot(dx, dy);
        if (!(length > 0.0)) continue;  // no mark
        double nx = -dy / length * half, ny = dx / length * half;
        AddInk(view, xs[i] + nx, ys[i] + ny, xs[i] - nx, ys[i] - ny);
        AddInk(view, xs[i + 1] + nx, ys[i + 1] + ny, xs[i + 1] - nx, ys[i + 1] - ny);
    }
}

// The glyphs' outlines in the face and size the layer names for the text
// (Helvetica, or Courier for the fixed font); the anchor alone when the
// toolkit cannot measure it.
void AddTextInk(NodeTreeView *view, const char *text, double x, double y, bool fixed, int size, int justification)
{
    if (text == nullptr || *text == '\0') return;
    QguiContext *context = view->offscreenContext;
    LocalSlot err;
    double left = 0, right = 0, top = 0, bottom = 0;
    if (context != nullptr) {
        char font[40];
        std::snprintf(font, sizeof font, "%s-%d", fixed ? "courier" : "helvetica", size);
        qgui_CanvasContextSetFont(context, font, &err.report);
        qgui_CanvasContextSetJustification(context, justification, &err.report);
        qgui_CanvasContextGetStringInk(context, text, &left, &right, &top, &bottom, &err.report);
    }
    if (context == nullptr || err.report != nullptr) left = right = top = bottom = 0;
    AddInk(view, x + left, y + top, x + right, y + bottom);
}

void AnnotationDrawPolyline(NodeTreeView *view, QguiContext *, const double *xs, const double *ys, int count,
                            int width, QColour *colour, const signed char *pattern, int, int, int lineStyle)
{
    if (!Active(view) || count < 1) return;
    LocalSlot err;
    AddStrokeInk(view, xs, ys, count, width);
    const signed char *dash = PatternOrDefaultDash(pattern, lineStyle);
    double dashOn = dash ? dash[0] : 1.0, dashOff = dash ? dash[1] : 0.0;
    QCoordBlock *block = PointBlock(view, xs, ys, count, &err.report);
    int colourId = RegisterColour(view, colour, &err.report);
    int lineStyleId = RegisterLineStyle(view, width, colourId, dashOn, dashOff, &err.report);
    QAntElement *element =
        qant_PolylineElementSetValues(view->annotationInfo, nullptr, view->coordConversion, &err.report, 5, 3,
                                      "other", 6, 3, "other", 7, lineStyleId, 20, 0, block, 0);
    qfga_CoordBlockDelete(block, &err.report);
    NodeTreeAddElement(view, element);
}

void AnnotationFillRectangle(NodeTreeView *view, QguiContext *, double x, double y, double width, double height,
                             QColour *colour)
{
    if (!Active(view)) return;
    LocalSlot err;
    AddInk(view, x, y, x + width, y + height);
    int colourId = RegisterColour(view, colour, &err.report);
    int fillStyleId = RegisterFillStyle(view, colourId, &err.report);
    double centreX = x + width * 0.5, centreY = view->viewHeight - (y + height * 0.5);
    QAntElement *element = qant_RectangleElementSetValues(view->annotationInfo, nullptr, view->coordConversion,
                                                          &err.report, 6, 3, "other", 5, 3, "other", 8, fillStyleId,
                                                          13, centreX, centreY, 14, width, height, 15, 0.0, 0);
    NodeTreeAddElement(view, element);
}

void AnnotationFillPolygon(NodeTreeView *view, QguiContext *, const double *xs, const double *ys, int count,
                           QColour *colour)
{
    if (!Active(view) || count < 1) return;
    LocalSlot err;
    AddPointsInk(view, xs, ys, count);
    QCoordBlock *block = PointBlock(view, xs, ys, count, &err.report);
    int colourId = RegisterColour(view, colour, &err.report);
    int fillStyleId = RegisterFillStyle(view, colourId, &err.report);
    QAntElement *element =
        qant_PolygonElementSetValues(view->annotationInfo, nullptr, view->coordConversion, &err.report, 5, 3,
                                     "other", 6, 3, "other", 8, fillStyleId, 19, 0, block, 0);
    qfga_CoordBlockDelete(block, &err.report);
    NodeTreeAddElement(view, element);
}

// The opacity fill is a screen matter; the annotation gets the plain polygon.
void AnnotationFillPolygonOpacity(NodeTreeView *view, QguiContext *context, const double *xs, const double *ys,
                                  int count, QColour *colour, const QguiOpacityFill *)
{
    AnnotationFillPolygon(view, context, xs, ys, count, colour);
}

// Degrees as the drawing code passes them to radians as the annotation
// measures them: the two run in opposite senses.
double AnnotationAngle(double degrees)
{
    if (degrees == 270.0) return M_PI / 2.0;
    if (degrees == 180.0) return M_PI;
    if (degrees == 90.0) return 3.0 * M_PI / 2.0;
    return 0.0;
}

int AnnotationJustification(int justification) { return justification == 0 || justification == 2 ? justification : 1; }

void AnnotationDrawText(NodeTreeView *view, QguiContext *, const char *text, double x, double y,
                        const char *fontName, int fontSize, QColour *colour, int justification, double angle)
{
    if (!Active(view)) return;
    LocalSlot err;
    bool fixed = IsFixedFont(fontName);
    if (angle == 0.0) AddTextInk(view, text, x, y, fixed, fixed ? 9 : fontSize, AnnotationJustification(justification));
    else AddInk(view, x, y, x, y);  // turned texts: the anchor only
    if (angle != 0.0) y += static_cast<double>(text ? std::strlen(text) : 0) + 20;
    if (angle == 270.0) x += 10.0;
    y = view->viewHeight - y;
    int colourId = RegisterColour(view, colour, &err.report);
    int fillStyleId = RegisterFillStyle(view, colourId, &err.report);
    int textStyleId = RegisterTextStyle(view, fixed ? "school.otl" : "sans.otl", fillStyleId, &err.report);
    double size = fixed ? 9.0 : static_cast<double>(fontSize);
    QAntElement *element = qant_TextElementSetValues(
        view->annotationInfo, nullptr, view->coordConversion, &err.report, 6, 3, "other", 5, 3, "other", 9,
        textStyleId, 26, x, y, 28, size, 27, AnnotationAngle(angle), 29, AnnotationJustification(justification), 2,
        30, 0, text, 0);
    NodeTreeAddElement(view, element);
}
}  // namespace

// The head's previous link is kept pointing at the last element (the chain
// stays null-terminated through next), so that appending stays constant-time
// for drawings of many thousand elements; qllm_Add finds the true end from
// there even if someone else appended meanwhile.
void NodeTreeAddElement(NodeTreeView *view, QAntElement *element)
{
    if (!view || !element || !view->annotationInfo) return;
    element->next = nullptr;
    element->previous = nullptr;
    QAntElement *head = view->annotationInfo->elements;
    if (!head) {
        view->annotationInfo->elements = element;
        return;
    }
    qllm_Add(head->previous ? head->previous : head, QLLM_AT_END, element);
    head->previous = element;
}

const DrawBackend AnnotationDrawBackend = {
    .drawPolyline = AnnotationDrawPolyline,
    .fillRectangle = AnnotationFillRectangle,
    .fillPolygon = AnnotationFillPolygon,
    .fillPolygonOpacity = AnnotationFillPolygonOpacity,
    .drawText = AnnotationDrawText,
};
