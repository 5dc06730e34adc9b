// The view's cursor operations on the toolkit's cursor stack of the canvas
// (no-ops before the first exposure).
#ifndef SIGARBOR_NODETREE_CURSOR_H
#define SIGARBOR_NODETREE_CURSOR_H

#include "nodetree/view.h"

void PushBusyCursor(NodeTreeView *view);
void PopCursor(NodeTreeView *view);
// The client's cursoricon, when it names a cursor pair.
void PushCustomCursor(NodeTreeView *view);

#endif
