// Automatic scrolling while a dragged node is outside the canvas.
#ifndef SIGARBOR_NODETREE_AUTOSCROLL_H
#define SIGARBOR_NODETREE_AUTOSCROLL_H

#include "orvui.h"

// Scrolls toward the world point (x, y) until it is inside the view or at
// the drawing's edge; dispatches pending events between steps (the event
// handler is re-entered, and may end the drag or close the frame).
void AutoScroll(QguiPart *part, int x, int y);

#endif
