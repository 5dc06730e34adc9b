// The tool instance: creation, loading, selection, refresh of the views and
// destruction. The exports of exports.cpp are thin wrappers around these.
#ifndef SIGARBOR_TOOL_TOOL_H
#define SIGARBOR_TOOL_TOOL_H

#include "tool/dendrogram.h"
#include "tool/tool_state.h"

// The command table bound to the window script: {name, function} rows
// closed by {NULL, NULL} (commands.cpp).
extern const QguiCommand toolCommands[];

// Drawing width, pixels, until the window is shown and the width fits its detail view.
constexpr int32_t kDefaultDrawingWidth = 800;

// The body of qden_Init: a new tool instance with its window shown. Never
// NULL unless the host heap is exhausted; a missing script, frame or part
// leaves the matching handles NULL and the tool works without them.
ToolState *ToolInit(void);
// The body of qden_LoadSignatures: copies set (NULL: nothing happens).
void ToolLoadSignatures(ToolState *tool, const QSignatureSet *set, const char *fileName);
// The body of qden_SelectionSet: copies selection and recomputes.
void ToolSetSelection(ToolState *tool, const QSelection *selection);

// Hands both views their parameter lists (callbacks, spacing, coupling).
void SetUpViews(ToolState *tool);
// Hands the current root and the drawing-width callback to both views, then
// releases replaced (which no view refers to any more).
void RefreshViews(ToolState *tool, ClusterNode *replaced);
// Calls the destroy callback and frees the tool instance; NULL is ignored.
void DestroyTool(ToolState *tool);
// Stores the NodeTree part class in the part's class slot; NULL is ignored.
void InstallNodeTreeClass(QguiPart *part);

// Takes set over as the tool's signature set: the divergence item, the title
// "Dendrogram Tool (NAME)" (or "Dendrogram Tool" without a file name), the
// recomputation and the refresh. The previous set is deleted only after both
// views hold the new tree, so nothing can read a freed signature.
void AdoptSignatureSet(ToolState *tool, QSignatureSet *set, const char *fileName);
// Enables or disables "distdivergence" in the frame's menu.
void UpdateDivergenceItem(ToolState *tool);
// The drawing width that the detail view shows whole, shown in the width
// field (the recomputation is the caller's).
void FitDrawingWidth(ToolState *tool);
// Redraws both views of the tree they have, for new marks: the views ask
// for the marks as they render, so nothing is flattened again.
void RedrawViews(ToolState *tool);
// UpdateDendrogram from stage followed by RefreshViews with the replaced
// tree (or the same tree, re-marked or re-scaled).
void UpdateAndRefresh(ToolState *tool, DendrogramStage stage);
// UpdateAndRefresh from STAGE_MATRIX.
void RecomputeAndRefresh(ToolState *tool);

#endif
