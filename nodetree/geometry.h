// World and pixel coordinates of a view: the mapping both ways, the origin
// and the corner that follows from it. All results truncated toward zero.
#ifndef SIGARBOR_NODETREE_GEOMETRY_H
#define SIGARBOR_NODETREE_GEOMETRY_H

#include "nodetree/view.h"

// Inline: the render pass maps every point of every figure.
inline int WorldToPixelX(const NodeTreeView *view, int x) { return static_cast<int>((x - view->originX) / view->scaleX); }
inline int WorldToPixelY(const NodeTreeView *view, int y) { return static_cast<int>((y - view->originY) / view->scaleY); }
int PixelToWorldX(const NodeTreeView *view, int px);
int PixelToWorldY(const NodeTreeView *view, int py);

// Origin and the corner that follows from it and the scale.
void SetOrigin(NodeTreeView *view, int x, int y);
// Recomputes the corner from origin, scale and pixel size.
void UpdateCorner(NodeTreeView *view);

#endif
