// The annotation back-end of the drawing primitives and the element chain it
// builds during an annotation export.
#ifndef SIGARBOR_NODETREE_DRAW_ANNOTATION_H
#define SIGARBOR_NODETREE_DRAW_ANNOTATION_H

#include "nodetree/draw.h"

extern const DrawBackend AnnotationDrawBackend;

// Appends element to the element chain of view->annotationInfo, which owns it
// from then on. Nothing happens without a view, its annotation or an element.
void NodeTreeAddElement(NodeTreeView *view, QAntElement *element);

#endif
