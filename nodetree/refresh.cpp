// The refresh entries: extent, scale and scroll bars, the layout and render
// pass and the one sequence that brings the screen up to date.
#include "nodetree/refresh.h"

#include "nodetree/axis.h"
#include "nodetree/cursor.h"
#include "nodetree/geometry.h"
#include "nodetree/layout.h"
#include "nodetree/offscreen.h"
#include "nodetree/overview.h"
#include "nodetree/render.h"

namespace {

// An overview shows the whole drawing. One scale for both directions keeps
// its shapes, and is kept while the detail view's rectangle stays at least
// MinimumRectPixels wide and tall under it; a tall tree (or a wide drawing)
// beyond that is scaled in x and y separately, each direction filling the
// canvas. A canvas without size (or a drawing without extent) keeps one unit
// per pixel rather than dividing by zero.
void SetOverviewScales(NodeTreeView *view)
{
    view->scaleX = view->scaleY = 1.0;
    if (view->viewWidth <= 0 || view->viewHeight <= 0) return;
    double sx = static_cast<double>(view->extentWidth) / view->viewWidth;
    double sy = static_cast<double>(view->extentHeight) / view->viewHeight;
    if (sx <= 0.0) sx = 1.0;
    if (sy <= 0.0) sy = 1.0;
    double uniform = sx > sy ? sx : sy;
    const NodeTreeView *detail = ViewOfPart(view->detailPart);
    bool rectFits = detail == nullptr || (detail->viewWidth / uniform >= MinimumRectPixels &&
                                          detail->viewHeight / uniform >= MinimumRectPixels);
    view->scaleX = rectFits ? uniform : sx;
    view->scaleY = rectFits ? uniform : sy;
}

void SetScrollBars(NodeTreeView *view)
{
    QErrReport *error = nullptr;
    QguiCanvas *canvas = view->canvas;
    qgui_CanvasScrollBarViz(canvas, 1, 1, &error);
    qgui_CanvasSetHScrollMin(canvas, 0, &error);
    qgui_CanvasSetHScrollMax(canvas, view->extentWidth, &error);
    qgui_CanvasSetHScrollPage(canvas, view->viewWidth < view->extentWidth ? view->viewWidth : view->extentWidth,
                              &error);
    qgui_CanvasSetHScrollValue(canvas, view->scrollX, &error);
    qgui_CanvasSetVScrollMin(canvas, 0, &error);
    qgui_CanvasSetVScrollMax(canvas, view->extentHeight, &error);
    qgui_CanvasSetVScrollPage(canvas,
                              view->viewHeight < view->extentHeight ? view->viewHeight : view->extentHeight, &error);
    qgui_CanvasSetVScrollValue(canvas, view->scrollY, &error);
    qerr_DeleteErrorReportEx(&error);
}

void FocusCentring(NodeTreeView *view)
{
    if (!view->isOverview || view->focusX <= 0 || view->focusY <= 0) return;
    CentreVisibleRect(view, view->focusX, view->focusY);
}

void TakeCanvasSize(NodeTreeView *view)
{
    QErrReport *error = nullptr;
    qgui_CanvasGetDimensions(view->canvas, &view->viewWidth, &view->viewHeight, &error);
    qerr_DeleteErrorReportEx(&error);
}

}  // namespace

int VisibleWidth(QguiPart *part)
{
    NodeTreeView *view = ViewOfPart(part);
    if (view == nullptr) return 0;
    if (view->canvas == nullptr) return view->viewWidth;
    int width = 0, height = 0;
    QErrReport *error = nullptr;
    qgui_CanvasGetDimensions(view->canvas, &width, &height, &error);
    qerr_DeleteErrorReportEx(&error);
    return width > 0 ? width : view->viewWidth;
}

void UpdateGeometry(NodeTreeView *view)
{
    view->scaleX = view->scaleY = 1.0;
    if (view->rootNode == nullptr) return;
    ComputeExtent(view);
    view->layoutStale = 1;
    if (ViewHasAxis(view)) view->extentHeight += AxisBandHeight;
    if (view->isOverview) SetOverviewScales(view);
    UpdateCorner(view);
    if (view->isOverview) return;
    SetScrollBars(view);
}

namespace {

void RenderPass(NodeTreeView *view)
{
    view->focusX = view->focusY = -1;
    RenderTree(view, 1);
    RenderAxisAndCut(view);
    FocusCentring(view);
}

}  // namespace

void LayoutAndRender(NodeTreeView *view)
{
    if (view->rootNode == nullptr || view->items == nullptr) return;
    EnsureOffscreen(view);  // the layout measures the titles on it
    AssignPositions(view, 1, view->drawingMargin, view->drawingMargin);
    int runningY = view->drawingMargin;
    AssignCentres(view, 1, &runningY);
    view->layoutStale = 0;
    RenderPass(view);
}

void ShowOffscreen(NodeTreeView *view)
{
    CopyToScreen(view, 0, 0, view->viewWidth, view->viewHeight);
    if (view->isOverview)
        DrawVisibleRect(view);
    else
        ShowVisibleRect(view->overviewPart, view->originX, view->originY, view->viewWidth, view->viewHeight);
}

void RedrawView(NodeTreeView *view)
{
    ClearOffscreen(view, view->offscreenContext);
    LayoutAndRender(view);
    ShowOffscreen(view);
}

void ResizeView(NodeTreeView *view)
{
    TakeCanvasSize(view);
    UpdateGeometry(view);
    CreateOffscreen(view, view->viewWidth, view->viewHeight);
    PushBusyCursor(view);
    RedrawView(view);
    PopCursor(view);
}

void SetRoot(QguiPart *part, void *root)
{
    NodeTreeView *view = ViewOfPart(part);
    if (view == nullptr) return;
    view->rootNode = root;
    ReleaseItems(view);  // they point into the tree the view had
}

void SetRootAndRebuild(QguiPart *part, void *root)
{
    NodeTreeView *view = ViewOfPart(part);
    if (view == nullptr) return;
    SetRoot(part, root);
    if (view->offscreenCanvas == nullptr) CreateOffscreen(view, view->viewWidth, view->viewHeight);
    FlattenTree(view);
    UpdateGeometry(view);
    RedrawView(view);  // flattened just now: once is enough
}

// Marks and colours move nothing, so the positions of the last layout serve:
// a layout asks the client for every node's title, width and position and
// measures the title, which for a large tree costs as much as rendering.
void RedrawPart(QguiPart *part)
{
    NodeTreeView *view = ViewOfPart(part);
    if (view == nullptr) return;
    if (view->layoutStale || view->rootNode == nullptr || view->items == nullptr) return RedrawView(view);
    ClearOffscreen(view, view->offscreenContext);
    RenderPass(view);
    ShowOffscreen(view);
}

void RebuildAndRedraw(QguiPart *part)
{
    NodeTreeView *view = ViewOfPart(part);
    if (view == nullptr) return;
    FlattenTree(view);
    RedrawView(view);
}

void ScrollViewTo(QguiPart *part, int x, int y)
{
    NodeTreeView *view = ViewOfPart(part);
    if (view == nullptr) return;
    SetOrigin(view, x, y);
    QErrReport *error = nullptr;
    qgui_CanvasSetHScrollValue(view->canvas, x, &error);
    qgui_CanvasSetVScrollValue(view->canvas, y, &error);
    qerr_DeleteErrorReportEx(&error);
    view->scrollX = x;
    view->scrollY = y;
    RedrawView(view);
}
