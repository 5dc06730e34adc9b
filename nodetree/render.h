// The render pass of a laid-out tree and the drag feedback.
#ifndef SIGARBOR_NODETREE_RENDER_H
#define SIGARBOR_NODETREE_RENDER_H

#include "nodetree/view.h"

// Process-wide offset of the drag feedback (one drag at a time); 0, 0 when
// no node is dragged.
extern int32_t dragOffsetX, dragOffsetY;

// Draws item, its later siblings and all their descendants into the
// off-screen context; records the focus node (getnodeposition).
void RenderTree(NodeTreeView *view, int item);
// Draws (or, drawn again at the same offset, removes) the drag feedback on
// the screen of the view and of its overview, in the inverting draw mode.
void ToggleDragFeedback(NodeTreeView *view);

struct BevelColours {
    QColour face, light, shadow;
};
// Face, light edge and shadow edge of a node face colour (null: the defaults).
BevelColours BevelColoursOf(const QColour *face);

#endif
