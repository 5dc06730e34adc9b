// Drag feedback: outlines and connections of the selected nodes, displaced
// by the drag offset, drawn straight onto the screen in the inverting mode,
// so that drawing them again at the same offset removes them.
#include "nodetree/drag_feedback.h"

#include "nodetree/draw.h"
#include "nodetree/render_shapes.h"

namespace {

// The toolkit's draw modes: ordinary painting, and inverting the pixels under
// the figure (drawn twice, a figure is gone).
constexpr int DrawModeNormal = 1, DrawModeInvert = 9;

void DrawDragConnection(NodeTreeView *view, int index)
{
    const TreeItem &n = view->items[index];
    if (n.parentItem == 0 || view->getNodeSelected == nullptr) return;
    const TreeItem &p = view->items[n.parentItem];
    if (!NodeSelected(view, n.node) || !NodeSelected(view, p.node)) return;
    // Both ends at the left edges of the boxes.
    double ax = p.x + dragOffsetX, ay = p.y + dragOffsetY, bx = n.x + dragOffsetX, by = n.y + dragOffsetY;
    if (SpanOutsideView(view, ax, ay, bx, by)) return;
    Segment segments[2];
    int count = ConnectionSegments(view->connectionDraw, ax, ay, bx, by, false, 0.0, segments);
    for (int s = 0; s < count; ++s) {
        double xs[2] = {segments[s].x0, segments[s].x1}, ys[2] = {segments[s].y0, segments[s].y1};
        QColour black = DefaultLineColour;
        NodeTreeDrawPolyline(view, view->screenContext, xs, ys, 2, 1, &black, nullptr, 0, 0, 0);
    }
}

void DrawDragOutline(NodeTreeView *view, int index)
{
    const TreeItem &item = view->items[index];
    if (view->getNodeSelected == nullptr || !NodeSelected(view, item.node)) return;
    int x = item.x + dragOffsetX, y = item.y + dragOffsetY;
    Box b = {x, y - item.height / 2, x + item.width, y + item.height / 2};
    if (b.bottom < view->originY || b.top > view->cornerY || x > view->cornerX ||
        x + view->horzSpacing < view->originX)
        return;
    QColour black = DefaultLineColour;
    DrawOutline(view, view->screenContext, b, 1, &black);
}

// The nodes are not drawn into the off-screen canvas again here: drawn over
// the connections already there, they would leave an off-screen image that
// no longer matches the screen it restores.
void RenderDragFeedback(NodeTreeView *view, int index)
{
    for (; index != 0; index = view->items[index].nextSiblingItem) {
        RecordFocus(view, view->items[index]);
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
    qgui_CanvasContextSetDrawMode(view->screenContext, DrawModeInvert, &error);
    RenderDragFeedback(view, 1);
    qgui_CanvasContextSetDrawMode(view->screenContext, DrawModeNormal, &error);
    qerr_DeleteErrorReportEx(&error);
}

}  // namespace

int32_t dragOffsetX = 0, dragOffsetY = 0;

bool DragFeedbackShown(const NodeTreeView *view)
{
    return view->buttonDown && !view->autoScrolling && view->rootNode != nullptr;
}

void ToggleDragFeedback(NodeTreeView *view)
{
    if (view->rootNode == nullptr) return;
    DragFeedbackOf(view);
    NodeTreeView *overview = ViewOfPart(view->overviewPart);
    if (overview != nullptr) DragFeedbackOf(overview);
}
