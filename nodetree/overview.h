// The overview's rectangle: its detail view's visible area outlined on the
// overview's screen and removed by copying back from its off-screen canvas.
#ifndef SIGARBOR_NODETREE_OVERVIEW_H
#define SIGARBOR_NODETREE_OVERVIEW_H

#include "nodetree/view.h"

// The rectangle is never drawn (nor grabbed) smaller than this in either
// direction, and one pixel of dragging it never moves the detail view by
// more than the detail view's size over this.
inline constexpr int MinimumRectPixels = 12;

// Moves the rectangle of overviewPart to the world rectangle given; nothing
// for an absent overview or one not exposed yet.
void ShowVisibleRect(QguiPart *overviewPart, int x, int y, int width, int height);
void EraseVisibleRect(NodeTreeView *view);
void DrawVisibleRect(NodeTreeView *view);
// True when the pixel (px, py) is on or inside the rectangle as drawn.
bool InsideVisibleRect(const NodeTreeView *view, int px, int py);
// Places the rectangle at the world point (x, y), kept inside the drawing.
void ClampVisibleRect(NodeTreeView *view, int x, int y);
// Places the rectangle as ClampVisibleRect does, scrolls the detail view to
// it and draws it again.
void MoveVisibleRect(NodeTreeView *view, int x, int y);
// MoveVisibleRect with the rectangle's centre at the world point (wx, wy).
void CentreVisibleRect(NodeTreeView *view, int wx, int wy);
// A rectangle drag from the pixel (px, py); DragVisibleRect follows the
// pointer to (px, py), one pixel moving the detail view by at most its size
// over MinimumRectPixels.
void StartRectDrag(NodeTreeView *view, int px, int py);
void DragVisibleRect(NodeTreeView *view, int px, int py);

#endif
