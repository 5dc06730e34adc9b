// The screen back-end of the drawing primitives: the toolkit's canvas
// calls at the view's origin and scale.
#ifndef SIGARBOR_NODETREE_DRAW_SCREEN_H
#define SIGARBOR_NODETREE_DRAW_SCREEN_H

#include "nodetree/draw.h"

extern const DrawBackend ScreenDrawBackend;

#endif
