// The view's off-screen canvas: it holds the last full drawing, measures the
// titles and restores the screen under anything drawn straight onto it.
#ifndef SIGARBOR_NODETREE_OFFSCREEN_H
#define SIGARBOR_NODETREE_OFFSCREEN_H

#include "nodetree/view.h"

// Makes the off-screen canvas and context at width x height (replacing any
// old ones) and clears it. Without an on-screen canvas yet (a root given at
// creation) the canvas is made from the toolkit root.
void CreateOffscreen(NodeTreeView *view, int width, int height);
// CreateOffscreen at the view's size when the view has no off-screen context
// yet: what measuring a title needs before the first exposure.
void EnsureOffscreen(NodeTreeView *view);
// Deletes the off-screen canvas and context; a view without them is left alone.
void DeleteOffscreen(NodeTreeView *view);
// Fills the visible area of context with the background colour.
void ClearOffscreen(NodeTreeView *view, QguiContext *context);
// Copies a pixel rectangle from the off-screen canvas to the same place on
// the screen; nothing before the first exposure.
void CopyToScreen(NodeTreeView *view, int x, int y, int width, int height);

#endif
