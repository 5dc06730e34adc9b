// The axis band along the bottom of a detail view and the draggable cut
// line: what a client hands in through "getaxis", "getcutposition" and
// "cutmovecallback", and how the view draws them. The view knows nothing of
// what the axis measures: positions and texts are the client's.
#ifndef SIGARBOR_NODETREE_AXIS_H
#define SIGARBOR_NODETREE_AXIS_H

#include <cstdint>

struct NodeTreeView;

// An axis as the client describes it; the client owns the record and its
// texts, which must stay valid until the client hands in another answer.
struct NodeTreeAxis {
    int32_t tickCount;
    const int32_t *tickX;           // world x of each tick
    const char *const *tickLabels;  // the number written under each tick
    int32_t lineFrom, lineTo;       // world x span of the axis line
    const char *caption;            // centred under the numbers; may be null
};
// getaxis(callback data) -> the axis to draw, or null for none.
typedef const NodeTreeAxis *(*NodeTreeAxisProc)(void *callbackData);
// getcutposition(callback data) -> world x of the cut line, negative for none.
typedef int (*NodeTreeCutPositionProc)(void *callbackData);

// Height of the axis band in pixels (detail views, which show one world unit
// a pixel): the extent grows by it so that the last leaves can be scrolled
// clear of the band.
inline constexpr int32_t AxisBandHeight = 44;

// True when the view draws an axis band (a detail view with a getaxis answer).
bool ViewHasAxis(const NodeTreeView *view);
// The cut line and the axis band over what the render pass drew, at the
// bottom of the visible area (so that the band stays in view while the tree
// scrolls vertically).
void RenderAxisAndCut(NodeTreeView *view);
// True when world x is on the cut line (within the grip either side).
bool NearCutLine(const NodeTreeView *view, int wx);

#endif
