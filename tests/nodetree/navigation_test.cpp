// Finding one's way through the real canvas widgets (offscreen): a node drag
// out of the view, the overview's rectangle (click, drag, clamping, hover),
// drag feedback and hover leaving no residue, wheel, keys, and going to a leaf.
#include <QApplication>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>

#include <cstdlib>
#include <string>

#include "frame_fixture.h"
#include "nodetree/geometry.h"
#include "nodetree/layout.h"
#include "nodetree/overview.h"

namespace {

constexpr uint32_t Green = 0xff00ff00u;

// The drawing width a client keeps and hands back through getdrawingwidth;
// putdrawingwidth stores the width asked for and redraws, as a client does.
int drawingWidth = 1200;
TestNode *shownRoot = nullptr;
int AskedWidth(void *) { return drawingWidth; }
void PutWidth(QguiPart *part, int width, void *)
{
    drawingWidth = width;
    SetRootAndRebuild(part, shownRoot);
}

// A balanced tree over leaves [first, last) titled "leaf N", placed like a
// dendrogram: leaves at the left, each merge 30 units right of its children.
TestNode *Balanced(TestTree &tree, int first, int last)
{
    TestNode *node = nullptr;
    if (last - first == 1) {
        node = tree.Leaf("leaf " + std::to_string(first));
        node->xPosition = 20;
        return node;
    }
    int mid = (first + last) / 2;
    TestNode *a = Balanced(tree, first, mid), *b = Balanced(tree, mid, last);
    node = tree.Parent("", {a, b});
    node->xPosition = (a->xPosition > b->xPosition ? a->xPosition : b->xPosition) + 30;
    return node;
}

class Navigation : public NodeTreeFrame {
protected:
    void Show(TestNode *root)
    {
        drawingWidth = 1200;
        shownRoot = root;
        ShowTree(root);
        std::vector<QKeywordPair> width = {{"getdrawingwidth", QGUI_WORD(AskedWidth)},
                                           {"putdrawingwidth", QGUI_WORD(PutWidth)}, {"connectiondraw", 2}};
        if (root != nullptr && root->xPosition >= 0) width.push_back({"getnodexposition", QGUI_WORD(TestXPosition)});
        Set(overview, width);
        Set(detail, width);
        SetRootAndRebuild(overview, root);
        SetRootAndRebuild(detail, root);
        qgut_ProcessEvents();
    }
    QWidget *Widget(QguiPart *part)
    {
        return static_cast<QWidget *>(part->nativeWindow)->findChild<QWidget *>("canvas");
    }
    void Input(QguiPart *part, int kind, int x, int y, int button) { qgut_CanvasSendInput(Canvas(part), kind, x, y, button); }
    // To the empty top-left corner, in two moves: Qt drops a move to where the
    // pointer already is, and an earlier test may have left it there.
    void MoveAway(QguiPart *part)
    {
        Input(part, QGUI_EVENT_MOTION, 3, 3, 0);
        Input(part, QGUI_EVENT_MOTION, 2, 2, 0);
    }
    void Wheel(QguiPart *part, QPoint pixels, QPoint angle, Qt::KeyboardModifiers mods, QPointF at = {50, 50})
    {
        QWheelEvent wheel(at, Widget(part)->mapToGlobal(at), pixels, angle, Qt::NoButton, mods, Qt::NoScrollPhase,
                          false);
        QApplication::sendEvent(Widget(part), &wheel);
    }
    // Pixels where the overview's screen differs from its off-screen image,
    // counting apart those that are the rectangle's green.
    struct Difference {
        int green = 0, other = 0;
    };
    Difference OverviewDifference()
    {
        Difference d;
        NodeTreeView *o = Overview();
        for (int y = 0; y < o->viewHeight; ++y)
            for (int x = 0; x < o->viewWidth; ++x) {
                uint32_t screen = ScreenPixel(overview, x, y);
                if (screen == OffscreenPixel(overview, x, y)) continue;
                (screen == Green ? d.green : d.other)++;
            }
        return d;
    }
    // Width and height in pixels of the rectangle as it is grabbed.
    std::pair<int, int> RectSize()
    {
        NodeTreeView *o = Overview();
        int width = 0, height = 0;
        for (int x = 0; x < o->viewWidth; ++x)
            for (int y = 0; y < o->viewHeight; ++y)
                if (InsideVisibleRect(o, x, y)) {
                    ++width;
                    break;
                }
        for (int y = 0; y < o->viewHeight; ++y)
            for (int x = 0; x < o->viewWidth; ++x)
                if (InsideVisibleRect(o, x, y)) {
                    ++height;
                    break;
                }
        return {width, height};
    }
};

// The pointer leaves the view at its bottom while it drags a node: the view
// scrolls toward it (down to the drawing's end), the feedback comes back when
// the pointer does, and nothing of it stays after the release.
TEST_F(Navigation, ANodeDragLeavingTheViewScrollsItAndResumesTheFeedback)
{
    TestNode *root = tree.Fan(40);
    for (TestNode *n = root->firstChild; n != nullptr; n = n->nextSibling) n->selected = true;  // dragged along
    Show(root);
    NodeTreeView *v = Detail();
    ASSERT_GT(v->extentHeight, v->viewHeight);
    const TreeItem &leaf = v->items[3];
    Input(detail, QGUI_EVENT_PRESS, leaf.x + 3, leaf.y, 1);
    ASSERT_EQ(v->buttonDown, 1);
    Input(detail, QGUI_EVENT_MOTION, leaf.x + 3, v->viewHeight + 30, 1);
    qgut_ProcessEvents();
    EXPECT_EQ(v->originY, v->extentHeight - v->viewHeight);  // scrolled to the drawing's end
    EXPECT_EQ(v->scrollY, v->originY);
    EXPECT_EQ(Overview()->visibleRect.y, v->originY);
    EXPECT_EQ(ScreenDiffersFromOffscreen(detail), 0);  // no feedback while outside
    Input(detail, QGUI_EVENT_MOTION, 10, v->viewHeight / 2, 1);
    EXPECT_EQ(v->autoScrolling, 0);
    EXPECT_GT(ScreenDiffersFromOffscreen(detail), 0);  // the feedback is back
    Input(detail, QGUI_EVENT_RELEASE, 10, v->viewHeight / 2, 1);
    MoveAway(detail);  // away from every node: no hover
    EXPECT_EQ(ScreenDiffersFromOffscreen(detail), 0);
}

// A click outside the rectangle centres it (and the detail view) on the
// point; dragging then moves it, and it stops at the drawing's end.
TEST_F(Navigation, OverviewClickCentresAndDragStopsAtTheDrawing)
{
    Show(tree.Fan(80));
    NodeTreeView *o = Overview(), *d = Detail();
    ASSERT_EQ(o->visibleRect.y, 0);
    int py = o->viewHeight / 2;
    Input(overview, QGUI_EVENT_PRESS, 20, py, 1);
    int wantY = PixelToWorldY(o, py) - o->visibleRect.height / 2;
    EXPECT_EQ(o->visibleRect.y, wantY);
    EXPECT_EQ(d->originY, wantY);
    EXPECT_EQ(o->draggingRect, 1);
    Input(overview, QGUI_EVENT_MOTION, 20, py + 4, 1);
    EXPECT_EQ(d->originY, wantY + static_cast<int>(4 * o->scaleY));
    Input(overview, QGUI_EVENT_MOTION, 20, o->viewHeight + 500, 1);
    EXPECT_EQ(o->visibleRect.y, o->extentHeight - o->visibleRect.height);
    EXPECT_EQ(d->originY, o->visibleRect.y);
    Input(overview, QGUI_EVENT_RELEASE, 20, o->viewHeight + 500, 1);
    EXPECT_EQ(o->draggingRect, 0);
    EXPECT_EQ(o->hoveredItem, 0);
}

// Hovering over a node under the rectangle's outline, then leaving it: the
// copy-back takes the outline with it, and the outline is drawn again.
TEST_F(Navigation, HoverOverTheRectangleLeavesItWhole)
{
    Show(tree.Fan(80));
    NodeTreeView *o = Overview();
    Difference before = OverviewDifference();
    ASSERT_GT(before.green, 0);
    ASSERT_EQ(before.other, 0);
    // The first leaf's box meets the rectangle's top edge.
    const TreeItem &leaf = o->items[2];
    Input(overview, QGUI_EVENT_MOTION, WorldToPixelX(o, leaf.x + leaf.width / 2), WorldToPixelY(o, leaf.y), 0);
    ASSERT_EQ(o->hoveredItem, 2);
    Input(overview, QGUI_EVENT_MOTION, o->viewWidth - 2, o->viewHeight - 2, 0);
    ASSERT_EQ(o->hoveredItem, 0);
    Difference after = OverviewDifference();
    EXPECT_EQ(after.green, before.green);
    EXPECT_EQ(after.other, 0);
}

// A node drag across other nodes (each move changing the hover highlight):
// after the release the detail screen is its off-screen image, and the
// overview's is its image plus the rectangle.
TEST_F(Navigation, DragAndHoverLeaveNoResidue)
{
    TestNode *root = tree.Fan(12);
    for (TestNode *n = root->firstChild; n != nullptr; n = n->nextSibling) n->selected = true;
    Show(root);
    NodeTreeView *v = Detail();
    Input(detail, QGUI_EVENT_PRESS, v->items[2].x + 3, v->items[2].y, 1);
    for (int i = 3; i <= 8; ++i) Input(detail, QGUI_EVENT_MOTION, v->items[i].x + 3 + i, v->items[i].y, 1);
    EXPECT_GT(ScreenDiffersFromOffscreen(detail), 0);
    Input(detail, QGUI_EVENT_RELEASE, v->items[8].x + 3, v->items[8].y, 1);
    MoveAway(detail);
    EXPECT_EQ(ScreenDiffersFromOffscreen(detail), 0);
    Difference o = OverviewDifference();
    EXPECT_GT(o.green, 0);
    EXPECT_EQ(o.other, 0);
}

TEST_F(Navigation, WheelScrollsAndControlWheelChangesTheWidthAroundThePointer)
{
    Show(tree.Fan(80));
    NodeTreeView *v = Detail();
    ScrollViewTo(detail, 100, 400);
    int notch = QApplication::wheelScrollLines() * 20;
    struct Case {
        const char *name;
        QPoint pixels, angle;
        Qt::KeyboardModifiers mods;
        int x, y;  // the origin after the event
    };
    const Case cases[] = {
        {"wheel toward the user scrolls down", {}, {0, -120}, Qt::NoModifier, 100, 400 + notch},
        {"wheel away scrolls up", {}, {0, 120}, Qt::NoModifier, 100, 400},
        {"Shift+wheel scrolls across", {}, {0, -120}, Qt::ShiftModifier, 100 + notch, 400},
        {"touchpad pixels scroll as they are", {7, -5}, {}, Qt::NoModifier, 100 + notch - 7, 405},
        {"wheel far away stops at the top", {}, {0, 120 * 100}, Qt::NoModifier, 100 + notch - 7, 0},
    };
    for (const Case &c : cases) {
        Wheel(detail, c.pixels, c.angle, c.mods);
        EXPECT_EQ(v->originX, c.x) << c.name;
        EXPECT_EQ(v->originY, c.y) << c.name;
        EXPECT_EQ(Overview()->visibleRect.x, c.x) << c.name;
    }
    // One notch of Ctrl+wheel: 1.25 times as wide, the drawing's point under
    // the pointer staying under it.
    ScrollViewTo(detail, 200, 0);
    int px = 150, before = v->extentWidth;
    double fraction = (200.0 + px) / before;
    Wheel(detail, {}, {0, 120}, Qt::ControlModifier, QPointF(px, 50));
    EXPECT_EQ(drawingWidth, 1500);
    EXPECT_EQ(v->extentWidth, 1500);
    EXPECT_EQ(v->originX, static_cast<int>(fraction * 1500) - px);
    Wheel(detail, {}, {0, -120}, Qt::ControlModifier, QPointF(px, 50));
    EXPECT_EQ(drawingWidth, 1200);
}

TEST_F(Navigation, KeysScrollTheDetailViewAndControlZeroFitsTheWidth)
{
    Show(tree.Fan(80));
    NodeTreeView *v = Detail();
    ScrollViewTo(detail, 100, 400);
    Widget(detail)->setFocus();
    int page = v->viewHeight - 20, bottom = v->extentHeight - v->viewHeight;
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int x, y;
    };
    const Case cases[] = {
        {Qt::Key_Down, Qt::NoModifier, 100, 420},       {Qt::Key_Up, Qt::NoModifier, 100, 400},
        {Qt::Key_Right, Qt::NoModifier, 120, 400},      {Qt::Key_Left, Qt::NoModifier, 100, 400},
        {Qt::Key_PageDown, Qt::NoModifier, 100, 400 + page}, {Qt::Key_PageUp, Qt::NoModifier, 100, 400},
        {Qt::Key_End, Qt::NoModifier, 100, bottom},     {Qt::Key_Home, Qt::NoModifier, 100, 0},
        {Qt::Key_Up, Qt::NoModifier, 100, 0},
    };
    for (const Case &c : cases) {
        QTest::keyClick(Widget(detail), c.key, c.mods);
        EXPECT_EQ(v->originX, c.x) << c.key;
        EXPECT_EQ(v->originY, c.y) << c.key;
    }
    QTest::keyClick(Widget(detail), Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(drawingWidth, v->viewWidth);
    EXPECT_EQ(v->extentWidth, v->viewWidth);
    EXPECT_EQ(v->originX, 0);
}

// Going to a leaf by a part of its title: the detail view centres it, the
// overview's rectangle follows, both views mark it; the same text again goes
// on to the next match (wrapping round), a press removes the mark.
TEST_F(Navigation, FindGoesToTheNextMatchingLeafAndMarksItUntilAPress)
{
    Show(Balanced(tree, 0, 300));
    NodeTreeView *d = Detail(), *o = Overview();
    std::vector<const char *> titles(400);
    ASSERT_EQ(NodeTreeLeafTitles(detail, titles.data(), 400), 300);
    EXPECT_STREQ(titles[0], "leaf 0");
    EXPECT_STREQ(titles[299], "leaf 299");
    auto leafNamed = [&](const std::string &title) {
        for (int i = 1; i <= ItemCount(d); ++i)
            if (d->items[i].firstChildItem == 0 && title == TestTitle(d->items[i].node)) return i;
        return 0;
    };
    struct Case {
        const char *text;
        int next;
        const char *found;  // null: no leaf matches
    };
    const Case cases[] = {
        {"LEAF 250", 0, "leaf 250"}, {"af 25", 0, "leaf 25"},  {"af 25", 1, "leaf 250"},
        {"af 25", 1, "leaf 251"},    {"af 299", 1, "leaf 299"}, {"af 299", 1, "leaf 299"},
        {"leaf 7", 1, "leaf 7"},     {"leaf 7", 1, "leaf 70"},  {"nothing", 0, nullptr},
        {"", 0, nullptr},
    };
    for (const Case &c : cases) {
        int before = d->foundItem;
        int found = NodeTreeFindLeaf(detail, c.text, c.next);
        if (c.found == nullptr) {
            EXPECT_EQ(found, 0) << c.text;
            EXPECT_EQ(d->foundItem, before) << c.text;
            continue;
        }
        ASSERT_EQ(found, 1) << c.text;
        int index = leafNamed(c.found);
        EXPECT_EQ(d->foundItem, index) << c.text;
        EXPECT_EQ(o->foundItem, index) << c.text;
        const TreeItem &leaf = d->items[index];
        int centreY = leaf.y - d->originY;
        if (d->originY > 0 && d->originY < d->extentHeight - d->viewHeight) {
            EXPECT_EQ(centreY, d->viewHeight / 2) << c.text;
        }
        EXPECT_GE(centreY, 0) << c.text;
        EXPECT_LT(centreY, d->viewHeight) << c.text;
        EXPECT_EQ(o->visibleRect.y, d->originY) << c.text;
    }
    // The mark is in both off-screen images; a press anywhere removes it.
    int marked = d->foundItem;
    ASSERT_NE(marked, 0);
    EXPECT_EQ(OffscreenPixel(detail, d->items[marked].x - 2 - d->originX, d->items[marked].y - d->originY),
              0xffff00ffu);
    Input(detail, QGUI_EVENT_PRESS, 2, 2, 1);
    Input(detail, QGUI_EVENT_RELEASE, 2, 2, 1);
    EXPECT_EQ(d->foundItem, 0);
    EXPECT_EQ(o->foundItem, 0);
    EXPECT_NE(OffscreenPixel(detail, d->items[marked].x - 2 - d->originX, d->items[marked].y - d->originY),
              0xffff00ffu);
}

// 2048 and 10000 leaves: the rectangle stays at least 12 pixels each way,
// one pixel of dragging moves the detail view by at most its height / 12,
// and the overview draws a connection to every leaf.
TEST_F(Navigation, LargeTreesKeepARectangleToGrabAndEveryConnection)
{
    for (int leaves : {2048, 10000}) {
        Show(Balanced(tree, 0, leaves));
        NodeTreeView *o = Overview(), *d = Detail();
        EXPECT_NE(o->scaleX, o->scaleY) << leaves;  // the uniform scale would leave a sliver
        auto [width, height] = RectSize();
        EXPECT_GE(width, 12) << leaves;
        EXPECT_GE(height, 12) << leaves;
        // Grab the rectangle at its centre and move one pixel down, then one right.
        int cx = -1, cy = -1;
        for (int y = 0; y < o->viewHeight && cy < 0; ++y)
            for (int x = 0; x < o->viewWidth; ++x)
                if (InsideVisibleRect(o, x, y)) {
                    cx = x + width / 2;
                    cy = y + height / 2;
                    break;
                }
        Input(overview, QGUI_EVENT_PRESS, cx, cy, 1);
        ASSERT_EQ(o->draggingRect, 1) << leaves;
        int y0 = d->originY;
        Input(overview, QGUI_EVENT_MOTION, cx, cy + 1, 1);
        EXPECT_GT(d->originY, y0) << leaves;
        EXPECT_LE(d->originY - y0, d->viewHeight / 12) << leaves;
        Input(overview, QGUI_EVENT_RELEASE, cx, cy + 1, 1);
        // Each leaf's connection: the pixel halfway between the leaf's right
        // edge and its parent's column, on the leaf's row.
        int missing = 0;
        uint32_t background = OffscreenPixel(overview, o->viewWidth - 1, 0);
        for (int i = 1; i <= ItemCount(o); ++i) {
            const TreeItem &leaf = o->items[i];
            if (leaf.firstChildItem != 0) continue;
            int px = WorldToPixelX(o, (leaf.x + leaf.width + o->items[leaf.parentItem].x) / 2);
            if (OffscreenPixel(overview, px, WorldToPixelY(o, leaf.y)) == background) ++missing;
        }
        EXPECT_EQ(missing, 0) << leaves;
        if (const char *dir = std::getenv("NODETREE_OVERVIEW_PNG_DIR"))
            qgut_CanvasSavePng(Canvas(overview), (std::string(dir) + "/overview-" + std::to_string(leaves) + ".png").c_str(), nullptr);
    }
}

}  // namespace
