// The canvas event handler of a NodeTree part.
#ifndef SIGARBOR_NODETREE_EVENTS_H
#define SIGARBOR_NODETREE_EVENTS_H

#include "nodetree/view.h"

// data is the part's NodeTreeView; the canvas argument is not used.
void NodeTreeHandleEvent(QguiCanvas *canvas, const QguiEvent *event, void *data);
// Makes the pop-up menu once (through getnodemenu) and posts it at the
// pointer's canvas position.
void PostPopupMenu(NodeTreeView *view, int worldX, int worldY);

#endif
