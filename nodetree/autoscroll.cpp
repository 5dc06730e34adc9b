// Automatic scrolling while a dragged node is outside the canvas.
#include "nodetree/autoscroll.h"

#include "nodetree/refresh.h"
#include "nodetree/view.h"

namespace {

// World units one step of automatic scrolling moves beyond the pointer.
constexpr int AutoScrollStep = 20;

// Moves one axis of the view toward world position p: an origin beyond p
// comes back to it, a corner short of it goes out to it, within the drawing.
// Returns the target of the next step, one step further, or p itself when
// no move was needed. The corner follows the invariant of UpdateCorner.
int StepAxis(int p, int32_t &origin, int32_t &corner, int viewSize, int extent, double scale)
{
    int next = p;
    if (p < origin && p > 0) {
        origin = p;
        corner = static_cast<int32_t>(viewSize * scale + origin - 1);
        next = p - AutoScrollStep;
    }
    if (p > corner && p < extent) {
        corner = p;
        origin = p - static_cast<int>(viewSize * scale - 1.0);
        next = p + AutoScrollStep;
    }
    return next;
}

}  // namespace

void AutoScroll(QguiPart *part, int px, int py)
{
    for (;;) {
        qgui_EventFlush();  // may end the drag, bring the pointer back or even close the frame
        if (!qgui_PartIsValid(part)) return;
        NodeTreeView *view = ViewOfPart(part);
        if (view == nullptr || view->autoScrolling == 0) return;
        int nx = StepAxis(px, view->originX, view->cornerX, view->viewWidth, view->extentWidth, view->scaleX);
        int ny = StepAxis(py, view->originY, view->cornerY, view->viewHeight, view->extentHeight, view->scaleY);
        if (nx == px && ny == py) return;  // inside, or at the drawing's edge
        ScrollViewTo(part, view->originX, view->originY);
        px = nx;
        py = ny;
    }
}
