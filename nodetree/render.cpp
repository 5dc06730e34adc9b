// The render pass: bevelled, titled node boxes (outlines in an overview),
// selection and in-path frames, icons, stipples and connections.
#include "nodetree/render.h"

#include "nodetree/draw.h"
#include "nodetree/layout.h"

namespace {

const QColour SelectionColour = {0, 1.0, 1.0, 0.0, 1.0};
const QColour TitleColour = {0, 0.0, 0.0, 0.0, 1.0};
const QColour DefaultLineColour = {0, 0.0, 0.0, 0.0, 1.0};
const QColour DefaultFace = {0, 0.74, 0.74, 0.74, 1.0};
const QColour DefaultLight = {0, 1.0, 1.0, 1.0, 1.0};
const QColour DefaultShadow = {0, 0.49, 0.49, 0.49, 1.0};

struct Box {
    int left, top, right, bottom;
};

Box BoxOf(const TreeItem &item)
{
    int half = item.height / 2;
    return {item.x, item.y - half, item.x + item.width, item.y + half};
}

bool Selected(const NodeTreeView *view, void *node)
{
    return view->getNodeSelected != nullptr && view->getNodeSelected(view->part, node, view->callbackData) != 0;
}

void Line(NodeTreeView *view, double x0, double y0, double x1, double y1, int width, QColour *colour)
{
    double xs[2] = {x0, x1}, ys[2] = {y0, y1};
    NodeTreeDrawPolyline(view, view->offscreenContext, xs, ys, 2, width, colour, nullptr, 0, 0, 0);
}

void Outline(NodeTreeView *view, QguiContext *context, Box b, int width, QColour *colour)
{
    double xs[5] = {double(b.left), double(b.right), double(b.right), double(b.left), double(b.left)};
    double ys[5] = {double(b.top), double(b.top), double(b.bottom), double(b.bottom), double(b.top)};
    NodeTreeDrawPolyline(view, context, xs, ys, 5, width, colour, nullptr, 0, 0, 0);
}

// Three frames just outside the box, k = 1, 2, 3 units out.
void Frames(NodeTreeView *view, Box b, int width, QColour *colour)
{
    for (int k = 1; k <= 3; ++k)
        Outline(view, view->offscreenContext, {b.left - k, b.top - k, b.right + k, b.bottom + k}, width, colour);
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
    if (title == nullptr) return;  // a node without a title shows an empty face
    int titleHeight = MeasureNode(view, index).height;
    double x = b.left + item.width / 2 + icon.span / 2;
    double y = item.y + titleHeight / 2;
    QColour colour = TitleColour;
    NodeTreeDrawText(view, view->offscreenContext, title, x, y, view->fontName, view->fontSize, &colour, 1, 0.0);
}

void DrawNode(NodeTreeView *view, int index)
{
    const TreeItem &item = view->items[index];
    Box b = BoxOf(item);
    bool selected = Selected(view, item.node);
    Icon icon = IconOf(view, item, b);
    if (Culled(view, b)) return;
    BevelColours colours =
        BevelColoursOf(view->getNodeFaceColor != nullptr ? view->getNodeFaceColor(item.node) : nullptr);
    if (selected) {
        QColour yellow = SelectionColour;
        Frames(view, b, 3, &yellow);
    }
    QguiOpacityFill *stipple = view->getNodeFaceStipple != nullptr ? view->getNodeFaceStipple(item.node) : nullptr;
    Box face = b;
    if (view->isOverview) {
        QColour black = TitleColour;
        Outline(view, view->offscreenContext, b, 1, &black);
    } else {
        DrawBevel(view, b, 2, &colours.light, &colours.shadow);
        face = {b.left + 2, b.top + 2, b.right - 1, b.bottom - 1};
        double xs[5] = {double(face.left), double(face.right), double(face.right), double(face.left),
                        double(face.left)};
        double ys[5] = {double(face.top), double(face.top), double(face.bottom), double(face.bottom),
                        double(face.top)};
        QColour faceColour = colours.face;
        NodeTreeFillPolygon(view, view->offscreenContext, xs, ys, 5, &faceColour);
        DrawTitle(view, index, b, icon);
    }
    if (icon.icon != nullptr) DrawIcon(view, item, icon, colours.face);
    if (stipple != nullptr) {
        double xs[5] = {double(face.left), double(face.right), double(face.right), double(face.left),
                        double(face.left)};
        double ys[5] = {double(face.top), double(face.top), double(face.bottom), double(face.bottom),
                        double(face.top)};
        QColour faceColour = colours.face;
        NodeTreeFillPolygonOpacity(view, view->offscreenContext, xs, ys, 5, &faceColour, stipple);
    }
    if (view->getInPathMode != nullptr) {
        QColour *inPath = view->getInPathMode(item.node);
        if (inPath != nullptr) Frames(view, b, 1, inPath);
    }
}

struct Segment {
    double x0, y0, x1, y1;
};

// The segments of a connection from A (parent's left edge) to B; special is
// the shape-2 case of a child box spanning A.x, whose segment stops at the
// nearer edge nearEdgeY. Returns the number of segments (0, 1 or 2).
int ConnectionShape(int shape, double ax, double ay, double bx, double by, bool special, double nearEdgeY,
                    Segment out[2])
{
    switch (shape) {
    case 0: out[0] = {ax, ay, bx, by}; return 1;
    case 1:
        out[0] = {ax, ay, bx, ay};
        out[1] = {bx, ay, bx, by};
        return 2;
    case 2:
        if (special) {
            out[0] = {ax, ay, ax, nearEdgeY};
            return 1;
        }
        out[0] = {ax, ay, ax, by};
        out[1] = {ax, by, bx, by};
        return 2;
    default: return 0;
    }
}

bool SpanCulled(const NodeTreeView *view, double ax, double ay, double bx, double by)
{
    double maxX = ax > bx ? ax : bx, minX = ax < bx ? ax : bx;
    double maxY = ay > by ? ay : by, minY = ay < by ? ay : by;
    return maxX < view->originX || maxY < view->originY || minX > view->cornerX || minY > view->cornerY;
}

void DrawConnection(NodeTreeView *view, int index)
{
    if (index == 0 || view->items[index].parentItem == 0) return;
    const TreeItem &n = view->items[index];
    const TreeItem &p = view->items[n.parentItem];
    double ax = p.x, ay = p.y, bx = n.x + n.width, by = n.y;
    int nTop = n.y - n.height / 2, nBottom = nTop + n.height;
    if (SpanCulled(view, ax, ay, bx, by)) return;
    bool bothSelected = Selected(view, n.node) && Selected(view, p.node);
    QColour black = DefaultLineColour;
    QColour *lineColour = &black;
    if (view->getNodeLineColor != nullptr) {
        QColour *given = view->getNodeLineColor(n.node);
        if (given != nullptr) lineColour = given;  // no colour given: black
    }
    QColour *inPath = view->getInPathMode != nullptr ? view->getInPathMode(n.node) : nullptr;
    bool special = p.x >= n.x && p.x <= n.x + n.width;
    Segment segments[2];
    int count = ConnectionShape(view->connectionDraw, ax, ay, bx, by, special, ay > by ? nBottom : nTop, segments);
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

void DrawFocus(NodeTreeView *view, const TreeItem &item)
{
    if (view->getNodePosition != nullptr && view->getNodePosition(item.node) != 0) {
        view->focusX = item.x;
        view->focusY = item.y;
    }
}

// ---- Drag feedback ------------------------------------------------------------

void DrawDragConnection(NodeTreeView *view, int index)
{
    const TreeItem &n = view->items[index];
    if (n.parentItem == 0 || view->getNodeSelected == nullptr) return;
    const TreeItem &p = view->items[n.parentItem];
    if (!Selected(view, n.node) || !Selected(view, p.node)) return;
    double ax = p.x + dragOffsetX, ay = p.y + dragOffsetY, bx = n.x + dragOffsetX, by = n.y + dragOffsetY;
    if (SpanCulled(view, ax, ay, bx, by)) return;
    Segment segments[2];
    int count = ConnectionShape(view->connectionDraw, ax, ay, bx, by, false, 0.0, segments);
    for (int s = 0; s < count; ++s) {
        double xs[2] = {segments[s].x0, segments[s].x1}, ys[2] = {segments[s].y0, segments[s].y1};
        QColour black = DefaultLineColour;
        NodeTreeDrawPolyline(view, view->screenContext, xs, ys, 2, 1, &black, nullptr, 0, 0, 0);
    }
}

void DrawDragOutline(NodeTreeView *view, int index)
{
    const TreeItem &item = view->items[index];
    if (view->getNodeSelected == nullptr || !Selected(view, item.node)) return;
    int x = item.x + dragOffsetX, y = item.y + dragOffsetY;
    Box b = {x, y - item.height / 2, x + item.width, y + item.height / 2};
    if (b.bottom < view->originY || b.top > view->cornerY || x > view->cornerX ||
        x + view->horzSpacing < view->originX)
        return;
    QColour black = DefaultLineColour;
    Outline(view, view->screenContext, b, 1, &black);
}

// The nodes are not drawn into the off-screen canvas again here: drawn over
// the connections already there, they would leave an off-screen image that
// no longer matches the screen it restores.
void RenderDragFeedback(NodeTreeView *view, int index)
{
    for (; index != 0; index = view->items[index].nextSiblingItem) {
        DrawFocus(view, view->items[index]);
        DrawDragConnection(view, index);
        DrawDragOutline(view, index);
        if (view->items[index].firstChildItem != 0) RenderDragFeedback(view, view->items[index].firstChildItem);
    }
}

void DragFeedbackOf(NodeTreeView *view)
{
    // Before its first exposure a view has no screen to draw on.
    if (view->items == nullptr || view->awaitingFirstExposure) return;
    QErrReport *error = nullptr;
    qgui_CanvasContextSetDrawMode(view->screenContext, 9, &error);
    RenderDragFeedback(view, 1);
    qgui_CanvasContextSetDrawMode(view->screenContext, 1, &error);
    qerr_DeleteErrorReportEx(&error);
}

}  // namespace

int32_t dragOffsetX = 0, dragOffsetY = 0;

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
        DrawFocus(view, view->items[index]);
        DrawConnection(view, index);
        if (view->items[index].firstChildItem != 0) RenderTree(view, view->items[index].firstChildItem);
    }
}

void ToggleDragFeedback(NodeTreeView *view)
{
    if (view->rootNode == nullptr) return;
    DragFeedbackOf(view);
    NodeTreeView *overview = ViewOfPart(view->overviewPart);
    if (overview != nullptr) DragFeedbackOf(overview);
}
