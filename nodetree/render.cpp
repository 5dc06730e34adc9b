// The render pass: bevelled, titled node boxes (outlines in an overview),
// selection and in-path frames, icons, stipples and connections.
#include "nodetree/render.h"

#include "nodetree/draw.h"
#include "nodetree/geometry.h"
#include "nodetree/layout.h"
#include "nodetree/render_shapes.h"

namespace {

const QColour DefaultFace = {0, 0.74, 0.74, 0.74, 1.0};
const QColour DefaultLight = {0, 1.0, 1.0, 1.0, 1.0};
const QColour DefaultShadow = {0, 0.49, 0.49, 0.49, 1.0};

void Line(NodeTreeView *view, double x0, double y0, double x1, double y1, int width, QColour *colour)
{
    double xs[2] = {x0, x1}, ys[2] = {y0, y1};
    NodeTreeDrawPolyline(view, view->offscreenContext, xs, ys, 2, width, colour, nullptr, 0, 0, 0);
}

// Three frames just outside the box, k = 1, 2, 3 units out.
void Frames(NodeTreeView *view, Box b, int width, QColour *colour)
{
    for (int k = 1; k <= 3; ++k)
        DrawOutline(view, view->offscreenContext, {b.left - k, b.top - k, b.right + k, b.bottom + k}, width, colour);
}

void DrawBevel(NodeTreeView *view, Box b, int levels, QColour *light, QColour *shadow)
{
    for (int i = 0; i < levels; ++i) {
        double lx[3] = {double(b.left + i), double(b.left + i), double(b.right - i)};
        double ly[3] = {double(b.bottom - i), double(b.top + i), double(b.top + i)};
        NodeTreeDrawPolyline(view, view->offscreenContext, lx, ly, 3, 1, light, nullptr, 0, 0, 0);
        double sx[3] = {double(b.left + i + 1), double(b.right - i), double(b.right - i)};
        double sy[3] = {double(b.bottom - i), double(b.bottom - i), double(b.top + i + 1)};
        NodeTreeDrawPolyline(view, view->offscreenContext, sx, sy, 3, 1, shadow, nullptr, 0, 0, 0);
    }
}

struct Icon {
    QguiIcon *icon;
    int pixelX, pixelY, width, height;
    int span;  // icon width + gap, 0 without an icon
};

Icon IconOf(const NodeTreeView *view, const TreeItem &item, Box b)
{
    Icon icon = {};
    if (view->getNodeFaceIcon == nullptr) return icon;
    icon.icon = view->getNodeFaceIcon(item.node);
    QErrReport *error = nullptr;
    qgui_IconDimensionsGet(icon.icon, &icon.width, &icon.height, &error);
    qerr_DeleteErrorReportEx(&error);
    icon.pixelX = WorldToPixelX(view, b.left + view->iconGap);
    icon.pixelY = WorldToPixelY(view, item.y - icon.height / 2);
    icon.span = icon.width + view->iconGap;
    return icon;
}

// Icons go straight onto the off-screen context at their own pixel size,
// whatever the target: they never reach PostScript or annotation output.
void DrawIcon(NodeTreeView *view, const TreeItem &item, const Icon &icon, const QColour &face)
{
    QColour colour = face;
    if (view->getNodeFaceIconColor != nullptr) {
        const QColour *given = view->getNodeFaceIconColor(item.node);
        if (given != nullptr) colour = *given;
    }
    colour.alpha = 1.0;
    QErrReport *error = nullptr;
    if (view->getShowNodeIcon != nullptr && view->getShowNodeIcon(item.node) != 0) {
        if (view->offscreenContext != nullptr)
            qgui_CanvasDrawIcon(view->offscreenContext, icon.icon, icon.pixelX, icon.pixelY, &colour, &error);
    } else {
        qgui_CanvasContextSetForeground(view->offscreenContext, &colour, &error);
        qgui_CanvasFillRectangle(view->offscreenContext, 0, 0, icon.pixelX, icon.pixelY, icon.width, icon.height,
                                 &error);
    }
    qerr_DeleteErrorReportEx(&error);
}

bool Culled(const NodeTreeView *view, Box b)
{
    return b.bottom < view->originY || b.top > view->cornerY || b.left > view->cornerX || b.right < view->originX;
}

void DrawTitle(NodeTreeView *view, int index, Box b, const Icon &icon)
{
    const TreeItem &item = view->items[index];
    const char *title = view->getNodeTitle != nullptr ? view->getNodeTitle(item.node) : nullptr;
    if (title == nullptr || *title == '\0') return;  // a node without a title shows an empty face
    int titleHeight = MeasureNode(view, index).height;
    double x = b.left + item.width / 2 + icon.span / 2;
    double y = item.y + titleHeight / 2;
    QColour colour = TitleColour;
    NodeTreeDrawText(view, view->offscreenContext, title, x, y, view->fontName, view->fontSize, &colour, 1, 0.0);
}

// The five corners of b, closed, as the polygon primitives take them.
struct BoxPoints {
    double xs[5], ys[5];
    explicit BoxPoints(Box b)
        : xs{double(b.left), double(b.right), double(b.right), double(b.left), double(b.left)},
          ys{double(b.top), double(b.top), double(b.bottom), double(b.bottom), double(b.top)}
    {
    }
};

// The face of a detail view's box: bevel, fill and title. Returns the face area.
Box DrawFace(NodeTreeView *view, int index, Box b, const Icon &icon, BevelColours &colours)
{
    DrawBevel(view, b, 2, &colours.light, &colours.shadow);
    Box face = {b.left + 2, b.top + 2, b.right - 1, b.bottom - 1};
    BoxPoints points(face);
    QColour faceColour = colours.face;
    NodeTreeFillPolygon(view, view->offscreenContext, points.xs, points.ys, 5, &faceColour);
    DrawTitle(view, index, b, icon);
    return face;
}

// The leaf a search went to, on the screen only: framed in a detail view,
// and in an overview (where a leaf may be less than a pixel tall) crossed by
// a line over the whole drawing.
void DrawFoundMark(NodeTreeView *view, const TreeItem &item, Box b)
{
    if (CurrentDrawTarget(view) != DrawTargetScreen) return;
    QColour colour = FoundColour;
    if (view->isOverview)
        Line(view, 0, item.y, view->extentWidth, item.y, 1, &colour);
    else
        Frames(view, b, 2, &colour);
}

// The selection's mark: in a detail view three frames 3 pixels wide, one
// unit apart; in an overview, whose boxes may be less than a pixel tall,
// one yellow rectangle under the box's outline as far out as those frames
// reach and at least a pixel beyond the box each way, so that it shows at
// any scale. One fill instead of three strokes: an overview of 10000 leaves
// marks thousands of nodes, and a stroke costs the toolkit far more.
void DrawSelectionMark(NodeTreeView *view, Box b)
{
    QColour yellow = SelectionColour;
    if (!view->isOverview) return Frames(view, b, 3, &yellow);
    double reachX = 1.5 * view->scaleX > 4.5 ? 1.5 * view->scaleX : 4.5;
    double reachY = 1.5 * view->scaleY > 4.5 ? 1.5 * view->scaleY : 4.5;
    NodeTreeFillRectangle(view, view->offscreenContext, b.left - reachX, b.top - reachY,
                          b.right - b.left + 2 * reachX, b.bottom - b.top + 2 * reachY, &yellow);
}

// Each node is culled against the visible area before it asks the client
// anything: most nodes of a large tree are off the view.
void DrawNode(NodeTreeView *view, int index)
{
    const TreeItem &item = view->items[index];
    Box b = BoxOf(item);
    if (Culled(view, b)) return;
    bool selected = NodeSelected(view, item.node);
    Icon icon = IconOf(view, item, b);
    BevelColours colours =
        BevelColoursOf(view->getNodeFaceColor != nullptr ? view->getNodeFaceColor(item.node) : nullptr);
    QColour *frame = view->getNodeFrameColor != nullptr ? view->getNodeFrameColor(item.node) : nullptr;
    if (frame != nullptr && !view->isOverview) Frames(view, b, 1, frame);  // under the selection's frames, which cover it
    if (selected) DrawSelectionMark(view, b);
    QguiOpacityFill *stipple = view->getNodeFaceStipple != nullptr ? view->getNodeFaceStipple(item.node) : nullptr;
    Box area = b;
    if (view->isOverview) {
        QColour black = TitleColour;
        DrawOutline(view, view->offscreenContext, b, 1, &black);
    } else {
        area = DrawFace(view, index, b, icon, colours);
    }
    if (icon.icon != nullptr) DrawIcon(view, item, icon, colours.face);
    if (stipple != nullptr) {
        BoxPoints points(area);
        QColour faceColour = colours.face;
        NodeTreeFillPolygonOpacity(view, view->offscreenContext, points.xs, points.ys, 5, &faceColour, stipple);
    }
    QColour *inPath = view->getInPathMode != nullptr ? view->getInPathMode(item.node) : nullptr;
    if (inPath != nullptr) Frames(view, b, 1, inPath);
    if (index == view->foundItem) DrawFoundMark(view, item, b);
}

void DrawConnection(NodeTreeView *view, int index)
{
    if (index == 0 || view->items[index].parentItem == 0) return;
    const TreeItem &n = view->items[index];
    const TreeItem &p = view->items[n.parentItem];
    double ax = p.x, ay = p.y, bx = n.x + n.width, by = n.y;
    int nTop = n.y - n.height / 2, nBottom = nTop + n.height;
    if (SpanOutsideView(view, ax, ay, bx, by)) return;
    bool bothSelected = NodeSelected(view, n.node) && NodeSelected(view, p.node);
    QColour black = DefaultLineColour;
    QColour *lineColour = &black;
    if (view->getNodeLineColor != nullptr) {
        QColour *given = view->getNodeLineColor(n.node);
        if (given != nullptr) lineColour = given;  // no colour given: black
    }
    QColour *inPath = view->getInPathMode != nullptr ? view->getInPathMode(n.node) : nullptr;
    bool special = p.x >= n.x && p.x <= n.x + n.width;
    Segment segments[2];
    int count = ConnectionSegments(view->connectionDraw, ax, ay, bx, by, special, ay > by ? nBottom : nTop, segments);
    for (int s = 0; s < count; ++s) {
        const Segment &g = segments[s];
        if (bothSelected) {
            QColour yellow = SelectionColour;
            Line(view, g.x0, g.y0, g.x1, g.y1, 5, &yellow);
        }
        if (inPath != nullptr) Line(view, g.x0, g.y0, g.x1, g.y1, 5, inPath);
        Line(view, g.x0, g.y0, g.x1, g.y1, 1, lineColour);
    }
}

}  // namespace

BevelColours BevelColoursOf(const QColour *face)
{
    if (face == nullptr) return {DefaultFace, DefaultLight, DefaultShadow};
    BevelColours c;
    c.face = {0, face->red, face->green, face->blue, 1.0};
    c.shadow = {0, face->red * 0.5, face->green * 0.5, face->blue * 0.5, 1.0};
    double light[3] = {face->red * 1.5, face->green * 1.5, face->blue * 1.5};
    // The first component that overflows gives half its excess to the others.
    for (int i = 0; i < 3; ++i) {
        if (light[i] <= 1.0) continue;
        double d = (light[i] - 1.0) * 0.5;
        light[i] = 1.0;
        for (int j = 0; j < 3; ++j)
            if (j != i) light[j] = light[j] + d >= 1.0 ? 1.0 : light[j] + d;
        break;
    }
    c.light = {0, light[0], light[1], light[2], 1.0};
    return c;
}

void RenderTree(NodeTreeView *view, int index)
{
    for (; index != 0; index = view->items[index].nextSiblingItem) {
        DrawNode(view, index);
        RecordFocus(view, view->items[index]);
        DrawConnection(view, index);
        if (view->items[index].firstChildItem != 0) RenderTree(view, view->items[index].firstChildItem);
    }
}
