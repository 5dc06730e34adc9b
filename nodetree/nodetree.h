// The NodeTree part type as its clients see it: the class table to install
// into a part, the refresh entry points and the three exports. Everything
// else of the view is private to nodetree/.
#ifndef SIGARBOR_NODETREE_H
#define SIGARBOR_NODETREE_H

#include "orvui.h"

// Kind 16; create, destroy, set parameters and move in slots 1, 2, 6, 12.
extern const QguiPartClass NodeTreePartClass;

// Hands the view of part a new first top-level node, flattens the tree again
// and redraws (once the view has been exposed). A part without a view is left alone.
void SetRootAndRebuild(QguiPart *part, void *root);
// Flattens and redraws with the root the view already has.
void RebuildAndRedraw(QguiPart *part);

// Exports of the picture of part; a failure leaves a report in *slot.
void NodeTreeSavePostScript(QguiPart *part, const char *fileName, QErrReport **slot);
void NodeTreeSaveEncapsulated(QguiPart *part, const char *fileName, QErrReport **slot);
void NodeTreeSaveAnnotation(QguiPart *part, const char *fileName, QErrReport **slot);

#endif
