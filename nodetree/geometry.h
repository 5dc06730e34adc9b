// View geometry beyond view.h: the off-screen canvas, copies to the screen,
// the refresh entries, scrolling and the overview rectangle.
#ifndef SIGARBOR_NODETREE_GEOMETRY_H
#define SIGARBOR_NODETREE_GEOMETRY_H

#include "nodetree/view.h"

// Recomputes the corner from origin, scale and pixel size.
void UpdateCorner(NodeTreeView *view);
// Makes the off-screen canvas and context at width x height (replacing any
// old ones) and clears it. Without an on-screen canvas yet (a root given at
// creation) the canvas is made from the toolkit root.
void CreateOffscreen(NodeTreeView *view, int width, int height);
// UpdateGeometry, then CreateOffscreen.
void ResizeOffscreen(NodeTreeView *view, int width, int height);
// Fills the visible area of context with the background colour.
void ClearOffscreen(NodeTreeView *view, QguiContext *context);
// Copies a pixel rectangle from the off-screen canvas to the same place on
// the screen; nothing before the first exposure.
void CopyToScreen(NodeTreeView *view, int x, int y, int width, int height);
// New origin and scroll values, redrawn and copied to the screen.
void ScrollViewTo(QguiPart *part, int x, int y);
// Scrolls while a dragged node is outside the canvas; dispatches pending
// events between steps (the event handler is re-entered).
void AutoScroll(QguiPart *part, int x, int y);

// The overview's outline of its detail view's visible area.
void ShowVisibleRect(QguiPart *overviewPart, int x, int y, int width, int height);
void EraseVisibleRect(NodeTreeView *view);
void DrawVisibleRect(NodeTreeView *view);
void ClampVisibleRect(NodeTreeView *view, int x, int y);

#endif
