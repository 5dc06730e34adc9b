// Title measurement through the toolkit's string extents.
#include "nodetree/measure.h"

#include "nodetree/geometry.h"

NodeSize MeasureTitle(NodeTreeView *view, const char *text)
{
    if (view->offscreenContext == nullptr) CreateOffscreen(view, view->viewWidth, view->viewHeight);
    QErrReport *error = nullptr;
    qgui_CanvasContextSetFont(view->offscreenContext, view->fontName, &error);
    qgui_CanvasContextSetJustification(view->offscreenContext, 0, &error);
    int left = 0, right = 0, top = 0, bottom = 0;
    qgui_CanvasContextGetStringExtents(view->offscreenContext, text != nullptr ? text : "", &left, &right, &top,
                                       &bottom, &error);
    qerr_DeleteErrorReportEx(&error);
    return {right - left, bottom - top};
}
