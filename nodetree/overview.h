// The overview's rectangle: its detail view's visible area outlined on the
// overview's screen and removed by copying back from its off-screen canvas.
#ifndef SIGARBOR_NODETREE_OVERVIEW_H
#define SIGARBOR_NODETREE_OVERVIEW_H

#include "nodetree/view.h"

// Moves the rectangle of overviewPart to the world rectangle given; nothing
// for an absent overview or one not exposed yet.
void ShowVisibleRect(QguiPart *overviewPart, int x, int y, int width, int height);
void EraseVisibleRect(NodeTreeView *view);
void DrawVisibleRect(NodeTreeView *view);
// Moves the rectangle to (x, y), kept inside the overview's visible area.
void ClampVisibleRect(NodeTreeView *view, int x, int y);

#endif
