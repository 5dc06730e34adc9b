// World/pixel mapping of a view.
#include "nodetree/geometry.h"

// Scale and origin turn pixels into world units, and the view's far corner is kept in step with
// them.
int PixelToWorldX(const NodeTreeView *view, int px)
{
    return static_cast<int>(px * view->scaleX + view->originX);
}

int PixelToWorldY(const NodeTreeView *view, int py)
{
    return static_cast<int>(py * view->scaleY + view->originY);
}

void UpdateCorner(NodeTreeView *view)
{
    // With width 400, scale 1 and origin 100 the corner is 499, the last unit still inside.
    view->cornerX = static_cast<int32_t>(view->viewWidth * view->scaleX + view->originX - 1);
    view->cornerY = static_cast<int32_t>(view->viewHeight * view->scaleY + view->originY - 1);
}

void SetOrigin(NodeTreeView *view, int x, int y)
{
    view->originX = x;
    view->originY = y;
    UpdateCorner(view);
}
