// Automatic scrolling while a dragged node is outside the canvas.
#include "nodetree/geometry.h"

namespace {

// Moves the origin one step toward world point (px, py); the target of the
// next step is 20 units further, or p itself when no move was needed.
int StepX(NodeTreeView *view, int px)
{
    int nx = px;
    if (px < view->originX && px > 0) {
        view->originX = px;
        UpdateCorner(view);
        nx = px - 20;
    }
    if (px > view->cornerX && px < view->extentWidth) {
        view->cornerX = px;
        view->originX = px - static_cast<int>(view->viewWidth * view->scale - 1.0);
        nx = px + 20;
    }
    return nx;
}

int StepY(NodeTreeView *view, int py)
{
    int ny = py;
    if (py < view->originY && py > 0) {
        view->originY = py;
        UpdateCorner(view);
        ny = py - 20;
    }
    if (py > view->cornerY && py < view->extentHeight) {
        view->cornerY = py;
        view->originY = py - static_cast<int>(view->viewHeight * view->scale - 1.0);
        ny = py + 20;
    }
    return ny;
}

}  // namespace

void AutoScroll(QguiPart *part, int px, int py)
{
    for (;;) {
        qgui_EventFlush();  // may end the drag or bring the pointer back
        NodeTreeView *view = ViewOfPart(part);
        if (view == nullptr || view->autoScrolling == 0) return;
        int nx = StepX(view, px), ny = StepY(view, py);
        if (nx == px && ny == py) return;  // inside, or at the drawing's edge
        view->scrollX = view->originX;
        view->scrollY = view->originY;
        ClearOffscreen(view, view->offscreenContext);
        LayoutAndRender(view);
        CopyToScreen(view, 0, 0, view->viewWidth, view->viewHeight);
        ShowVisibleRect(view->overviewPart, view->originX, view->originY, view->viewWidth, view->viewHeight);
        QErrReport *error = nullptr;
        qgui_CanvasSetHScrollValue(view->canvas, view->originX, &error);
        qgui_CanvasSetVScrollValue(view->canvas, view->originY, &error);
        qerr_DeleteErrorReportEx(&error);
        px = nx;
        py = ny;
    }
}
