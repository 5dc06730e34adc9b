// The render pass of a laid-out tree.
#ifndef SIGARBOR_NODETREE_RENDER_H
#define SIGARBOR_NODETREE_RENDER_H

#include "nodetree/view.h"

// Draws item, its later siblings and all their descendants into the
// off-screen context; records the focus node (getnodeposition).
void RenderTree(NodeTreeView *view, int item);

struct BevelColours {
    QColour face, light, shadow;
};
// Face, light edge and shadow edge of a node face colour (null: the defaults).
BevelColours BevelColoursOf(const QColour *face);

#endif
