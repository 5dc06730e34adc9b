// Hover highlight: two red outlines drawn straight onto the screen, removed
// by copying the area under them back from the off-screen canvas.
#include "nodetree/highlight.h"

#include "nodetree/draw.h"
#include "nodetree/geometry.h"
#include "nodetree/layout.h"

namespace {

void ScreenOutline(NodeTreeView *view, int left, int top, int right, int bottom)
{
    double xs[5] = {double(left), double(right), double(right), double(left), double(left)};
    double ys[5] = {double(top), double(top), double(bottom), double(bottom), double(top)};
    QColour red = {0, 1.0, 0.0, 0.0, 1.0};
    NodeTreeDrawPolyline(view, view->screenContext, xs, ys, 5, 1, &red, nullptr, 0, 0, 0);
}

}  // namespace

void HighlightItem(NodeTreeView *view, int index)
{
    if (index <= 0 || index > ItemCount(view) || view->awaitingFirstExposure) return;
    const TreeItem &item = view->items[index];
    int top = item.y - item.height / 2;
    ScreenOutline(view, item.x - 1, top - 1, item.x + item.width, top + item.height);
    ScreenOutline(view, item.x - 2, top - 2, item.x + item.width + 1, top + item.height + 1);
}

void UnhighlightItem(NodeTreeView *view, int index)
{
    if (index <= 0 || index > ItemCount(view) || view->awaitingFirstExposure) return;
    const TreeItem &item = view->items[index];
    int top = item.y - item.height / 2;
    int px = WorldToPixelX(view, item.x) - 2, py = WorldToPixelY(view, top) - 2;
    int width = 5 - WorldToPixelX(view, 0) + WorldToPixelX(view, item.width);
    int height = 5 - WorldToPixelY(view, 0) + WorldToPixelY(view, item.height);
    QErrReport *error = nullptr;
    qgui_CanvasCopyArea(view->screenContext, view->offscreenCanvas, px, py, width, height, px, py, &error);
    qerr_DeleteErrorReportEx(&error);
}
