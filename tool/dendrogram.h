// The recomputation that turns the tool's signatures into a scaled
// dendrogram of ClusterNode records.
#ifndef SIGARBOR_TOOL_DENDROGRAM_H
#define SIGARBOR_TOOL_DENDROGRAM_H

#include "tool/cluster.h"
#include "tool/tool_state.h"

// Leaves, matrix, merges, tree, label width and scale. Returns the tree it
// replaced, detached but not released (the views may still show it), or
// NULL. Without a signature set nothing changes and NULL is returned.
ClusterNode *RecomputeDendrogram(ToolState *tool);

// A zeroed node from the host heap with owner set; NULL when the heap is exhausted.
ClusterNode *NewClusterNode(ToolState *tool);
// Appends child as the last child of parent; a NULL parent does nothing.
void AppendChild(ClusterNode *parent, ClusterNode *child);
// Releases root and all its descendants, children first; NULL releases nothing.
void ReleaseDendrogram(ClusterNode *root);

// n leaves for the signatures of the set, marked from tool->selection. The
// caller owns the array (host heap) and, until BuildTree, its nodes.
ClusterNode **BuildLeafNodes(ToolState *tool, int n);
// Detaches the old tree (returned), builds the new one from the merges into
// tool->root and sets the merge-distance extremes.
ClusterNode *BuildTree(ToolState *tool, ClusterNode **leaves, const MergeRecord *merges, int n);
// Width in pixels of the widest leaf title, measured off-screen in "helvetica".
int32_t ComputeLabelWidth(ClusterNode *root);
// The distance at the left end of the axis: 0, or with the origin at the
// minimum the smallest merge (0 again when that leaves the axis no length).
double AxisOrigin(const ToolState *tool);
// Sets xScale and xOffset from the extremes and positions every node.
void ScaleDendrogram(ToolState *tool);
void AssignNodeX(ToolState *tool, ClusterNode *node, double scale, double offset);

#endif
