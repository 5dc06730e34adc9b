// The drawing primitives' front door: each call derives the view's target
// once and runs that target's back-end.
#include "nodetree/draw.h"

#include "nodetree/draw_annotation.h"
#include "nodetree/draw_postscript.h"
#include "nodetree/draw_screen.h"

#include "orvix.h"

namespace {

const DrawBackend *BackendOf(const NodeTreeView *view)
{
    // The draw target's value is the index, so the entries must stand in the numeric order of the
    // targets: screen 0, PostScript 1, annotation 2.
    static const DrawBackend *const backends[] = {&ScreenDrawBackend, &PostScriptDrawBackend,
                                                  &AnnotationDrawBackend};
    return backends[CurrentDrawTarget(view)];
}

// Static storage, because PatternOrDefaultDash hands its address to the back-ends.
const signed char DefaultDash[2] = {3, 3};

}  // namespace

// PostScript and annotation output ignore context, dashCount and dashOffset and read exactly two
// bytes of a pattern. PostScript also reads colour unchecked, so it must not be null there.
void NodeTreeDrawPolyline(NodeTreeView *view, QguiContext *context, const double *xs, const double *ys, int count,
                          int width, QColour *colour, const signed char *pattern, int dashCount, int dashOffset,
                          int lineStyle)
{
    BackendOf(view)->drawPolyline(view, context, xs, ys, count, width, colour, pattern, dashCount, dashOffset,
                                  lineStyle);
}

void NodeTreeFillRectangle(NodeTreeView *view, QguiContext *context, double x, double y, double width,
                           double height, QColour *colour)
{
    BackendOf(view)->fillRectangle(view, context, x, y, width, height, colour);
}

void NodeTreeFillPolygon(NodeTreeView *view, QguiContext *context, const double *xs, const double *ys, int count,
                         QColour *colour)
{
    BackendOf(view)->fillPolygon(view, context, xs, ys, count, colour);
}

// PostScript output writes nothing for this call, so a face that must show there needs its own
// plain fill.
void NodeTreeFillPolygonOpacity(NodeTreeView *view, QguiContext *context, const double *xs, const double *ys,
                                int count, QColour *colour, const QguiOpacityFill *fill)
{
    BackendOf(view)->fillPolygonOpacity(view, context, xs, ys, count, colour, fill);
}

// PostScript ignores fontSize and writes size 9 for the fixed font, otherwise 10. Both exports
// move turned text down by its length plus 20: five characters give 25.
void NodeTreeDrawText(NodeTreeView *view, QguiContext *context, const char *text, double x, double y,
                      const char *fontName, int fontSize, QColour *colour, int justification, double angle)
{
    BackendOf(view)->drawText(view, context, text, x, y, fontName, fontSize, colour, justification, angle);
}

// A constant pattern rather than a heap copy per call: it cannot fail to be
// allocated and nothing writes to it.
const signed char *PatternOrDefaultDash(const signed char *pattern, int lineStyle)
{
    // A given pattern wins whatever the style: {6, 4} with style 0 still comes out dashed in the
    // exports.
    if (pattern == nullptr && lineStyle == 2) return DefaultDash;
    return pattern;
}

bool IsFixedFont(const char *fontName)
{
    // The null test comes first so that the comparison gets a real string.
    return fontName == nullptr || qtxt_Text_strcmp(fontName, "6x12") == 0;
}
