// The refresh entries of a view: what brings the off-screen drawing and the
// screen up to date after the tree, the parameters, the size or the scroll
// position changed. The first three take a part so that clients can call
// them; NodeTreeView stays opaque to those.
#ifndef SIGARBOR_NODETREE_REFRESH_H
#define SIGARBOR_NODETREE_REFRESH_H

#include "orvui.h"

struct NodeTreeView;

// Hands the view of part a new first top-level node and drops what it held
// of the old tree, drawing nothing yet; it allocates nothing and cannot fail.
// The view shows an empty tree until it is rebuilt.
void SetRoot(QguiPart *part, void *root);
// Hands the view of part a new first top-level node, flattens the tree again
// and redraws (once the view has been exposed). A part without a view is left alone.
void SetRootAndRebuild(QguiPart *part, void *root);
// Flattens and redraws with the root the view already has.
void RebuildAndRedraw(QguiPart *part);
// Renders again without flattening, and without laying out unless the tree or
// the extent changed since the last layout: for a client whose nodes changed
// only in what is asked while rendering (the selection marks, the colours).
void RedrawPart(QguiPart *part);
// New origin and scroll values, redrawn and copied to the screen.
void ScrollViewTo(QguiPart *part, int x, int y);

// Pixels of its drawing that the view of part shows across (its canvas less
// the scroll bar); 0 for a part without a view.
int VisibleWidth(QguiPart *part);

// Extent, scale, corner and (detail view) scroll bars.
void UpdateGeometry(NodeTreeView *view);
// Layout and render pass into the off-screen context (or the export target),
// then an overview's focus centring. Copies nothing to the screen.
void LayoutAndRender(NodeTreeView *view);
// The one redraw sequence: clears the off-screen canvas, lays out and
// renders, copies the whole view to the screen and shows the visible area.
void RedrawView(NodeTreeView *view);
// Copies the whole off-screen drawing to the screen and shows the visible
// area on it: an overview outlines its rectangle again, a detail view moves
// the rectangle of its overview.
void ShowOffscreen(NodeTreeView *view);
// Takes the canvas's pixel size, makes the off-screen canvas at that size and
// redraws under the busy cursor.
void ResizeView(NodeTreeView *view);

#endif
