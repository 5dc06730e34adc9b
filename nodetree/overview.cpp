// The overview's rectangle: the detail view's visible area outlined on the
// overview's screen and removed by copying back from its off-screen canvas.
#include "nodetree/overview.h"

#include "nodetree/draw.h"
#include "nodetree/geometry.h"
#include "nodetree/offscreen.h"

void ShowVisibleRect(QguiPart *overviewPart, int x, int y, int width, int height)
{
    NodeTreeView *view = ViewOfPart(overviewPart);
    if (view == nullptr || view->awaitingFirstExposure) return;
    if (view->visibleRect.width > 0) EraseVisibleRect(view);
    view->visibleRect = {x, y, width, height};
    DrawVisibleRect(view);
}

// Pixels the copy-back reaches beyond the rectangle's size: the outline's
// own width and the rounding of both corners.
constexpr double EraseMargin = 4.0;

void EraseVisibleRect(NodeTreeView *view)
{
    const NodeTreeRect &rect = view->visibleRect;
    CopyToScreen(view, WorldToPixelX(view, rect.x), WorldToPixelY(view, rect.y),
                 static_cast<int>(rect.width / view->scale + EraseMargin),
                 static_cast<int>(rect.height / view->scale + EraseMargin));
}

void DrawVisibleRect(NodeTreeView *view)
{
    const NodeTreeRect &rect = view->visibleRect;
    // Before the first exposure there is no screen to draw on.
    if (rect.width <= 0 || view->awaitingFirstExposure) return;
    double right = rect.x + rect.width - 1, bottom = rect.y + rect.height - 1;
    double xs[5] = {double(rect.x), right, right, double(rect.x), double(rect.x)};
    double ys[5] = {double(rect.y), double(rect.y), bottom, bottom, double(rect.y)};
    QColour green = {0, 0.0, 1.0, 0.0, 1.0};
    NodeTreeDrawPolyline(view, view->screenContext, xs, ys, 5, 1, &green, nullptr, 0, 0, 0);
}

void ClampVisibleRect(NodeTreeView *view, int x, int y)
{
    NodeTreeRect &rect = view->visibleRect;
    if (x < view->originX)
        x = view->originX;
    else if (x + rect.width - 1 > view->cornerX)
        x = view->cornerX - rect.width + 1;
    if (y < view->originY)
        y = view->originY;
    else if (y + rect.height - 1 > view->cornerY)
        y = view->cornerY - rect.height + 1;
    rect.x = x;
    rect.y = y;
}
