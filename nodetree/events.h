// The canvas event handler of a NodeTree part.
#ifndef SIGARBOR_NODETREE_EVENTS_H
#define SIGARBOR_NODETREE_EVENTS_H

#include "nodetree/view.h"

// data is the part's NodeTreeView; the canvas argument is not used.
void NodeTreeHandleEvent(QguiCanvas *canvas, const QguiEvent *event, void *data);
// Hover highlight drawn on the screen; removed by copying the off-screen image back.
void HighlightItem(NodeTreeView *view, int index);
void UnhighlightItem(NodeTreeView *view, int index);
// Makes the pop-up menu once (through getnodemenu) and posts it at the
// pointer's canvas position.
void PostPopupMenu(NodeTreeView *view, int worldX, int worldY);

#endif
