// Node callbacks and selection synchronisation. The views call the node
// callbacks with the node alone, which is why every node carries its owner.
#include "tool/callbacks.h"

#include "tool/cut.h"
#include "tool/tool.h"

namespace {

const char emptyTitle[] = "";  // the title of every inner node; never freed

inline ClusterNode *Node(void *handle) { return static_cast<ClusterNode *>(handle); }

}  // namespace

void *GetNodeNext(void *node) { return node ? Node(node)->next : nullptr; }

void *GetNodeChild(void *node) { return node ? Node(node)->firstChild : nullptr; }

const char *GetNodeTitle(void *node)
{
    const ClusterNode *n = Node(node);
    return (n && n->signature && n->signature->name) ? n->signature->name : emptyTitle;
}

int32_t GetNodeHeight(void *node) { return (node && Node(node)->signature) ? 24 : 12; }

int32_t GetNodeWidth(void *node)
{
    const ClusterNode *n = Node(node);
    return (n && n->signature && n->owner) ? n->owner->labelWidth : 0;
}

int32_t GetNodeXPosition(void *node) { return node ? Node(node)->x : 0; }

QColour *GetNodeFaceColor(void *node)
{
    ClusterNode *n = Node(node);
    if (!n || !n->owner) return nullptr;
    if (n->owner->classColours && n->signature && n->signature->hasColour) return &n->signature->colour;
    return n->owner->faceColour;
}

QColour *GetNodeLineColor(void *node)
{
    const ClusterNode *n = Node(node);
    return (n && n->parent) ? ClusterColour(n->parent->cluster) : nullptr;
}

QColour *GetNodeFrameColor(void *node)
{
    const ClusterNode *n = Node(node);
    return (n && n->signature) ? ClusterColour(n->cluster) : nullptr;
}

int32_t GetNodePosition(void *node)
{
    ClusterNode *n = Node(node);
    if (!n || !n->revealRequest) return 0;
    n->revealRequest = 0;
    return 1;
}

double GetNodeXNormalScale(void *node) { return node ? Node(node)->mergeDistance : 0.0; }

int32_t GetNodeSelected(QguiPart *, void *node, void *) { return node ? Node(node)->selected : 0; }

int32_t GetDrawingWidth(void *node) { return (node && Node(node)->owner) ? Node(node)->owner->drawingWidth : 0; }

// The window's "drawingwidth" field holds hundreds of pixels from 2 to 1000.
constexpr int32_t kFieldMinimumWidth = 200, kFieldMaximumWidth = 100000;

void PutDrawingWidth(QguiPart *, int32_t width, void *data)
{
    auto *tool = static_cast<ToolState *>(data);
    if (!tool) return;
    if (width < kFieldMinimumWidth) width = kFieldMinimumWidth;
    if (width > kFieldMaximumWidth) width = kFieldMaximumWidth;
    tool->drawingWidth = width;
    if (tool->frame) qgui_FrameNumberSet(tool->frame, "drawingwidth", width / 100.0, nullptr);
    RecomputeAndRefresh(tool);
}

void *GetNodeMenu(void *, void *data, const char **menuName)
{
    if (menuName) *menuName = "popupmenu";
    return data ? static_cast<ToolState *>(data)->script : nullptr;
}

// The read-out is formatted with the bounded qfio_Sprintf into 32 bytes:
// a distance whose "%8.4lf" text is longer (beyond about 1e26) is cut to
// 31 characters rather than overflowing the buffer. A cut adds its height
// and the number of clusters.
void MotionCallback(QguiPart *, int32_t x, int32_t, void *data)
{
    auto *tool = static_cast<ToolState *>(data);
    if (!tool || tool->xScale == 0.0) return;
    char text[32];
    qfio_Sprintf(text, sizeof text, "%8.4lf", DistanceAtX(tool, x));
    if (!tool->frame) return;
    if (tool->cutX < 0) return qgui_FrameMessageDisplay(tool->frame, text);
    char cut[96];
    qfio_Sprintf(cut, sizeof cut, "%s    cut at %.4lf: %d clusters", text, CutDistance(tool), tool->clusterCount);
    qgui_FrameMessageDisplay(tool->frame, cut);
}

void ButtonDownCallback(QguiPart *, void *node, void *data)
{
    auto *tool = static_cast<ToolState *>(data);
    if (!tool) return;
    ClearMarks(tool, tool->root);
    if (node) MarkSubtree(tool, Node(node), false);
    RedrawViews(tool);
    // The host's rows are another set's when the tool shows a file of its own.
    if (tool->selectionCallback && !tool->ownFile) tool->selectionCallback(tool->selection, tool->selectionCallbackData);
}

// The signatures are stored inline in the set's list, so identity with
// record i is the address of element i: the index follows from the address.
int LeafIndex(const ToolState *tool, const ClusterNode *leaf)
{
    if (!tool || !leaf || !leaf->signature || !tool->signatureSet || !tool->signatureSet->signatures) return -1;
    const QDynList *list = tool->signatureSet->signatures;
    auto base = reinterpret_cast<uintptr_t>(list->data), at = reinterpret_cast<uintptr_t>(leaf->signature);
    if (at < base || list->elementSize == 0) return -1;
    uintptr_t offset = at - base;
    if (offset % list->elementSize != 0) return -1;
    uintptr_t index = offset / list->elementSize;
    int count = tool->signatureSet->count < list->count ? tool->signatureSet->count : list->count;
    return index < (uintptr_t)count ? (int)index : -1;
}

namespace {

void SetLeafBit(ToolState *tool, const ClusterNode *node, bool on)
{
    if (!node->signature || !tool->signatureSet || !tool->selection) return;
    int index = LeafIndex(tool, node);
    if (index < 0) return;
    if (on)
        qsel_SelectionSet(tool->selection, index);
    else
        qsel_SelectionClear(tool->selection, index);
}

}  // namespace

// Loops over siblings and recurses into children only, so the depth is the
// tree's height, not its size.
void ClearMarks(ToolState *tool, ClusterNode *node)
{
    for (; node; node = node->next) {
        node->selected = 0;
        SetLeafBit(tool, node, false);
        ClearMarks(tool, node->firstChild);
    }
}

void MarkSubtree(ToolState *tool, ClusterNode *node, bool withSiblings)
{
    for (; node; node = withSiblings ? node->next : nullptr) {
        node->selected = 1;
        SetLeafBit(tool, node, true);
        MarkSubtree(tool, node->firstChild, true);
    }
}
