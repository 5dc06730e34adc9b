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
// True while the node drag of view shows its feedback (a button is down and
// the view is not scrolling by itself): anything else drawn onto the screen
// then must take the feedback off first and put it back after, or the
// inverting draw leaves fragments behind.
bool DragFeedbackShown(const NodeTreeView *view);

#endif
