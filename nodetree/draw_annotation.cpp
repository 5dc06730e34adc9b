// Annotation output of the drawing primitives: each primitive becomes one
// element on the element chain of the view's annotation information.
// (Placeholder bodies: the output is filled in with the annotation export.)
#include "nodetree/draw.h"

namespace {

void AnnotationDrawPolyline(NodeTreeView *, QguiContext *, const double *, const double *, int, int, QColour *,
                            const signed char *, int, int, int)
{
}

void AnnotationFillRectangle(NodeTreeView *, QguiContext *, double, double, double, double, QColour *) {}

void AnnotationFillPolygon(NodeTreeView *, QguiContext *, const double *, const double *, int, QColour *) {}

void AnnotationFillPolygonOpacity(NodeTreeView *, QguiContext *, const double *, const double *, int, QColour *,
                                  const QguiOpacityFill *)
{
}

void AnnotationDrawText(NodeTreeView *, QguiContext *, const char *, double, double, const char *, int, QColour *,
                        int, double)
{
}

}  // namespace

const DrawBackend AnnotationDrawBackend = {
    .drawPolyline = AnnotationDrawPolyline,
    .fillRectangle = AnnotationFillRectangle,
    .fillPolygon = AnnotationFillPolygon,
    .fillPolygonOpacity = AnnotationFillPolygonOpacity,
    .drawText = AnnotationDrawText,
};
