// The recomputation that turns the tool's signatures into a scaled
// dendrogram of ClusterNode records.
#ifndef SIGARBOR_TOOL_DENDROGRAM_H
#define SIGARBOR_TOOL_DENDROGRAM_H

#include "tool/cluster.h"
#include "tool/tool_state.h"

// Where a change makes the dendrogram start again; each stage includes the
// stages after it.
enum DendrogramStage : int32_t {
    STAGE_MATRIX = 0,      // the signatures changed: measure again
    STAGE_CLUSTERING = 1,  // the measure or the linkage changed
    STAGE_SCALE = 2,       // the drawing width or the origin changed
    STAGE_MARKS = 3,       // the selection changed
};

// Brings the dendrogram up to date from stage on: the matrix (unless the
// one kept is of the current measure), merges, tree and label width; the
// scale and cut; the selection marks. Returns the tree it replaced, detached
// but not released (the views may still show it), or NULL when the tree was
// kept. Without a signature set nothing changes and NULL is returned. When
// the matrix does not fit the memory budget or the heap, the report is
// printed, the window's message line says so, and the tree is dropped
// (returned as replaced): no tree is better than one of other signatures.
ClusterNode *UpdateDendrogram(ToolState *tool, DendrogramStage stage);
// UpdateDendrogram from STAGE_MATRIX.
ClusterNode *RecomputeDendrogram(ToolState *tool);
// Frees the kept matrix.
void ReleaseDistanceMatrix(ToolState *tool);
// Marks every leaf from tool->selection and every inner node whose children
// are all marked, as a new tree would be marked.
void MarkFromSelection(ToolState *tool, ClusterNode *root);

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
