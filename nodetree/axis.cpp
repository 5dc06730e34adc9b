// The axis band and the cut line of a detail view, drawn through the same
// primitives as the tree so that the screen and every export show them.
#include "nodetree/axis.h"

#include "nodetree/draw.h"
#include "nodetree/geometry.h"
#include "nodetree/view.h"

namespace {

// Rows of the band below its top edge: the axis line, the tick ends, the
// numbers' and the caption's baselines.
constexpr int kLineRow = 4, kTickEnd = 10, kNumberBaseline = 24, kCaptionBaseline = 39;
// Pixels either side of the cut line that grab it.
constexpr int kCutGrip = 3;

const QColour AxisColour = {0, 0.0, 0.0, 0.0, 1.0};
const QColour CutColour = {0, 0.35, 0.35, 0.35, 1.0};
const signed char CutDashes[2] = {6, 4};

const NodeTreeAxis *AxisOf(const NodeTreeView *view)
{
    if (view->isOverview || view->getAxis == nullptr) return nullptr;
    return view->getAxis(view->callbackData);
}

void Segment(NodeTreeView *view, double x0, double y0, double x1, double y1, int width, QColour colour,
             const signed char *dashes = nullptr)
{
    double xs[2] = {x0, x1}, ys[2] = {y0, y1};
    NodeTreeDrawPolyline(view, view->offscreenContext, xs, ys, 2, width, &colour, dashes, dashes ? 2 : 0, 0,
                         dashes ? 2 : 0);
}

void Text(NodeTreeView *view, const char *text, double x, double y)
{
    if (text == nullptr || *text == '\0') return;  // an empty text is no element of an export
    QColour colour = AxisColour;
    NodeTreeDrawText(view, view->offscreenContext, text, x, y, "helvetica", view->fontSize, &colour, 1, 0.0);
}

// World y of the band's top edge: its height above the bottom of the visible
// area, or of the drawing when that ends higher up (the extent holds the band).
int BandTop(const NodeTreeView *view)
{
    int bottomOfView = PixelToWorldY(view, view->viewHeight - AxisBandHeight);
    int bottomOfDrawing = view->extentHeight - AxisBandHeight;
    return bottomOfView < bottomOfDrawing ? bottomOfView : bottomOfDrawing;
}

void DrawBand(NodeTreeView *view, const NodeTreeAxis &axis)
{
    int top = BandTop(view);
    int left = PixelToWorldX(view, 0), right = PixelToWorldX(view, view->viewWidth);
    // The band's ground hides the tree scrolled under it; a layer holds the
    // whole drawing, with the band below the last leaf, so it has none: its
    // page ends at the axis and caption themselves.
    if (CurrentDrawTarget(view) != DrawTargetAnnotation) {
        QColour background = view->backgroundColour;
        background.kind = 0;
        NodeTreeFillRectangle(view, view->offscreenContext, left, top, right - left, AxisBandHeight, &background);
    }
    Segment(view, axis.lineFrom, top + kLineRow, axis.lineTo, top + kLineRow, 1, AxisColour);
    for (int i = 0; i < axis.tickCount; ++i) {
        int x = axis.tickX[i];
        if (x < left - 100 || x > right + 100) continue;  // far off the view: its number cannot show
        Segment(view, x, top + kLineRow, x, top + kTickEnd, 1, AxisColour);
        Text(view, axis.tickLabels[i], x, top + kNumberBaseline);
    }
    // The caption stays under the part of the axis in view.
    int from = axis.lineFrom > left ? axis.lineFrom : left, to = axis.lineTo < right ? axis.lineTo : right;
    if (from > to) from = to = (left + right) / 2;
    Text(view, axis.caption, (from + to) / 2, top + kCaptionBaseline);
}

void DrawCutLine(NodeTreeView *view, int bottom)
{
    if (view->isOverview || view->getCutPosition == nullptr) return;
    int x = view->getCutPosition(view->callbackData);
    if (x < 0 || x < view->originX || x > view->cornerX) return;
    Segment(view, x, view->originY, x, bottom, 2, CutColour, CutDashes);
}

}  // namespace

bool ViewHasAxis(const NodeTreeView *view)
{
    return AxisOf(view) != nullptr;
}

void RenderAxisAndCut(NodeTreeView *view)
{
    const NodeTreeAxis *axis = AxisOf(view);
    DrawCutLine(view, axis ? BandTop(view) : view->cornerY);
    if (axis != nullptr) DrawBand(view, *axis);
}

bool NearCutLine(const NodeTreeView *view, int wx)
{
    if (view->isOverview || view->getCutPosition == nullptr || view->cutMoveCallback == nullptr) return false;
    int x = view->getCutPosition(view->callbackData);
    return x >= 0 && wx >= x - kCutGrip && wx <= x + kCutGrip;
}
