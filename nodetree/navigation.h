// Finding one's way in a large tree: scrolling the detail view by wheel and
// keys, the drawing width around a point, fitting the drawing into the view,
// and going to a leaf by its title. Wheel and keys of an overview act on its
// detail view. The entries taking a part are for clients; NodeTreeView stays
// opaque to those.
#ifndef SIGARBOR_NODETREE_NAVIGATION_H
#define SIGARBOR_NODETREE_NAVIGATION_H

#include "orvui.h"

struct NodeTreeView;

// Wheel (111) and key (112) events of a view's canvas.
void OnWheel(NodeTreeView *view, const QguiEvent *event);
void OnKey(NodeTreeView *view, int key, int modifiers);
// Forgets the leaf a search went to (on a press), redrawing the views that marked it.
void ClearFoundLeaf(NodeTreeView *view);

// Asks the client (putdrawingwidth) for the drawing width that fits the
// detail view of part, and scrolls to its left edge.
void NodeTreeFitWidth(QguiPart *part);
// Goes to the next leaf whose title contains text (ignoring case): the
// detail view of part is scrolled to centre it, its overview's rectangle
// follows, and both views mark it until the next press. next 0 starts from
// the first leaf, 1 after the leaf of the last search (wrapping round).
// Returns 1 when a leaf was found, 0 when none (or no text) matches.
int NodeTreeFindLeaf(QguiPart *part, const char *text, int next);
// The titles of the leaves of part in drawing order, borrowed until the tree
// is flattened again: writes up to capacity of them and returns how many
// leaves there are.
int NodeTreeLeafTitles(QguiPart *part, const char **titles, int capacity);

#endif
