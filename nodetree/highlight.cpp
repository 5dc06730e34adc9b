// Hover highlight: two red outlines drawn straight onto the screen, removed
// by copying the area under them back from the off-screen canvas. Both take
// a node drag's feedback off the screen while they draw (the copy-back would
// otherwise keep half of it) and an overview's rectangle is drawn again after
// the copy-back, which may have covered part of it.
#include "nodetree/highlight.h"

#include "nodetree/drag_feedback.h"
#include "nodetree/draw.h"
#include "nodetree/overview.h"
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

void DrawHighlight(NodeTreeView *view, const TreeItem &item)
{
    int top = item.y - item.height / 2;
    ScreenOutline(view, item.x - 1, top - 1, item.x + item.width, top + item.height);
    ScreenOutline(view, item.x - 2, top - 2, item.x + item.width + 1, top + item.height + 1);
}

void CopyBack(NodeTreeView *view, const TreeItem &item)
{
    int top = item.y - item.height / 2;
    int px = WorldToPixelX(view, item.x) - 2, py = WorldToPixelY(view, top) - 2;
    int width = 5 - WorldToPixelX(view, 0) + WorldToPixelX(view, item.width);
    int height = 5 - WorldToPixelY(view, 0) + WorldToPixelY(view, item.height);
    QErrReport *error = nullptr;
    qgui_CanvasCopyArea(view->screenContext, view->offscreenCanvas, px, py, width, height, px, py, &error);
    qerr_DeleteErrorReportEx(&error);
    if (view->isOverview) DrawVisibleRect(view);
}

// Runs draw for the item with any drag feedback off the screen meanwhile.
void DrawWithoutFeedback(NodeTreeView *view, int index, void (*draw)(NodeTreeView *, const TreeItem &))
{
    if (index <= 0 || index > ItemCount(view) || view->awaitingFirstExposure) return;
    bool feedback = DragFeedbackShown(view);
    if (feedback) ToggleDragFeedback(view);
    draw(view, view->items[index]);
    if (feedback) ToggleDragFeedback(view);
}

}  // namespace

void HighlightItem(NodeTreeView *view, int index)
{
    DrawWithoutFeedback(view, index, DrawHighlight);
}

void UnhighlightItem(NodeTreeView *view, int index)
{
    DrawWithoutFeedback(view, index, CopyBack);
}
