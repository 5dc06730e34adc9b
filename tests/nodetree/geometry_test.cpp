// World/pixel mapping, overview scale, scroll bars, the overview rectangle,
// focus centring and automatic scrolling.
#include <QApplication>
#include <QScrollBar>

#include "frame_fixture.h"
#include "nodetree/geometry.h"
#include "nodetree/overview.h"
#include "nodetree/layout.h"

namespace {

// A root leaf 560 high whose drawing is 2000 wide: the extent is 2000 x 600.
TestNode *TallLeaf(TestTree &tree)
{
    TestNode *leaf = tree.Leaf("tall");
    leaf->height = 560;
    leaf->xPosition = 500;
    leaf->focus = true;
    return leaf;
}

int DrawingWidth2000(void *) { return 2000; }

class Geometry : public NodeTreeFrame {
protected:
    // The tall leaf in both views, the overview asked for its heights and
    // width last so that subtree sizes are taken again; returns the overview.
    NodeTreeView *ShowTallLeafInOverview()
    {
        TestNode *leaf = TallLeaf(tree);
        ShowTree(leaf);
        Set(overview, {{"getnodeheight", QGUI_WORD(TestHeight)},
                       {"getdrawingwidth", QGUI_WORD(DrawingWidth2000)},
                       {"rootnode", QGUI_WORD(leaf)}});
        return Overview();
    }
};

TEST_F(Geometry, OriginCornerAndTransforms)
{
    ShowTree(tree.Fan(2));
    NodeTreeView *v = Detail();
    v->viewWidth = 400;  // the canvas is smaller by its scroll bars; the arithmetic is what counts
    v->viewHeight = 300;
    SetOrigin(v, 100, 50);
    EXPECT_EQ(v->cornerX, 499);
    EXPECT_EQ(v->cornerY, 349);
    EXPECT_EQ(WorldToPixelX(v, 150), 50);
    EXPECT_EQ(PixelToWorldY(v, 10), 60);
    v->scaleX = v->scaleY = 2.0;
    v->originX = 3;
    EXPECT_EQ(WorldToPixelX(v, 0), -1);  // -3 / 2 truncates toward zero
    EXPECT_EQ(WorldToPixelX(v, 10) - WorldToPixelX(v, 0), 4);
    v->scaleX = v->scaleY = 1.0;
    SetOrigin(v, 0, 0);
}

TEST_F(Geometry, OverviewScaleFitsTheWholeDrawing)
{
    NodeTreeView *o = ShowTallLeafInOverview();
    EXPECT_EQ(o->extentWidth, 2000);
    EXPECT_EQ(o->extentHeight, 600);
    // The detail view's 400 x 300 still makes a 40 x 30 pixel rectangle: one scale.
    EXPECT_DOUBLE_EQ(o->scaleX, 10.0);
    EXPECT_DOUBLE_EQ(o->scaleY, 10.0);
    EXPECT_EQ(o->cornerX, 1999);
    EXPECT_EQ(o->cornerY, 2999);
    EXPECT_DOUBLE_EQ(Detail()->scaleX, 1.0);
    EXPECT_DOUBLE_EQ(Detail()->scaleY, 1.0);
}

// The shown scroll bars of the toolkit's widgets (only a detail view has them).
std::vector<QScrollBar *> VisibleScrollBars(const char *name)
{
    std::vector<QScrollBar *> bars;
    for (QWidget *widget : QApplication::allWidgets()) {
        auto *bar = qobject_cast<QScrollBar *>(widget);
        if (bar != nullptr && bar->objectName() == name && bar->isVisible()) bars.push_back(bar);
    }
    return bars;
}

TEST_F(Geometry, ScrollBarPageIsTheSmallerOfViewAndExtent)
{
    TestNode *root = tree.Fan(30);
    ShowTree(root);
    auto drawingWidth = [](void *) { return 300; };
    Set(detail, {{"getdrawingwidth", QGUI_WORD(+drawingWidth)}});
    NodeTreeView *v = Detail();
    ASSERT_GT(v->viewWidth, 300);
    ASSERT_GT(v->extentHeight, v->viewHeight);
    std::vector<QScrollBar *> h = VisibleScrollBars("hscroll"), vert = VisibleScrollBars("vscroll");
    ASSERT_EQ(h.size(), 1u);
    ASSERT_EQ(vert.size(), 1u);
    EXPECT_EQ(h[0]->pageStep(), 300);
    EXPECT_EQ(h[0]->maximum(), 0);  // the whole width is in view
    EXPECT_EQ(vert[0]->pageStep(), v->viewHeight);
    EXPECT_EQ(vert[0]->maximum(), v->extentHeight - v->viewHeight);
}

// The world rectangle 200 x 100 is 20 x 10 pixels at scale 10: drawn 20
// wide and, widened to the minimum, 12 high; erasing copies two pixels more
// on each side (nothing left of or above the canvas).
TEST_F(Geometry, ErasingTheRectangleCopiesItsOutlinePlusTwo)
{
    NodeTreeView *o = ShowTallLeafInOverview();
    ASSERT_DOUBLE_EQ(o->scaleY, 10.0);
    QColour red = {0, 1.0, 0.0, 0.0, 1.0};
    QErrReport *error = nullptr;
    qgui_CanvasContextSetForeground(o->screenContext, &red, &error);
    qgui_CanvasFillRectangle(o->screenContext, 0, 0, 0, 0, 60, 60, &error);
    qerr_DeleteErrorReportEx(&error);
    o->visibleRect = {0, 0, 200, 100};
    EXPECT_TRUE(InsideVisibleRect(o, 19, 11));
    EXPECT_FALSE(InsideVisibleRect(o, 20, 5));
    EXPECT_FALSE(InsideVisibleRect(o, 5, 12));
    EraseVisibleRect(o);
    EXPECT_EQ(ScreenPixel(overview, 21, 13), OffscreenPixel(overview, 21, 13));
    EXPECT_EQ(ScreenPixel(overview, 22, 5), 0xffff0000u);
    EXPECT_EQ(ScreenPixel(overview, 5, 14), 0xffff0000u);
    EXPECT_NE(OffscreenPixel(overview, 22, 5), 0xffff0000u);
}

// The rectangle stays on the drawing (not merely on the overview's canvas,
// which may reach beyond it): a detail view scrolled past the drawing shows
// nothing. A detail view larger than the drawing stays at its origin.
TEST_F(Geometry, ClampKeepsTheRectangleOnTheDrawing)
{
    ShowTree(tree.Fan(2));
    NodeTreeView *o = Overview();
    o->extentWidth = 1000;
    o->extentHeight = 1000;
    o->visibleRect = {0, 0, 100, 50};
    struct Case {
        int x, expected;
    } cases[] = {{-5, 0}, {950, 900}, {400, 400}, {900, 900}, {901, 900}};
    for (const Case &c : cases) {
        ClampVisibleRect(o, c.x, 10);
        EXPECT_EQ(o->visibleRect.x, c.expected) << c.x;
        EXPECT_EQ(o->visibleRect.y, 10);
    }
    ClampVisibleRect(o, 0, 980);
    EXPECT_EQ(o->visibleRect.y, 950);
    o->visibleRect = {0, 0, 1200, 50};
    ClampVisibleRect(o, 300, 0);
    EXPECT_EQ(o->visibleRect.x, 0);
}

TEST_F(Geometry, OverviewCentresOnTheFocusNodeAndScrollsTheDetailView)
{
    TestNode *leaf = TallLeaf(tree);
    ShowTree(leaf);
    std::vector<QKeywordPair> settings = {{"getnodeheight", QGUI_WORD(TestHeight)},
                                          {"getnodexposition", QGUI_WORD(TestXPosition)},
                                          {"getdrawingwidth", QGUI_WORD(DrawingWidth2000)},
                                          {"getnodeposition", QGUI_WORD(TestPosition)},
                                          {"rootnode", QGUI_WORD(leaf)}};
    Set(detail, settings);
    Set(overview, settings);
    NodeTreeView *o = Overview();
    ASSERT_EQ(o->items[1].x, 500);
    ASSERT_EQ(o->items[1].y, 300);
    o->visibleRect.width = 200;
    o->visibleRect.height = 100;
    RebuildAndRedraw(overview);
    EXPECT_EQ(o->focusX, 500);
    EXPECT_EQ(o->focusY, 300);
    EXPECT_EQ(o->visibleRect.x, 400);
    EXPECT_EQ(o->visibleRect.y, 250);
    EXPECT_EQ(Detail()->originX, 400);
    EXPECT_EQ(Detail()->originY, 250);
    EXPECT_EQ(Detail()->scrollX, 400);
}

TEST_F(Geometry, FocusOnTheLeftEdgeIsNotCentred)
{
    TestNode *leaf = TallLeaf(tree);
    leaf->xPosition = 0;
    ShowTree(leaf);
    Set(overview, {{"getnodeheight", QGUI_WORD(TestHeight)},
                   {"getnodexposition", QGUI_WORD(TestXPosition)},
                   {"getnodeposition", QGUI_WORD(TestPosition)},
                   {"rootnode", QGUI_WORD(leaf)}});
    NodeTreeView *o = Overview();
    o->visibleRect = {30, 40, 200, 100};
    RebuildAndRedraw(overview);
    EXPECT_EQ(o->focusX, 0);
    EXPECT_EQ(o->visibleRect.x, 30);
    EXPECT_EQ(o->visibleRect.y, 40);
}

TEST_F(Geometry, DetailViewReportsItsVisibleAreaToTheOverview)
{
    ShowTree(tree.Fan(30));
    NodeTreeView *o = Overview();
    EXPECT_EQ(o->visibleRect.x, 0);
    EXPECT_EQ(o->visibleRect.width, Detail()->viewWidth);
    EXPECT_EQ(o->visibleRect.height, Detail()->viewHeight);
    Deliver(detail, QGUI_EVENT_SCROLL, 0, 7, 120);
    EXPECT_EQ(Detail()->originX, 7);
    EXPECT_EQ(Detail()->originY, 120);
    EXPECT_EQ(Detail()->scrollY, 120);
    EXPECT_EQ(o->visibleRect.x, 7);
    EXPECT_EQ(o->visibleRect.y, 120);
}

// Leaving the canvas to the right during a node drag: the first step brings
// x 1000 to the right edge; the next target, 1020, lies beyond the drawing.
TEST_F(Geometry, AutoScrollMovesTheOriginUntilTheDrawingsEdge)
{
    TestNode *leaf = tree.Leaf("wide");
    ShowTree(leaf);
    auto drawingWidth = [](void *) { return 1010; };
    Set(detail, {{"getdrawingwidth", QGUI_WORD(+drawingWidth)}});
    NodeTreeView *v = Detail();
    ASSERT_EQ(v->extentWidth, 1010);
    Deliver(detail, QGUI_EVENT_PRESS, 5, 5, 1);
    ASSERT_EQ(v->buttonDown, 1);
    v->viewWidth = 400;  // the view of the worked example (the canvas itself is smaller by its scroll bar)
    UpdateCorner(v);
    Deliver(detail, QGUI_EVENT_LEAVE, 1000, 10, 1);
    EXPECT_EQ(v->originX, 601);
    EXPECT_EQ(v->cornerX, 1000);
    EXPECT_EQ(v->scrollX, 601);
    EXPECT_EQ(v->originY, 0);
    EXPECT_EQ(Overview()->visibleRect.x, 601);
    Deliver(detail, QGUI_EVENT_RELEASE, 5, 5, 1);
    EXPECT_EQ(v->autoScrolling, 0);
}

}  // namespace
