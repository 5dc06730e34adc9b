// Figures shared by the render pass and the drag feedback: node boxes,
// outlines, connection shapes and the marks the client reports.
#ifndef SIGARBOR_NODETREE_RENDER_SHAPES_H
#define SIGARBOR_NODETREE_RENDER_SHAPES_H

#include "nodetree/view.h"

inline constexpr QColour SelectionColour = {0, 1.0, 1.0, 0.0, 1.0};
inline constexpr QColour TitleColour = {0, 0.0, 0.0, 0.0, 1.0};
inline constexpr QColour DefaultLineColour = {0, 0.0, 0.0, 0.0, 1.0};
inline constexpr QColour FoundColour = {0, 1.0, 0.0, 1.0, 1.0};  // the leaf a search went to

struct Box {
    int left, top, right, bottom;
};

// left = x, right = x + width, top and bottom half the height (truncated) from the centre.
Box BoxOf(const TreeItem &item);
// getnodeselected's answer; not selected without the callback.
bool NodeSelected(const NodeTreeView *view, void *node);
// The closed five-point outline of b.
void DrawOutline(NodeTreeView *view, QguiContext *context, Box b, int width, QColour *colour);
// getnodeposition's focus: the last node in drawing order that answers non-zero.
void RecordFocus(NodeTreeView *view, const TreeItem &item);

struct Segment {
    double x0, y0, x1, y1;
};
// The segments of a connection of the given shape from A (the parent's left
// edge) to B. special: the shape-2 case of a child box spanning A.x, whose
// only segment stops at the child's nearer edge nearEdgeY. Returns 0, 1 or 2.
int ConnectionSegments(int shape, double ax, double ay, double bx, double by, bool special, double nearEdgeY,
                       Segment out[2]);
// True when the rectangle spanned by A and B misses the visible area.
bool SpanOutsideView(const NodeTreeView *view, double ax, double ay, double bx, double by);

#endif
