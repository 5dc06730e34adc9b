// Flattening of the client's tree into TreeItem records, sizing and layout
// in world coordinates, and hit testing.
#ifndef SIGARBOR_NODETREE_LAYOUT_H
#define SIGARBOR_NODETREE_LAYOUT_H

#include "nodetree/measure.h"

// Frees view->items: no items, as for an empty tree.
void ReleaseItems(NodeTreeView *view);
// Rebuilds view->items from rootNode in pre-order and sizes every subtree.
// No root (or an allocation failure) leaves no items.
void FlattenTree(NodeTreeView *view);
// Box of one node before the text padding: measured title (or getnodewidth)
// plus any face icon and its gap; height of the measured title.
NodeSize MeasureNode(NodeTreeView *view, int index);
// extentWidth and extentHeight from the top-level subtrees.
void ComputeExtent(NodeTreeView *view);
// Boxes and band centres of the sibling list from index, with its subtrees.
void AssignPositions(NodeTreeView *view, int index, int x, int y);
// Re-centres the subtree of index; *runningY is the next leaf band's top.
void AssignCentres(NodeTreeView *view, int index, int *runningY);
// First item in pre-order whose box meets the visible area and contains the
// world point (bounds inclusive); 0 for none.
int HitTest(const NodeTreeView *view, int x, int y);
// Client node of an item index, null for 0 or an index the current array
// does not hold (the array may have been rebuilt by a callback).
void *NodeOfItem(const NodeTreeView *view, int index);
// Number of items (nodes) in the array.
int ItemCount(const NodeTreeView *view);

#endif
