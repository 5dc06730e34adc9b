// Dendrogram construction, scaling, the node callbacks, the pointer
// read-out and the selection, on trees built from known merges and through
// the real toolkit offscreen.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <string>

#include "tool/callbacks.h"
#include "tool/dendrogram.h"
#include "tool_fixture.h"

namespace {

// A tool without a window: enough for construction and scaling.
struct Headless {
    // Zeroed, so the tree starts out empty; the destructor releases whatever tree the root holds
    // at the end of a test.
    ToolState tool{};
    Headless()
    {
        // With a margin of 10 on both sides, leaves sit at x = 10 and the highest finite merge at
        // 500 - 10 = 490, the numbers the tests below expect.
        tool.drawingWidth = 500;
        tool.margin = 10;
    }
    ~Headless() { ReleaseDendrogram(tool.root); }
};

// Leaves without signatures stand in for n signatures.
ClusterNode **Leaves(ToolState *tool, int n, std::vector<int> selected = {})
{
    // The caller frees this array with qmsc_HeapFree once the tree is built; the nodes in it pass
    // to the tree and are released with it.
    auto **leaves = static_cast<ClusterNode **>(qmsc_HeapMalloc(n * sizeof(ClusterNode *)));
    for (int i = 0; i < n; ++i) {
        leaves[i] = NewClusterNode(tool);
        // Marks the leaves whose index is listed; the marks of inner nodes are left to BuildTree.
        for (int s : selected) leaves[i]->selected |= (s == i);
    }
    return leaves;
}

TEST(Dendrogram, ScalingOfTwoSignatures)
{
    Headless h;
    ClusterNode **leaves = Leaves(&h.tool, 2);
    ClusterNode *first = leaves[0], *second = leaves[1];
    // n leaves need n - 1 merges, and the array has n entries, so the last one is a blank.
    MergeRecord merges[2] = {{0, 1, 2.0}, {}};
    // The return value is the tree that was replaced, null here because there was none.
    EXPECT_EQ(BuildTree(&h.tool, leaves, merges, 2), nullptr);
    qmsc_HeapFree(leaves);
    h.tool.labelWidth = 40;
    ScaleDendrogram(&h.tool);
    // The axis runs from 58 (margin 10, label 40 and a gap of 8) to 490, which is 432 pixels for a
    // distance of 2, or 216 per unit. The merge then lands on 216 * 2 + 58 = 490.
    EXPECT_EQ(h.tool.xScale, 216.0);
    EXPECT_EQ(h.tool.xOffset, 58.0);
    EXPECT_EQ(h.tool.root->x, 490);
    EXPECT_EQ(first->x, 10);
    EXPECT_EQ(second->x, 10);
    EXPECT_EQ(h.tool.root->firstChild, first);
    EXPECT_EQ(first->next, second);
    EXPECT_EQ(second->previous, first);
    EXPECT_EQ(first->parent, h.tool.root);
    // The origin at the minimum of a single distinct distance: the axis
    // starts at 0 instead, which keeps the merge at the right edge.
    h.tool.originAtMinimum = 1;
    ScaleDendrogram(&h.tool);
    EXPECT_EQ(h.tool.root->x, 490);
    // Measured from its own minimum, the only distance would span 2 - 2 = 0, and dividing by that
    // gives no usable scale.
    EXPECT_TRUE(std::isfinite(h.tool.xScale) && h.tool.xScale > 0);
}

TEST(Dendrogram, ZeroMergesSelectionAndExtremes)
{
    Headless h;
    ClusterNode **leaves = Leaves(&h.tool, 4, {0, 1, 3});
    // Keeps the node pointers, as the array is freed once the tree is built while the nodes live
    // on in it.
    ClusterNode *leaf[4] = {leaves[0], leaves[1], leaves[2], leaves[3]};
    // In the third record 0 and 2 stand for the clusters that already hold leaves 0 and 2, so it
    // joins the two pairs.
    MergeRecord merges[4] = {{0, 1, 0.0}, {2, 3, 1.5}, {0, 2, 4.0}, {}};
    BuildTree(&h.tool, leaves, merges, 4);
    qmsc_HeapFree(leaves);
    EXPECT_EQ(h.tool.minMergeDistance, 1.5);  // 0.0 is left out
    EXPECT_EQ(h.tool.maxMergeDistance, 4.0);
    ClusterNode *zero = leaf[0]->parent, *other = leaf[2]->parent;
    EXPECT_EQ(zero->selected, 1);   // both children selected
    EXPECT_EQ(other->selected, 0);  // only one
    // Follows from the line above: one child that is not fully selected keeps every node over it
    // unselected.
    EXPECT_EQ(h.tool.root->selected, 0);
    h.tool.labelWidth = 0;
    h.tool.originAtMinimum = 1;
    ScaleDendrogram(&h.tool);
    EXPECT_EQ(zero->x, h.tool.margin);  // a merge at 0.0 sits with the leaves
    // With no label the axis starts at 10 + 0 + 8 = 18, which now stands for 1.5. The remaining
    // 472 pixels cover 4.0 - 1.5, so the root still reaches 490. Had 0.0 counted as the minimum,
    // this merge would lie at 18 + 1.5 * 118 = 195.
    EXPECT_EQ(other->x, 18);            // the lowest merge at the base
    EXPECT_EQ(h.tool.root->x, 490);
}

TEST(Dendrogram, FewerThanTwoSignaturesAndInfiniteMerges)
{
    Headless h;
    ClusterNode **one = Leaves(&h.tool, 1);
    ClusterNode *leaf = one[0];
    BuildTree(&h.tool, one, nullptr, 1);
    qmsc_HeapFree(one);
    EXPECT_EQ(h.tool.root, leaf);  // the single leaf is the tree
    ScaleDendrogram(&h.tool);
    EXPECT_EQ(h.tool.xScale, 0.0);  // no axis: the read-out stays silent
    EXPECT_EQ(leaf->x, 10);
    ClusterNode **none = Leaves(&h.tool, 0);
    // An empty set clears the root and hands back the former tree, here the single leaf. BuildTree
    // does not release it, so the test must.
    ClusterNode *replaced = BuildTree(&h.tool, none, nullptr, 0);
    qmsc_HeapFree(none);
    EXPECT_EQ(replaced, leaf);
    EXPECT_EQ(h.tool.root, nullptr);
    ReleaseDendrogram(replaced);
    // A pair at no finite distance goes to the right edge.
    ClusterNode **three = Leaves(&h.tool, 3);
    MergeRecord merges[3] = {{0, 1, 3.0}, {0, 2, HUGE_VAL}, {}};
    BuildTree(&h.tool, three, merges, 3);
    qmsc_HeapFree(three);
    ScaleDendrogram(&h.tool);
    // The infinite distance is kept out of the maximum; otherwise the scale would be useless for
    // the finite merge.
    EXPECT_EQ(h.tool.maxMergeDistance, 3.0);
    EXPECT_EQ(h.tool.root->x, h.tool.drawingWidth - h.tool.margin);
    // 3.0 is the largest finite distance, so this merge reaches the right edge too and shares its
    // x with the infinite one above it.
    EXPECT_EQ(h.tool.root->firstChild->x, h.tool.drawingWidth - h.tool.margin);
}

TEST(Dendrogram, DeepTreesAreReleased)
{
    Headless h;
    const int n = 200000;  // a chain: recursion this deep would be fatal
    ClusterNode **leaves = Leaves(&h.tool, n);
    std::vector<MergeRecord> merges(n);
    // Every merge adds the next leaf to the cluster of leaf 0, so the tree becomes n - 1 levels
    // deep. Distances grow by 1 to keep the merges in order.
    for (int m = 0; m + 1 < n; ++m) merges[m] = {0, m + 1, 1.0 + m};
    // Read after the leaves and their array exist but before any inner node does.
    long before = qmsc_HeapLiveBlocks();
    BuildTree(&h.tool, leaves, merges.data(), n);
    qmsc_HeapFree(leaves);
    ReleaseDendrogram(h.tool.root);
    // The destructor of Headless releases the root as well, so it must not find the tree that has
    // just been released.
    h.tool.root = nullptr;
    // The n - 1 inner nodes were both made and released since the count was taken, so they cancel
    // out; one still held would make the number larger.
    EXPECT_EQ(qmsc_HeapLiveBlocks(), before - 1 - n);  // the leaf array and every leaf
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartToolkit();
        tool = ToolInit();
        ASSERT_NE(tool->frame, nullptr);
        // The distances are easy to follow by hand: 1 between the first two points, 3 between the
        // last two, and 9 as the shortest way from one pair to the other.
        QSignatureSet *set = MakeSet({"a", "bb", "c", "a much longer name"}, {{0, 0}, {1, 0}, {10, 0}, {10, 3}});
        ToolLoadSignatures(tool, set, nullptr);
        DeleteSet(set);
        // Single linkage merges (0,1,1), (2,3,3), (0,2,9): a, bb | c, long.
        tool->selectionCallback = [](QSelection *selection, void *data) {
            auto *self = static_cast<WindowTest *>(data);
            self->calls++;
            self->reported = selection;
        };
        // Passes the fixture itself as the callback's data, so each report raises the count and
        // records which selection was handed over.
        tool->selectionCallbackData = this;
    }
    void TearDown() override { DestroyTool(tool); }
    ClusterNode *Leaf(int i)
    {
        // Stays null when no node carries the wanted signature.
        ClusterNode *found = nullptr;
        Find(tool->root, i, found);
        return found;
    }
    void Find(ClusterNode *node, int i, ClusterNode *&found)
    {
        for (; node; node = node->next) {
            // Compares addresses, not names, so the node must point into the tool's own set.
            if (node->signature == qsig_SignatureAt(tool->signatureSet, i)) found = node;
            Find(node->firstChild, i, found);
        }
    }
    // Reads the tool's selection as text, signature 0 first: "0011" means that the last two are
    // selected. It needs a selection to have been given to the tool.
    std::string Bits()
    {
        std::string s;
        for (int i = 0; i < 4; ++i) s += qsel_SelectionIsSet(tool->selection, i) ? '1' : '0';
        return s;
    }
    ToolState *tool = nullptr;
    int calls = 0;
    QSelection *reported = nullptr;
};

TEST_F(WindowTest, NodeCallbacksAnswer)
{
    // The root's first child is the merge of "a" and "bb", an inner node, so each callback can be
    // tried on a leaf, on an inner node and on null.
    ClusterNode *leaf = Leaf(3), *inner = tool->root->firstChild;
    ASSERT_TRUE(leaf && inner && !inner->signature);
    EXPECT_EQ(GetNodeNext(inner), inner->next);
    EXPECT_EQ(GetNodeNext(nullptr), nullptr);
    EXPECT_EQ(GetNodeChild(tool->root), inner);
    EXPECT_EQ(GetNodeChild(nullptr), nullptr);
    EXPECT_STREQ(GetNodeTitle(leaf), "a much longer name");
    EXPECT_STREQ(GetNodeTitle(inner), "");
    EXPECT_STREQ(GetNodeTitle(nullptr), "");
    EXPECT_EQ(GetNodeHeight(leaf), 24);
    EXPECT_EQ(GetNodeHeight(inner), 12);
    EXPECT_EQ(GetNodeHeight(nullptr), 12);
    EXPECT_EQ(GetNodeWidth(leaf), tool->labelWidth);
    EXPECT_EQ(GetNodeWidth(inner), 0);
    EXPECT_EQ(GetNodeWidth(nullptr), 0);
    EXPECT_EQ(GetNodeXPosition(tool->root), tool->root->x);
    EXPECT_EQ(GetNodeXPosition(nullptr), 0);
    EXPECT_EQ(GetNodeFaceColor(leaf), tool->faceColour);
    EXPECT_EQ(GetNodeFaceColor(inner), tool->faceColour);
    EXPECT_EQ(GetNodeFaceColor(nullptr), nullptr);
    EXPECT_EQ(GetNodePosition(leaf), 0);
    leaf->revealRequest = 1;
    EXPECT_EQ(GetNodePosition(leaf), 1);
    EXPECT_EQ(GetNodePosition(leaf), 0);  // one shot
    // The root's own merge distance, not a pixel position.
    EXPECT_EQ(GetNodeXNormalScale(tool->root), 9.0);
    EXPECT_EQ(GetNodeSelected(tool->detailPart, nullptr, tool), 0);
    EXPECT_EQ(GetDrawingWidth(tool->root), tool->drawingWidth);
    const char *menu = nullptr;
    EXPECT_EQ(GetNodeMenu(nullptr, tool, &menu), tool->script);
    EXPECT_STREQ(menu, "popupmenu");
    // The callback gives only a menu's name, so the script must really contain a menu of that
    // name.
    EXPECT_NE(qgui_FindMenu(tool->script, menu), nullptr);
}

TEST_F(WindowTest, LabelWidthIsTheWidestTitle)
{
    int32_t wide = tool->labelWidth;
    EXPECT_GT(wide, 0);
    // Measured the same way, the short titles are narrower.
    QSignatureSet *set = MakeSet({"a", "bb", "c", "d"}, {{0, 0}, {1, 0}, {10, 0}, {10, 3}});
    // Loads into the same tool again, so the label width has to be measured anew and may shrink;
    // keeping the largest width seen so far would fail here.
    ToolLoadSignatures(tool, set, nullptr);
    DeleteSet(set);
    EXPECT_GT(tool->labelWidth, 0);
    EXPECT_LT(tool->labelWidth, wide);
    EXPECT_EQ(ComputeLabelWidth(nullptr), 0);
}

TEST_F(WindowTest, PointerReadOut)
{
    auto readOut = [&](int x) {
        MotionCallback(tool->detailPart, x, 5, tool);
        return std::string(qgut_FrameMessage(tool->frame));
    };
    ASSERT_GT(tool->xScale, 0.0);
    // A position left of the axis would work out negative, and is shown as the axis start instead.
    EXPECT_EQ(readOut(0), "  0.0000");  // left of the origin
    int right = tool->drawingWidth - tool->margin;
    EXPECT_EQ(readOut(right), "  9.0000");
    Invoke(tool, "setorigin", "originminimum");
    // The same pixel now reads 1, because the axis starts at the lowest merge and the read-out
    // stops there rather than at 0.
    EXPECT_EQ(readOut(0), "  1.0000");  // minMergeDistance
    EXPECT_EQ(readOut(right), "  9.0000");
    char expected[64];
    // The inverse of the scaling: take off the offset, then divide by the pixels per unit.
    double d = ((double)(right - 100) - tool->xOffset) / tool->xScale;
    std::snprintf(expected, sizeof expected, "%8.4lf", d);
    EXPECT_EQ(readOut(right - 100), expected);
    // A distance too long for the buffer is cut, not overflowed.
    tool->xScale = 1e-300;
    // Some hundreds of pixels divided by 1e-300 is still finite but has about 300 digits before
    // the point; 31 characters of it are shown.
    EXPECT_EQ(readOut(right).size(), 31u);
    tool->xScale = 0.0;
    MotionCallback(tool->detailPart, 1, 1, tool);  // no scale: nothing shown
    // The long message is still there. A new one for a distance such as 9 would have been 8
    // characters.
    EXPECT_EQ(readOut(right).size(), 31u);
}

TEST_F(WindowTest, ClicksSelectClustersAndReportOnce)
{
    // Before the host gave a selection: marks change, the callback gets NULL.
    ButtonDownCallback(tool->detailPart, Leaf(2), tool);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(reported, nullptr);
    EXPECT_EQ(Leaf(2)->selected, 1);
    EXPECT_EQ(Leaf(3)->selected, 0);

    QSelection *host = qsel_SelectionCreate(4);
    qsel_SelectionSet(host, 0);
    qsel_SelectionSet(host, 1);
    ToolSetSelection(tool, host);
    // Destroyed at once, while Bits() below goes on reading the tool's selection, so the tool must
    // not hold on to the host's object.
    qsel_SelectionDestroy(host);
    EXPECT_EQ(calls, 1);  // the host's own change is not reported back
    EXPECT_EQ(Bits(), "1100");
    // Leaves 0 and 1 are both selected, so the mark goes up to their parent; the root also covers
    // the other two and stays clear.
    EXPECT_EQ(Leaf(0)->parent->selected, 1);
    EXPECT_EQ(tool->root->selected, 0);

    struct Case {
        const char *what;
        std::function<ClusterNode *()> node;
        const char *bits;
    };
    // The cases run in order on one tool, and each click must replace the selection of the one
    // before: after "1111" the click on empty space has to give "0000".
    const Case cases[] = {
        {"a leaf selects that signature alone", [&] { return Leaf(3); }, "0001"},
        {"an inner node selects exactly its leaves", [&] { return Leaf(2)->parent; }, "0011"},
        {"the root selects everything", [&] { return tool->root; }, "1111"},
        {"empty space clears everything", [&] { return (ClusterNode *)nullptr; }, "0000"},
    };
    for (const Case &c : cases) {
        int before = calls;
        ButtonDownCallback(tool->detailPart, c.node(), tool);
        EXPECT_EQ(calls, before + 1) << c.what;
        EXPECT_EQ(reported, tool->selection) << c.what;
        EXPECT_EQ(Bits(), c.bits) << c.what;
        // The marks on the nodes and the bits of the selection are separate records of the same
        // choice, so both are compared.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(Leaf(i)->selected, c.bits[i] - '0') << c.what;
    }
}

TEST_F(WindowTest, UndefinedDistancesStillGiveAWholeTree)
{
    QSignatureSet *set = MakeSet({"zero", "a", "b", "zero too"}, {{0, 0}, {1, 2}, {2, 1}, {0, 0}});
    // Chosen before the set is loaded, so that the new tree is built with undefined distances from
    // the start.
    Invoke(tool, "setdistance", "distsam");  // a zero vector has no angle
    ToolLoadSignatures(tool, set, nullptr);
    DeleteSet(set);
    EXPECT_EQ(CountLeaves(tool->root), 4);
    // Each zero vector has no angle to any other signature, so the last merge can only happen at
    // infinity, and it is drawn at the right edge.
    EXPECT_TRUE(std::isinf(tool->root->mergeDistance));
    EXPECT_EQ(tool->root->x, tool->drawingWidth - tool->margin);
    // Switching to a distance that has values for these points must rebuild the tree without
    // losing a leaf.
    Invoke(tool, "setdistance", "distscaledmean");
    EXPECT_EQ(CountLeaves(tool->root), 4);
}

}  // namespace
