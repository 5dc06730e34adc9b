// The PostScript back-end of the drawing primitives, writing to
// view->psStream during a PostScript or EPS export.
#ifndef SIGARBOR_NODETREE_DRAW_POSTSCRIPT_H
#define SIGARBOR_NODETREE_DRAW_POSTSCRIPT_H

#include "nodetree/draw.h"

extern const DrawBackend PostScriptDrawBackend;

// Writes the show operators of text at the current point of view->psStream,
// as a string literal with backslash and parentheses escaped.
void NodeTreePsShowText(NodeTreeView *view, const char *text, int justification);

#endif
