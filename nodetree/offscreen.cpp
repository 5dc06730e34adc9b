// The off-screen canvas of a view and its copies to the screen.
#include "nodetree/offscreen.h"

#include "nodetree/draw.h"
#include "nodetree/geometry.h"

// The context goes before the canvas it was made on. Both pointers end up null, so a second call
// does nothing and EnsureOffscreen knows to build again.
void DeleteOffscreen(NodeTreeView *view)
{
    QErrReport *error = nullptr;
    if (view->offscreenContext != nullptr) qgui_CanvasContextDelete(view->offscreenContext, &error);
    if (view->offscreenCanvas != nullptr) qgui_CanvasDelete(view->offscreenCanvas, &error);
    view->offscreenContext = nullptr;
    view->offscreenCanvas = nullptr;
    qerr_DeleteErrorReportEx(&error);
}

void CreateOffscreen(NodeTreeView *view, int width, int height)
{
    DeleteOffscreen(view);
    QErrReport *error = nullptr;
    // Only the branch without an on-screen canvas raises a zero or negative size to 1.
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

void EnsureOffscreen(NodeTreeView *view)
{
    // An existing context is kept whatever its size; ResizeView replaces the canvas when the size
    // changes.
    if (view->offscreenContext == nullptr) CreateOffscreen(view, view->viewWidth, view->viewHeight);
}

void ClearOffscreen(NodeTreeView *view, QguiContext *context)
{
    if (view == nullptr) return;
    QColour background = view->backgroundColour;
    // Set on a copy, so the view's own colour keeps its kind.
    background.kind = 0;
    QErrReport *error = nullptr;
    qgui_CanvasContextSetForeground(context, &background, &error);
    qerr_DeleteErrorReportEx(&error);
    // The fill takes world units, so the pixel corners are converted first. At scale 1 a 300 pixel
    // wide view gives 300 + 1 = 301 units.
    int x0 = PixelToWorldX(view, 0), y0 = PixelToWorldY(view, 0);
    NodeTreeFillRectangle(view, context, x0, y0, PixelToWorldX(view, view->viewWidth) - x0 + 1,
                          PixelToWorldY(view, view->viewHeight) - y0 + 1, &view->backgroundColour);
}

void CopyToScreen(NodeTreeView *view, int x, int y, int width, int height)
{
    if (view == nullptr || view->awaitingFirstExposure) return;
    QErrReport *error = nullptr;
    // Coordinates are pixels and go unclipped: EraseVisibleRect passes x = -2 for an outline at
    // the left edge.
    qgui_CanvasCopyArea(view->screenContext, view->offscreenCanvas, x, y, width, height, x, y, &error);
    qerr_DeleteErrorReportEx(&error);
}
