// The NodeTree drawing primitives. Every primitive derives the view's
// DrawTarget once and hands its arguments to that target's back-end table;
// the render pass never branches on the target.
//
// Coordinates are world coordinates as doubles. Screen output converts them
// to pixels with the view's origin and scale; PostScript and annotation output
// flip y against viewHeight and ignore origin and scale.
#ifndef SIGARBOR_NODETREE_DRAW_H
#define SIGARBOR_NODETREE_DRAW_H

#include "nodetree/view.h"

// colour: the caller's record; the polyline and polygon primitives set its
// kind to 0 (the polygon also its alpha to 1.0) before the screen sees it.
// pattern: two signed bytes (on, off) or null. lineStyle 2 = dashed.
void NodeTreeDrawPolyline(NodeTreeView *view, QguiContext *context, const double *xs, const double *ys, int count,
                          int width, QColour *colour, const signed char *pattern, int dashCount, int dashOffset,
                          int lineStyle);
// (x, y) is the top-left corner.
void NodeTreeFillRectangle(NodeTreeView *view, QguiContext *context, double x, double y, double width,
                           double height, QColour *colour);
void NodeTreeFillPolygon(NodeTreeView *view, QguiContext *context, const double *xs, const double *ys, int count,
                         QColour *colour);
// colour is used by the annotation output only, fill by the screen only.
void NodeTreeFillPolygonOpacity(NodeTreeView *view, QguiContext *context, const double *xs, const double *ys,
                                int count, QColour *colour, const QguiOpacityFill *fill);
// y is the baseline; justification 0 left, 1 centred, 2 right; angle in degrees.
// fontName may be null (the fixed font).
void NodeTreeDrawText(NodeTreeView *view, QguiContext *context, const char *text, double x, double y,
                      const char *fontName, int fontSize, QColour *colour, int justification, double angle);
// One drawing target: the five primitives with the arguments above.
struct DrawBackend {
    void (*drawPolyline)(NodeTreeView *view, QguiContext *context, const double *xs, const double *ys, int count,
                         int width, QColour *colour, const signed char *pattern, int dashCount, int dashOffset,
                         int lineStyle);
    void (*fillRectangle)(NodeTreeView *view, QguiContext *context, double x, double y, double width,
                          double height, QColour *colour);
    void (*fillPolygon)(NodeTreeView *view, QguiContext *context, const double *xs, const double *ys, int count,
                        QColour *colour);
    void (*fillPolygonOpacity)(NodeTreeView *view, QguiContext *context, const double *xs, const double *ys,
                               int count, QColour *colour, const QguiOpacityFill *fill);
    void (*drawText)(NodeTreeView *view, QguiContext *context, const char *text, double x, double y,
                     const char *fontName, int fontSize, QColour *colour, int justification, double angle);
};

// The tables themselves are in draw_screen.h, draw_postscript.h and
// draw_annotation.h, one file a target.

// The pattern that PostScript and annotation output use: the given one, or
// {3, 3} for a dashed line (style 2) given none; null for a solid line.
const signed char *PatternOrDefaultDash(const signed char *pattern, int lineStyle);

// True for the fixed font: no name, or "6x12".
bool IsFixedFont(const char *fontName);

#endif
