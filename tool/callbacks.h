// The callbacks through which the NodeTree views see the dendrogram, and the
// selection marks. Every node callback takes a ClusterNode (NULL allowed
// unless noted) as an opaque node handle; the event callbacks get the tool
// instance as their client value ("callbackdata").
#ifndef SIGARBOR_TOOL_CALLBACKS_H
#define SIGARBOR_TOOL_CALLBACKS_H

#include "tool/tool_state.h"

void *GetNodeNext(void *node);                // "getnodenext"
void *GetNodeChild(void *node);               // "getnodechild"
const char *GetNodeTitle(void *node);         // "getnodetitle": never NULL
int32_t GetNodeHeight(void *node);            // "getnodeheight": 24 leaf, 12 otherwise
int32_t GetNodeWidth(void *node);             // "getnodewidth"
int32_t GetNodeXPosition(void *node);         // "getnodexposition"
// "getnodefacecolor": owned by the tool; with class colours on, a leaf whose
// signature has a colour gets that colour.
QColour *GetNodeFaceColor(void *node);
// "getnodelinecolor": the connection to the parent, in the colour of the
// parent's cluster below the cut; NULL (black) above it or without a cut.
QColour *GetNodeLineColor(void *node);
// "getnodeframecolor": a leaf below the cut is framed in its cluster's colour.
QColour *GetNodeFrameColor(void *node);
int32_t GetNodePosition(void *node);          // "getnodeposition": one-shot reveal flag
double GetNodeXNormalScale(void *node);       // "getnodexnormalscale": node is never NULL
int32_t GetNodeSelected(QguiPart *part, void *node, void *data);  // "getnodeselected"
int32_t GetDrawingWidth(void *node);          // "getdrawingwidth": asked of the root
// "putdrawingwidth": a view asks for a new drawing width (Ctrl+wheel, fit);
// kept within the window field's range, shown in the field, and redrawn.
void PutDrawingWidth(QguiPart *part, int32_t width, void *data);
// "getnodemenu": stores "popupmenu" in *menuName and returns the tool's script.
void *GetNodeMenu(void *node, void *data, const char **menuName);
// "motioncallback": shows the distance under world x in the frame's message line.
void MotionCallback(QguiPart *part, int32_t x, int32_t y, void *data);
// "buttondowncallback": selects the clicked cluster (none: clears) and reports it.
void ButtonDownCallback(QguiPart *part, void *node, void *data);

// Clears the marks (and selection bits) of node, its descendants and its
// later siblings with theirs.
void ClearMarks(ToolState *tool, ClusterNode *node);
// Marks node and its descendants, and with siblings also its later siblings.
void MarkSubtree(ToolState *tool, ClusterNode *node, bool withSiblings);
// Position of the leaf's signature record in tool->signatureSet, or -1.
int LeafIndex(const ToolState *tool, const ClusterNode *leaf);

#endif
