// Text measurement of node titles on the view's off-screen context.
#ifndef SIGARBOR_NODETREE_MEASURE_H
#define SIGARBOR_NODETREE_MEASURE_H

#include "nodetree/layout.h"

// Width and height of text (null: empty) in the view's font. Creates the
// off-screen canvas first when the view has none yet.
NodeSize MeasureTitle(NodeTreeView *view, const char *text);

#endif
