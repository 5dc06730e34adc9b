// Exports of the picture of a NodeTree part; a failure leaves a report in *slot.
#ifndef SIGARBOR_NODETREE_EXPORT_H
#define SIGARBOR_NODETREE_EXPORT_H

#include "orvui.h"

void NodeTreeSavePostScript(QguiPart *part, const char *fileName, QErrReport **slot);
void NodeTreeSaveEncapsulated(QguiPart *part, const char *fileName, QErrReport **slot);
void NodeTreeSaveAnnotation(QguiPart *part, const char *fileName, QErrReport **slot);

#endif
