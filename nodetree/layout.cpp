// Flattening and layout of the client's tree. Recursion follows the depth of
// the client's tree; siblings are walked iteratively.
#include "nodetree/layout.h"

#include <cstring>

#include "nodetree/offscreen.h"

namespace {

// World units between the leaf column (normal scale 0) and a node of any
// positive scale, so that a merge at a tiny height never sits on its leaves.
constexpr int32_t MergeColumnGap = 34;

void *ChildOf(const NodeTreeView *view, void *node)
{
    return view->getNodeChild != nullptr ? view->getNodeChild(node) : nullptr;
}

void *NextOf(const NodeTreeView *view, void *node)
{
    return view->getNodeNext != nullptr ? view->getNodeNext(node) : nullptr;
}

int NodeHeight(const NodeTreeView *view, void *node)
{
    return view->getNodeHeight != nullptr ? view->getNodeHeight(node) : view->defaultNodeHeight;
}

int CountNodes(const NodeTreeView *view, void *node)
{
    int count = 0;
    for (; node != nullptr; node = NextOf(view, node)) count += 1 + CountNodes(view, ChildOf(view, node));
    return count;
}

// Fills the sibling list of node under parent; returns the first index filled.
int FillItems(NodeTreeView *view, void *node, int parent)
{
    int first = 0;
    while (node != nullptr) {
        int i = view->nextItemIndex++;
        if (first == 0) first = i;
        TreeItem &item = view->items[i];
        item.node = node;
        item.title = view->getNodeTitle != nullptr ? view->getNodeTitle(node) : nullptr;
        item.faceColour = view->getNodeFaceColor != nullptr ? QGUI_WORD(view->getNodeFaceColor(node)) : 0;
        item.faceStipple = view->getNodeFaceStipple != nullptr ? QGUI_WORD(view->getNodeFaceStipple(node)) : 0;
        item.parentItem = parent;
        item.firstChildItem = FillItems(view, ChildOf(view, node), i);
        // The next sibling is filled next, so it receives the next free index.
        view->items[i].nextSiblingItem = NextOf(view, node) != nullptr ? view->nextItemIndex : 0;
        node = NextOf(view, node);
    }
    return first;
}

NodeSize MeasureSubtree(NodeTreeView *view, int index)
{
    TreeItem *item = &view->items[index];
    int h = NodeHeight(view, item->node);
    NodeSize size;
    if (item->firstChildItem == 0) {
        size = {MeasureNode(view, index).width + 2 * view->textPadding, h};
    } else {
        int child = item->firstChildItem;
        size = MeasureSubtree(view, child);
        for (child = view->items[child].nextSiblingItem; child != 0; child = view->items[child].nextSiblingItem) {
            NodeSize c = MeasureSubtree(view, child);
            size.height = size.height + view->vertSpacing + c.height;
            if (c.width >= size.width) size.width = c.width;
        }
        size.width = view->horzSpacing + size.width;
    }
    item = &view->items[index];
    item->subtreeWidth = size.width;
    item->subtreeHeight = size.height;
    return size;
}

// The bottom edge of the lowest leaf box of the subtree of index as
// AssignCentres places it; *runningY advances as it does there.
int PackedBottom(const NodeTreeView *view, int index, int *runningY)
{
    const TreeItem &item = view->items[index];
    if (item.firstChildItem == 0) {
        int centre = *runningY + item.subtreeHeight / 2;  // a leaf's subtree height is its own
        *runningY = centre + view->vertSpacing;
        return centre + item.subtreeHeight / 2;
    }
    int bottom = 0;
    for (int child = item.firstChildItem; child != 0; child = view->items[child].nextSiblingItem)
        bottom = PackedBottom(view, child, runningY);
    return bottom;
}

bool BoxMatches(const NodeTreeView *view, const TreeItem &item, int x, int y)
{
    int left = item.x, right = item.x + item.width;
    int top = item.y - item.height / 2, bottom = item.y + item.height / 2;
    bool visible = bottom >= view->originY && top <= view->cornerY && left <= view->cornerX && right >= view->originX;
    return visible && left <= x && x <= right && top <= y && y <= bottom;
}

int HitSiblings(const NodeTreeView *view, int index, int x, int y)
{
    for (; index != 0; index = view->items[index].nextSiblingItem) {
        const TreeItem &item = view->items[index];
        if (BoxMatches(view, item, x, y)) return index;
        if (item.firstChildItem != 0) {
            int hit = HitSiblings(view, item.firstChildItem, x, y);
            if (hit != 0) return hit;
        }
    }
    return 0;
}

}  // namespace

void ReleaseItems(NodeTreeView *view)
{
    qmsc_HeapFree(view->items);
    view->items = nullptr;
    view->nextItemIndex = 0;
    view->foundItem = 0;  // an index into the old array
}

void FlattenTree(NodeTreeView *view)
{
    ReleaseItems(view);
    int n = CountNodes(view, view->rootNode);
    if (n < 1) return;
    size_t bytes = sizeof(TreeItem) * (static_cast<size_t>(n) + 1);
    view->items = static_cast<TreeItem *>(qmsc_HeapMalloc(bytes));
    if (view->items == nullptr) return;  // shown as an empty tree
    std::memset(view->items, 0, bytes);
    view->nextItemIndex = 1;
    view->layoutStale = 1;
    FillItems(view, view->rootNode, 0);
    EnsureOffscreen(view);  // the titles are measured on it
    for (int i = 1; i != 0; i = view->items[i].nextSiblingItem) MeasureSubtree(view, i);
}

NodeSize MeasureNode(NodeTreeView *view, int index)
{
    void *node = view->items[index].node;
    const char *text = view->getNodeTitle != nullptr ? view->getNodeTitle(node) : nullptr;
    NodeSize size = MeasureTitle(view, text);
    if (view->getNodeWidth != nullptr) size.width = view->getNodeWidth(node);
    if (view->getNodeFaceIcon != nullptr) {
        int iconWidth = 0, iconHeight = 0;
        QErrReport *error = nullptr;
        qgui_IconDimensionsGet(view->getNodeFaceIcon(node), &iconWidth, &iconHeight, &error);
        size.width += iconWidth + view->iconGap;
    }
    return size;
}

// The extent is the drawing's bounding box and its margins. The first
// top-level subtree has its leaves packed by AssignCentres: each leaf's box
// starts vertSpacing below the previous leaf's centre, so the subtree ends
// well above the band its subtreeHeight (a full height per leaf) would give.
// Later top-level subtrees keep their bands.
void ComputeExtent(NodeTreeView *view)
{
    if (view->items == nullptr) return;
    int runningY = view->drawingMargin;
    int bottom = PackedBottom(view, 1, &runningY);
    int bandTop = view->drawingMargin, width = 0;
    for (int i = 1; i != 0; i = view->items[i].nextSiblingItem) {
        if (i != 1 && bandTop + view->items[i].subtreeHeight > bottom) bottom = bandTop + view->items[i].subtreeHeight;
        bandTop += view->items[i].subtreeHeight + view->vertSpacing;
        if (view->items[i].subtreeWidth > width) width = view->items[i].subtreeWidth;
    }
    view->extentHeight = bottom + view->drawingMargin;
    view->extentWidth = view->getDrawingWidth != nullptr ? view->getDrawingWidth(view->items[1].node)
                                                         : 2 * view->drawingMargin + width;
}

void AssignPositions(NodeTreeView *view, int index, int x, int y)
{
    while (index != 0) {
        int width = MeasureNode(view, index).width + 2 * view->textPadding;
        TreeItem &item = view->items[index];
        item.width = width;
        item.height = NodeHeight(view, item.node);
        item.y = y + item.subtreeHeight / 2;
        int childX = x + view->horzSpacing;
        if (view->getNodeXPosition != nullptr) {
            item.x = view->getNodeXPosition(item.node);
        } else if (view->getNodeXNormalScale != nullptr) {
            double f = view->getNodeXNormalScale(item.node);
            item.x = static_cast<int32_t>((view->extentWidth - (2 * view->drawingMargin + MergeColumnGap)) * f +
                                          view->drawingMargin);
            if (f != 0.0) item.x += MergeColumnGap;
        } else {
            item.x = x;
        }
        AssignPositions(view, item.firstChildItem, childX, y);
        y = y + view->vertSpacing + view->items[index].subtreeHeight;
        index = view->items[index].nextSiblingItem;
    }
}

void AssignCentres(NodeTreeView *view, int index, int *runningY)
{
    TreeItem *item = &view->items[index];
    if (item->firstChildItem == 0) {
        item->y = *runningY + item->height / 2;
        *runningY = item->y + view->vertSpacing;
        return;
    }
    int lo = 0, hi = 0, k = 0;
    for (int child = item->firstChildItem; child != 0; child = view->items[child].nextSiblingItem) {
        AssignCentres(view, child, runningY);
        int y = view->items[child].y;
        if (k == 0 || y < lo) lo = y;
        if (k == 0 || y > hi) hi = y;
        ++k;
    }
    item->y = lo + (hi - lo) / k;
}

int HitTest(const NodeTreeView *view, int x, int y)
{
    if (view->rootNode == nullptr || view->items == nullptr) return 0;
    return HitSiblings(view, 1, x, y);
}

int ItemCount(const NodeTreeView *view)
{
    return view->items != nullptr ? view->nextItemIndex - 1 : 0;
}

void *NodeOfItem(const NodeTreeView *view, int index)
{
    if (index <= 0 || index > ItemCount(view)) return nullptr;
    return view->items[index].node;
}
