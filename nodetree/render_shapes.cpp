// Figures shared by the render pass and the drag feedback.
#include "nodetree/render_shapes.h"

#include "nodetree/draw.h"

// Works out node boxes and connection lines from positions already stored in the items, and
// applies the client's answers on selection and focus. World y grows downwards, so a box's top is
// its smaller y. DrawOutline strokes a polyline and RecordFocus writes the view's focus point; the
// other functions write nothing to the view themselves.
Box BoxOf(const TreeItem &item)
{
    // Height 15 halves to 7, so a box centred on y 100 runs from 93 to 107.
    int half = item.height / 2;
    return {item.x, item.y - half, item.x + item.width, item.y + half};
}

bool NodeSelected(const NodeTreeView *view, void *node)
{
    return view->getNodeSelected != nullptr && view->getNodeSelected(view->part, node, view->callbackData) != 0;
}

void DrawOutline(NodeTreeView *view, QguiContext *context, Box b, int width, QColour *colour)
{
    double xs[5] = {double(b.left), double(b.right), double(b.right), double(b.left), double(b.left)};
    double ys[5] = {double(b.top), double(b.top), double(b.bottom), double(b.bottom), double(b.top)};
    NodeTreeDrawPolyline(view, context, xs, ys, 5, width, colour, nullptr, 0, 0, 0);
}

void RecordFocus(NodeTreeView *view, const TreeItem &item)
{
    if (view->getNodePosition != nullptr && view->getNodePosition(item.node) != 0) {
        view->focusX = item.x;
        view->focusY = item.y;
    }
}

int ConnectionSegments(int shape, double ax, double ay, double bx, double by, bool special, double nearEdgeY,
                       Segment out[2])
{
    switch (shape) {
    case 0: out[0] = {ax, ay, bx, by}; return 1;
    case 1:  // along the parent's centre line, then vertically to the item
        out[0] = {ax, ay, bx, ay};
        out[1] = {bx, ay, bx, by};
        return 2;
    case 2:  // vertically at the parent's edge, then along the item's centre line
        // With ax inside the child's width, a line to by would run into its box: a child centred
        // on 100 and 20 tall, reached from above, gets a line ending at 90.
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

bool SpanOutsideView(const NodeTreeView *view, double ax, double ay, double bx, double by)
{
    double maxX = ax > bx ? ax : bx, minX = ax < bx ? ax : bx;
    double maxY = ay > by ? ay : by, minY = ay < by ? ay : by;
    return maxX < view->originX || maxY < view->originY || minX > view->cornerX || minY > view->cornerY;
}
