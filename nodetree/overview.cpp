// The overview's rectangle: the detail view's visible area outlined on the
// overview's screen and removed by copying back from its off-screen canvas.
//
// Under the separate scales of a tall tree the detail view's area can be a
// fraction of a pixel tall; the rectangle is then drawn and grabbed at
// MinimumRectPixels around its centre, and a drag moves the detail view more
// slowly than the pointer, so that each pixel stays a small step.
#include "nodetree/overview.h"

#include "nodetree/geometry.h"
#include "nodetree/offscreen.h"
#include "nodetree/refresh.h"

namespace {

// Pixels the copy-back reaches beyond the outline on each side.
constexpr int EraseMargin = 2;

struct PixelBox {
    int left, top, right, bottom;  // inclusive
};

// Widens [lo, hi] to MinimumRectPixels around its centre, kept inside [0, size).
void Widen(int &lo, int &hi, int size)
{
    if (hi - lo + 1 >= MinimumRectPixels) return;
    lo = (lo + hi) / 2 - MinimumRectPixels / 2;
    if (lo + MinimumRectPixels > size) lo = size - MinimumRectPixels;
    if (lo < 0) lo = 0;
    hi = lo + MinimumRectPixels - 1;
}

PixelBox RectPixels(const NodeTreeView *view)
{
    const NodeTreeRect &r = view->visibleRect;
    PixelBox box = {WorldToPixelX(view, r.x), WorldToPixelY(view, r.y), WorldToPixelX(view, r.x + r.width - 1),
                    WorldToPixelY(view, r.y + r.height - 1)};
    Widen(box.left, box.right, view->viewWidth);
    Widen(box.top, box.bottom, view->viewHeight);
    return box;
}

int ClampToRange(int v, int lo, int hi)
{
    if (v > hi) v = hi;
    return v < lo ? lo : v;
}

// World units one pixel of dragging moves along an axis.
double DragGain(double scale, int detailSize)
{
    double cap = static_cast<double>(detailSize) / MinimumRectPixels;
    return scale < cap ? scale : cap;
}

}  // namespace

void ShowVisibleRect(QguiPart *overviewPart, int x, int y, int width, int height)
{
    NodeTreeView *view = ViewOfPart(overviewPart);
    if (view == nullptr || view->awaitingFirstExposure) return;
    if (view->visibleRect.width > 0) EraseVisibleRect(view);
    view->visibleRect = {x, y, width, height};
    DrawVisibleRect(view);
}

void EraseVisibleRect(NodeTreeView *view)
{
    if (view->visibleRect.width <= 0) return;
    PixelBox box = RectPixels(view);
    CopyToScreen(view, box.left - EraseMargin, box.top - EraseMargin, box.right - box.left + 1 + 2 * EraseMargin,
                 box.bottom - box.top + 1 + 2 * EraseMargin);
}

// Drawn in pixels: the widened outline has no exact world coordinates.
void DrawVisibleRect(NodeTreeView *view)
{
    // Before the first exposure there is no screen to draw on.
    if (view->visibleRect.width <= 0 || view->awaitingFirstExposure || view->screenContext == nullptr) return;
    PixelBox b = RectPixels(view);
    QguiPoint points[5] = {{b.left, b.top}, {b.right, b.top}, {b.right, b.bottom}, {b.left, b.bottom}, {b.left, b.top}};
    QColour green = {0, 0.0, 1.0, 0.0, 1.0};
    QErrReport *error = nullptr;
    qgui_CanvasContextSetLineStyle(view->screenContext, 0, &error);
    qgui_CanvasContextSetLineWidth(view->screenContext, 1, &error);
    qgui_CanvasContextSetForeground(view->screenContext, &green, &error);
    qgui_CanvasDrawPolyline(view->screenContext, 0, 0, points, 5, &error);
    qerr_DeleteErrorReportEx(&error);
}

bool InsideVisibleRect(const NodeTreeView *view, int px, int py)
{
    if (view->visibleRect.width <= 0) return false;
    PixelBox b = RectPixels(view);
    return px >= b.left && px <= b.right && py >= b.top && py <= b.bottom;
}

void ClampVisibleRect(NodeTreeView *view, int x, int y)
{
    NodeTreeRect &rect = view->visibleRect;
    rect.x = ClampToRange(x, 0, view->extentWidth - rect.width);
    rect.y = ClampToRange(y, 0, view->extentHeight - rect.height);
}

void MoveVisibleRect(NodeTreeView *view, int x, int y)
{
    EraseVisibleRect(view);
    ClampVisibleRect(view, x, y);
    if (view->detailPart != nullptr) ScrollViewTo(view->detailPart, view->visibleRect.x, view->visibleRect.y);
    DrawVisibleRect(view);
}

void CentreVisibleRect(NodeTreeView *view, int wx, int wy)
{
    MoveVisibleRect(view, wx - view->visibleRect.width / 2, wy - view->visibleRect.height / 2);
}

void StartRectDrag(NodeTreeView *view, int px, int py)
{
    view->draggingRect = 1;
    view->anchorX = px;
    view->anchorY = py;
    view->rectStartX = view->visibleRect.x;
    view->rectStartY = view->visibleRect.y;
}

void DragVisibleRect(NodeTreeView *view, int px, int py)
{
    const NodeTreeView *detail = ViewOfPart(view->detailPart);
    int detailWidth = detail != nullptr ? detail->viewWidth : view->visibleRect.width;
    int detailHeight = detail != nullptr ? detail->viewHeight : view->visibleRect.height;
    double dx = (px - view->anchorX) * DragGain(view->scaleX, detailWidth);
    double dy = (py - view->anchorY) * DragGain(view->scaleY, detailHeight);
    MoveVisibleRect(view, view->rectStartX + static_cast<int>(dx), view->rectStartY + static_cast<int>(dy));
}
