// Text measurement of node titles on the view's off-screen context.
#ifndef SIGARBOR_NODETREE_MEASURE_H
#define SIGARBOR_NODETREE_MEASURE_H

#include "nodetree/view.h"

struct NodeSize {
    int width;
    int height;
};

// Width and height of text (null: empty) in the view's font, measured on the
// view's off-screen context (0, 0 without one: the caller makes it first).
NodeSize MeasureTitle(NodeTreeView *view, const char *text);

#endif
