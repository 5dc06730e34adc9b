// Flattening, layout and hit testing on a real NodeTree part.
#include "frame_fixture.h"
#include "nodetree/geometry.h"
#include "nodetree/layout.h"

namespace {

class Layout : public NodeTreeFrame {};

TEST_F(Layout, TwoChildrenFlattenInPreOrderAndCentreTheParent)
{
    TestNode *a = tree.Leaf("a"), *b = tree.Leaf("b");
    TestNode *root = tree.Parent("root", {a, b});
    ShowTree(root);
    NodeTreeView *v = Detail();
    // Items are numbered from 1, so three nodes fill it[1] to it[3], and a link of 0 means that
    // there is no such item.
    ASSERT_EQ(ItemCount(v), 3);
    const TreeItem *it = v->items;
    EXPECT_EQ(it[1].node, root);
    EXPECT_EQ(it[2].node, a);
    EXPECT_EQ(it[3].node, b);
    EXPECT_EQ(it[1].firstChildItem, 2);
    EXPECT_EQ(it[2].parentItem, 1);
    EXPECT_EQ(it[3].parentItem, 1);
    EXPECT_EQ(it[2].nextSiblingItem, 3);
    EXPECT_EQ(it[3].nextSiblingItem, 0);
    // x is a box's left edge: the root starts at the margin of 20 and its children one spacing of
    // 200 further right.
    EXPECT_EQ(it[1].x, 20);
    EXPECT_EQ(it[2].x, 220);
    EXPECT_EQ(it[3].x, 220);
    // y is a box's centre: margin 20 plus half the height of 24 gives 32. The next leaf follows 12
    // + 15 = 27 lower, at 59.
    EXPECT_EQ(it[2].y, 32);
    EXPECT_EQ(it[3].y, 59);
    // The parent lies below its first child by the children's span divided by their number: 32 +
    // 27 / 2 = 45 in integer arithmetic.
    EXPECT_EQ(it[1].y, 45);
    // The subtree height adds whole heights and gaps, 63 here, although the leaves are placed only
    // 27 apart. It is therefore no measure of the drawn extent.
    EXPECT_EQ(it[1].subtreeHeight, 24 + 15 + 24);
    EXPECT_EQ(v->extentHeight, 59 + 12 + 20);  // the last leaf's bottom and the margin
}

// The extent is the drawing's bounding box plus the margin below it, as the
// boxes the layout placed show it: leaves packed half a height apart, odd
// heights, nesting, and a second top-level tree that keeps its band.
TEST_F(Layout, ExtentEndsWhereTheLowestBoxEnds)
{
    struct Case {
        const char *name;
        TestNode *(*build)(TestTree &tree);
    };
    // The lambdas capture nothing, which lets them convert to the plain function pointer in Case.
    const Case cases[] = {
        {"one leaf", [](TestTree &t) { return t.Leaf("only"); }},
        {"a fan of seven", [](TestTree &t) { return t.Fan(7); }},
        {"odd heights",
         [](TestTree &t) {
             // Odd heights bring in the rounding of height / 2: 31 gives 15 and 17 gives 8. The
             // loop below halves in the same way.
             TestNode *a = t.Leaf("a"), *b = t.Leaf("b");
             a->height = 31;
             b->height = 17;
             return t.Parent("p", {a, t.Parent("q", {b, t.Leaf("c")})});
         }},
        {"two top-level trees",
         [](TestTree &t) {
             TestNode *first = t.Fan(4);
             // A sibling of the root node makes a second top-level tree.
             first->nextSibling = t.Fan(2);
             return first;
         }},
    };
    for (const Case &c : cases) {
        TestNode *root = c.build(tree);  // the fixture's tree outlives the views' references
        ShowTree(root);
        // The root is given again after the height callback so that the tree is flattened with the
        // new heights.
        Set(detail, {{"getnodeheight", QGUI_WORD(TestHeight)}, {"rootnode", QGUI_WORD(root)}});
        RebuildAndRedraw(detail);
        NodeTreeView *v = Detail();
        int bottom = 0;
        // The lowest box need not belong to the last item, so the bottom edges of all items are
        // compared.
        for (int i = 1; i <= ItemCount(v); ++i)
            if (v->items[i].y + v->items[i].height / 2 > bottom) bottom = v->items[i].y + v->items[i].height / 2;
        EXPECT_EQ(v->extentHeight, bottom + v->drawingMargin) << c.name;
    }
}

TEST_F(Layout, ThreeLeavesPutTheParentNearerTheFirst)
{
    TestNode *root = tree.Fan(3);
    ShowTree(root);
    const TreeItem *it = Detail()->items;
    EXPECT_EQ(it[2].y, 32);
    EXPECT_EQ(it[3].y, 59);
    EXPECT_EQ(it[4].y, 86);
    // The span from 32 to 86 is 54, and a third of it puts the parent at 50, above the middle leaf
    // at 59.
    EXPECT_EQ(it[1].y, 32 + 54 / 3);
}

TEST_F(Layout, SubtreeWidthIsSpacingPlusWidestPaddedChild)
{
    TestNode *root = tree.Parent("p", {tree.Leaf("a", 30), tree.Leaf("b", 50)});
    std::vector<QKeywordPair> extra = {{"getnodewidth", QGUI_WORD(TestWidth)}};
    root->width = 10;
    ShowTree(root);
    extra.push_back({"rootnode", QGUI_WORD(root)});  // flattens again with the new widths
    Set(detail, extra);
    const TreeItem *it = Detail()->items;
    // Each width from the callback is padded by 8, so 30 becomes 38 and 50 becomes 58.
    EXPECT_EQ(it[2].subtreeWidth, 38);
    EXPECT_EQ(it[3].subtreeWidth, 58);
    // The root's own width of 10 does not enter the sum; 258 is the spacing of 200 plus the wider
    // child.
    EXPECT_EQ(it[1].subtreeWidth, 200 + 58);
    EXPECT_EQ(it[2].width, 38);
    // The margin of 20 on both sides makes the 40, for an extent of 298.
    EXPECT_EQ(Detail()->extentWidth, 40 + 258);
}

TEST_F(Layout, NormalScalePlacesNodesAcrossTheDrawingWidth)
{
    TestNode *root = tree.Fan(3);
    root->normalScale = 0.0;
    TestNode *l0 = root->firstChild, *l1 = l0->nextSibling, *l2 = l1->nextSibling;
    l0->normalScale = 1.0;
    l1->normalScale = 0.5;
    l2->normalScale = 0.25;
    ShowTree(root);
    Set(detail, {{"getnodexnormalscale", QGUI_WORD(TestNormalScale)}});
    NodeTreeView *v = Detail();
    int w = v->extentWidth;
    // For the scales between 0 and 1 the product is cut to an integer before 34 is added. With w =
    // 474, scale 0.5 gives 200 + 20 + 34 = 254 and 0.25 gives 154. Scale 0 lands on the left
    // margin and scale 1 on w - 20.
    struct Case {
        int item;
        int x;
    } cases[] = {
        {1, 20},
        {2, w - 20},
        {3, static_cast<int>((w - 74) * 0.5 + 20) + 34},
        {4, static_cast<int>((w - 74) * 0.25 + 20) + 34},
    };
    for (const Case &c : cases) EXPECT_EQ(v->items[c.item].x, c.x) << "item " << c.item;
}

TEST_F(Layout, HitsIncludeRightAndBottomEdgesAndEarlierItemsWin)
{
    TestNode *a = tree.Leaf("a", 40), *b = tree.Leaf("b", 40);
    TestNode *root = tree.Parent("root", {a, b});
    root->width = 40;
    root->xPosition = 100;
    a->xPosition = 110;  // overlaps the root's box
    b->xPosition = 300;
    ShowTree(root);
    Set(detail, {{"getnodewidth", QGUI_WORD(TestWidth)}, {"getnodexposition", QGUI_WORD(TestXPosition)}});
    NodeTreeView *v = Detail();
    const TreeItem &ib = v->items[3];
    ASSERT_EQ(ib.x, 300);
    ASSERT_EQ(ib.width, 48);
    // Item 3 covers x 300 to 348 and y 47 to 71, both ends included. The root covers x 100 to 148
    // and item 2 x 110 to 158, so x 115 lies in both and y decides.
    struct Case {
        int x, y, item;
    } cases[] = {
        {300, 59, 3},            // left edge
        {348, 59, 3},            // right edge
        {349, 59, 0},            // one past it
        {320, 59 + 12, 3},       // bottom edge
        {320, 59 - 12, 3},       // top edge
        {320, 59 + 13, 0},
        {115, 40, 1},            // root (33..57) and a (20..44) overlap: the root is earlier
        {115, 25, 2},            // only a
        {10, 10, 0},
    };
    for (const Case &c : cases) EXPECT_EQ(HitTest(v, c.x, c.y), c.item) << c.x << ", " << c.y;
}

TEST_F(Layout, HitTestingSkipsItemsOutsideTheVisibleArea)
{
    TestNode *root = tree.Fan(2);
    ShowTree(root);
    NodeTreeView *v = Detail();
    int x = v->items[2].x + 1, y = v->items[2].y;
    EXPECT_EQ(HitTest(v, x, y), 2);
    // HitTest takes world coordinates, so the same point is asked twice. Scrolling puts the view's
    // left edge 100 units to the right of it, and only that changes the answer.
    ScrollViewTo(detail, x + 100, 0);
    EXPECT_EQ(HitTest(v, x, y), 0);
}

TEST_F(Layout, EmptyTreeHasNoItemsAndHitsNothing)
{
    // A null root leaves the item array null, and a hit test must still answer 0.
    ShowTree(nullptr);
    EXPECT_EQ(Detail()->items, nullptr);
    EXPECT_EQ(HitTest(Detail(), 30, 30), 0);
}

// 5000 leaves are 135000 units tall (their subtree sizes nearly 200000): far
// beyond what 16-bit fields could hold.
TEST_F(Layout, FiveThousandLeavesDoNotWrap)
{
    TestNode *root = tree.Fan(5000);
    ShowTree(root);
    NodeTreeView *v = Detail();
    ASSERT_EQ(ItemCount(v), 5001);
    // 120000 + 74985 = 194985, while the extent below is only 134973 + 64 = 135037.
    EXPECT_EQ(v->items[1].subtreeHeight, 5000 * 24 + 4999 * 15);
    EXPECT_EQ(v->extentHeight, 32 + 4999 * 27 + 12 + 20);
    for (int i = 2; i <= 5001; ++i) ASSERT_EQ(v->items[i].y, 32 + (i - 2) * 27) << "item " << i;
    // The span divided by the 5000 children is just 26, so the parent stays at 58 beside the first
    // leaves, however long the fan is.
    EXPECT_EQ(v->items[1].y, 32 + (4999 * 27) / 5000);
    const TreeItem &last = v->items[5001];
    // The last leaf must be scrolled into view first, since hit testing passes over items outside
    // the visible area.
    ScrollViewTo(detail, 0, last.y - 100);
    EXPECT_EQ(HitTest(v, last.x + 1, last.y), 5001);
}

}  // namespace
