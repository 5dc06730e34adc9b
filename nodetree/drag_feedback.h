// The drag feedback of a node drag, drawn in the inverting mode.
#ifndef SIGARBOR_NODETREE_DRAG_FEEDBACK_H
#define SIGARBOR_NODETREE_DRAG_FEEDBACK_H

#include "nodetree/view.h"

// Process-wide offset of the drag feedback (one drag at a time); 0, 0 when
// no node is dragged.
extern int32_t dragOffsetX, dragOffsetY;

// Draws (or, drawn again at the same offset, removes) the drag feedback on
// the screen of the view and of its overview.
void ToggleDragFeedback(NodeTreeView *view);

#endif
