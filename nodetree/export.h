// Exports of the picture of a NodeTree part; a failure leaves a report in *slot.
#ifndef SIGARBOR_NODETREE_EXPORT_H
#define SIGARBOR_NODETREE_EXPORT_H

#include "orvui.h"

void NodeTreeSavePostScript(QguiPart *part, const char *fileName, QErrReport **slot);
void NodeTreeSaveEncapsulated(QguiPart *part, const char *fileName, QErrReport **slot);
// The layer's page is the box of what is drawn (the tree, its titles, the
// axis and its caption), taken out to whole units, with NodeTreeLayerMargin
// units free on every side.
void NodeTreeSaveAnnotation(QguiPart *part, const char *fileName, QErrReport **slot);

inline constexpr int NodeTreeLayerMargin = 10;

#endif
