// The cut of the dendrogram: which cluster every node lies in at a height or
// a number of clusters, the colour each cluster is drawn in, and where the
// cut line goes.
#ifndef SIGARBOR_TOOL_CUT_H
#define SIGARBOR_TOOL_CUT_H

#include <string>
#include <vector>

#include "tool/tool_state.h"

// Applies tool->cutKind to the current tree: sets every node's cluster,
// clusterCount and cutX. Without a cut (or a tree) every node is in cluster 0.
void ApplyCut(ToolState *tool);
// ApplyCut, the views redrawn in the cut's colours and the read-out naming
// the cut. The selection is left as it is: a cut only colours.
void ShowCut(ToolState *tool);
// The message line as a new picture leaves it: the cut's height and
// clusters, or empty (a distance read off the previous picture would be
// wrong for this one).
void ShowCutReading(ToolState *tool);
// Cluster number of every signature, in set order, at the current cut;
// empty without a cut or a tree.
std::vector<int> CutMemberships(const ToolState *tool);
// The names of the signatures, in set order ("" for a nameless one).
std::vector<std::string> SignatureNames(const ToolState *tool);
// Distance on the axis of a pixel position (the pointer read-out's value).
double DistanceAtX(const ToolState *tool, double x);
// Distance on the axis at the cut line (a cut by height: its height).
double CutDistance(const ToolState *tool);
// Colour of a cluster (1, 2, ...): a qualitative palette, cycling; NULL for 0.
// The colours are constants: never freed, never written.
QColour *ClusterColour(int32_t cluster);

#endif
