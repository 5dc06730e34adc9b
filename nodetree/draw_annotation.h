// The element chain that the annotation output of the drawing primitives
// builds during an annotation export.
#ifndef SIGARBOR_NODETREE_DRAW_ANNOTATION_H
#define SIGARBOR_NODETREE_DRAW_ANNOTATION_H

#include "nodetree/view.h"

// Appends element to the element chain of view->annotationInfo, which owns it
// from then on. Nothing happens without a view, its annotation or an element.
void NodeTreeAddElement(NodeTreeView *view, QAntElement *element);

#endif
