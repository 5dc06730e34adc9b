// Hover highlight: drawn on the screen, removed by copying the off-screen
// image back.
#ifndef SIGARBOR_NODETREE_HIGHLIGHT_H
#define SIGARBOR_NODETREE_HIGHLIGHT_H

#include "nodetree/view.h"

void HighlightItem(NodeTreeView *view, int index);
void UnhighlightItem(NodeTreeView *view, int index);

#endif
