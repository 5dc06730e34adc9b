// World/pixel mapping, the off-screen canvas and the refresh entries.
#include "nodetree/geometry.h"

#include "nodetree/draw.h"
#include "nodetree/layout.h"
#include "nodetree/nodetree.h"
#include "nodetree/render.h"

int WorldToPixelX(const NodeTreeView *view, int x)
{
    return static_cast<int>((x - view->originX) / view->scale);
}

int WorldToPixelY(const NodeTreeView *view, int y)
{
    return static_cast<int>((y - view->originY) / view->scale);
}

int PixelToWorldX(const NodeTreeView *view, int px)
{
    return static_cast<int>(px * view->scale + view->originX);
}

int PixelToWorldY(const NodeTreeView *view, int py)
{
    return static_cast<int>(py * view->scale + view->originY);
}

void UpdateCorner(NodeTreeView *view)
{
    view->cornerX = static_cast<int32_t>(view->viewWidth * view->scale + view->originX - 1);
    view->cornerY = static_cast<int32_t>(view->viewHeight * view->scale + view->originY - 1);
}

void SetOrigin(NodeTreeView *view, int x, int y)
{
    view->originX = x;
    view->originY = y;
    UpdateCorner(view);
}

namespace {

// An overview large enough for the whole drawing. A canvas without size (or
// a drawing without extent) keeps one unit per pixel rather than dividing by
// zero.
double OverviewScale(const NodeTreeView *view)
{
    if (view->viewWidth <= 0 || view->viewHeight <= 0) return 1.0;
    double sx = static_cast<double>(view->extentWidth) / view->viewWidth;
    double sy = static_cast<double>(view->extentHeight) / view->viewHeight;
    double scale = sx > sy ? sx : sy;
    return scale > 0.0 ? scale : 1.0;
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

void DeleteOffscreen(NodeTreeView *view)
{
    QErrReport *error = nullptr;
    if (view->offscreenContext != nullptr) qgui_CanvasContextDelete(view->offscreenContext, &error);
    if (view->offscreenCanvas != nullptr) qgui_CanvasDelete(view->offscreenCanvas, &error);
    view->offscreenContext = nullptr;
    view->offscreenCanvas = nullptr;
    qerr_DeleteErrorReportEx(&error);
}

void FocusCentring(NodeTreeView *view)
{
    if (!view->isOverview || view->focusX <= 0 || view->focusY <= 0) return;
    EraseVisibleRect(view);
    ClampVisibleRect(view, view->focusX - view->visibleRect.width / 2, view->focusY - view->visibleRect.height / 2);
    if (view->detailPart != nullptr) ScrollViewTo(view->detailPart, view->visibleRect.x, view->visibleRect.y);
    DrawVisibleRect(view);
}

void RedrawAndCopy(NodeTreeView *view)
{
    ClearOffscreen(view, view->offscreenContext);
    LayoutAndRender(view);
    CopyToScreen(view, 0, 0, view->viewWidth, view->viewHeight);
}

}  // namespace

void UpdateGeometry(NodeTreeView *view)
{
    view->scale = 1.0;
    if (view->rootNode == nullptr) return;
    ComputeExtent(view);
    if (view->isOverview) view->scale = OverviewScale(view);
    UpdateCorner(view);
    if (view->isOverview) return;
    SetScrollBars(view);
}

void CreateOffscreen(NodeTreeView *view, int width, int height)
{
    DeleteOffscreen(view);
    QErrReport *error = nullptr;
    if (view->canvas != nullptr)
        view->offscreenCanvas = qgui_CanvasCreateOffScreenCopyVis(view->canvas, width, height, &error);
    else
        view->offscreenCanvas = qgui_CanvasCreateOffScreen(qgui_GetTheRoot(), width > 0 ? width : 1,
                                                           height > 0 ? height : 1, 0, &error);
    if (view->offscreenCanvas != nullptr)
        view->offscreenContext = qgui_CanvasContextCreate(view->offscreenCanvas, &error);
    qerr_DeleteErrorReportEx(&error);
    ClearOffscreen(view, view->offscreenContext);
}

void ResizeOffscreen(NodeTreeView *view, int width, int height)
{
    UpdateGeometry(view);
    CreateOffscreen(view, width, height);
}

void ClearOffscreen(NodeTreeView *view, QguiContext *context)
{
    if (view == nullptr) return;
    QColour background = view->backgroundColour;
    background.kind = 0;
    QErrReport *error = nullptr;
    qgui_CanvasContextSetForeground(context, &background, &error);
    qerr_DeleteErrorReportEx(&error);
    int x0 = PixelToWorldX(view, 0), y0 = PixelToWorldY(view, 0);
    NodeTreeFillRectangle(view, context, x0, y0, PixelToWorldX(view, view->viewWidth) - x0 + 1,
                          PixelToWorldY(view, view->viewHeight) - y0 + 1, &view->backgroundColour);
}

void CopyToScreen(NodeTreeView *view, int x, int y, int width, int height)
{
    if (view == nullptr || view->awaitingFirstExposure) return;
    QErrReport *error = nullptr;
    qgui_CanvasCopyArea(view->screenContext, view->offscreenCanvas, x, y, width, height, x, y, &error);
    qerr_DeleteErrorReportEx(&error);
}

void LayoutAndRender(NodeTreeView *view)
{
    if (view->rootNode == nullptr || view->items == nullptr) return;
    view->focusX = view->focusY = -1;
    AssignPositions(view, 1, view->drawingMargin, view->drawingMargin);
    int runningY = view->drawingMargin;
    AssignCentres(view, 1, &runningY);
    RenderTree(view, 1);
    FocusCentring(view);
}

void SetRootAndRebuild(QguiPart *part, void *root)
{
    NodeTreeView *view = ViewOfPart(part);
    if (view == nullptr) return;
    view->rootNode = root;
    if (view->offscreenCanvas == nullptr) CreateOffscreen(view, view->viewWidth, view->viewHeight);
    FlattenTree(view);
    UpdateGeometry(view);
    RebuildAndRedraw(part);
}

void RebuildAndRedraw(QguiPart *part)
{
    NodeTreeView *view = ViewOfPart(part);
    if (view == nullptr) return;
    FlattenTree(view);
    RedrawAndCopy(view);
    if (view->overviewPart != nullptr)
        ShowVisibleRect(view->overviewPart, view->originX, view->originY, view->viewWidth, view->viewHeight);
}

void ScrollViewTo(QguiPart *part, int x, int y)
{
    NodeTreeView *view = ViewOfPart(part);
    if (view == nullptr) return;
    ClearOffscreen(view, view->offscreenContext);
    SetOrigin(view, x, y);
    QErrReport *error = nullptr;
    qgui_CanvasSetHScrollValue(view->canvas, x, &error);
    qgui_CanvasSetVScrollValue(view->canvas, y, &error);
    qerr_DeleteErrorReportEx(&error);
    view->scrollX = x;
    view->scrollY = y;
    LayoutAndRender(view);
    CopyToScreen(view, 0, 0, view->viewWidth, view->viewHeight);
}
