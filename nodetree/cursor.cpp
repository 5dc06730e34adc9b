// The view's cursor operations on the toolkit's cursor stack of the canvas.
// Before the first exposure nothing reaches the toolkit, pushes and pops alike.
#include "nodetree/cursor.h"

void PushBusyCursor(NodeTreeView *view)
{
    if (view->awaitingFirstExposure) return;
    QErrReport *error = nullptr;
    qgui_CanvasPushCursor(view->canvas, "working.icon", "working_mask.icon", &error);
    qerr_DeleteErrorReportEx(&error);
}

void PopCursor(NodeTreeView *view)
{
    if (view->awaitingFirstExposure) return;
    QErrReport *error = nullptr;
    qgui_CanvasPopCursor(view->canvas, &error);
    qerr_DeleteErrorReportEx(&error);
}

void PushCustomCursor(NodeTreeView *view)
{
    const QguiCursorDescription *cursor = view->cursorIcon;
    if (view->awaitingFirstExposure || cursor == nullptr || cursor->kind != 2 || cursor->names == nullptr) return;
    QErrReport *error = nullptr;
    qgui_CanvasPushCursor(view->canvas, cursor->names[0], cursor->names[1], &error);
    qerr_DeleteErrorReportEx(&error);
}
