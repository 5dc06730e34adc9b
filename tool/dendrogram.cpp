// Dendrogram construction and scaling. The tree is built bottom-up from the
// merge list: every inner node has the cluster of the merge's lower row as
// first child and that of the higher row as second.
#include "tool/dendrogram.h"

#include "tool/axis.h"
#include "tool/callbacks.h"

#include "tool/cut.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// The signature records of the set, in set order.
QSignature *SignatureAt(QSignatureSet *set, int i)
{
    QErrReport *slot = nullptr;
    auto *s = static_cast<QSignature *>(qdlm_GetAddr(set->signatures, i, &slot));
    qerr_DeleteErrorReportEx(&slot);
    return s;
}

// Truncates a pixel position toward zero; values no 32-bit integer holds
// (an infinite merge distance, an absurd scale) are pinned to the range, and
// +inf / NaN positions go to the right end of the drawing.
int32_t PixelX(double value, int32_t rightEdge)
{
    if (std::isnan(value) || value == HUGE_VAL) return rightEdge;
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return (int32_t)value;
}

void VisitTitles(QguiContext *context, ClusterNode *node, int32_t &width)
{
    for (; node; node = node->next) {
        if (node->signature && node->signature->name) {
            QErrReport *slot = nullptr;
            int left = 0, right = 0, top = 0, bottom = 0;
            qgui_CanvasContextGetStringExtents(context, node->signature->name, &left, &right, &top, &bottom, &slot);
            qerr_DeleteErrorReportEx(&slot);
            if (right - left > width) width = right - left;
        }
        VisitTitles(context, node->firstChild, width);
    }
}

}  // namespace

ClusterNode *NewClusterNode(ToolState *tool)
{
    auto *node = static_cast<ClusterNode *>(qmsc_HeapMalloc(sizeof(ClusterNode)));
    if (!node) return nullptr;
    std::memset(node, 0, sizeof *node);
    node->owner = tool;
    return node;
}

void AppendChild(ClusterNode *parent, ClusterNode *child)
{
    if (!parent || !child) return;
    child->previous = nullptr;
    child->next = nullptr;
    child->parent = parent;
    if (!parent->firstChild) {
        parent->firstChild = child;
        return;
    }
    ClusterNode *last = parent->firstChild;
    while (last->next) last = last->next;
    last->next = child;
    child->previous = last;
}

// Iterative, so that a chain-shaped tree of many thousand leaves (single
// linkage) cannot exhaust the stack: each node is freed once its children are.
void ReleaseDendrogram(ClusterNode *root)
{
    if (root) root->next = nullptr;  // the root's siblings, if any, are not ours
    ClusterNode *node = root;
    while (node) {
        if (node->firstChild) {
            node = node->firstChild;
            continue;
        }
        ClusterNode *up = node->parent, *sibling = node->next;
        if (up) up->firstChild = sibling;
        if (node == root) up = nullptr, sibling = nullptr;
        qmsc_HeapFree(node);
        node = sibling ? sibling : up;
    }
}

ClusterNode **BuildLeafNodes(ToolState *tool, int n)
{
    auto **leaves = static_cast<ClusterNode **>(qmsc_HeapMalloc((size_t)(n > 0 ? n : 1) * sizeof(ClusterNode *)));
    if (!leaves) return nullptr;
    for (int i = 0; i < n; ++i) {
        leaves[i] = NewClusterNode(tool);
        if (!leaves[i]) {  // out of memory: give back what was made
            while (i > 0) qmsc_HeapFree(leaves[--i]);
            qmsc_HeapFree(leaves);
            return nullptr;
        }
        leaves[i]->signature = SignatureAt(tool->signatureSet, i);
        if (tool->selection) leaves[i]->selected = qsel_SelectionIsSet(tool->selection, i);
    }
    return leaves;
}

// Out of memory half-way: releases the partial trees held in the slots and
// puts the previous tree back, as if nothing had been recomputed.
static ClusterNode *AbandonTree(ToolState *tool, ClusterNode **slots, int n, ClusterNode *previous,
                                double previousMin, double previousMax)
{
    for (int r = 0; r < n; ++r) {
        ClusterNode *tree = slots[r];
        if (!tree) continue;
        for (int s = r; s < n; ++s)
            if (slots[s] == tree) slots[s] = nullptr;
        ReleaseDendrogram(tree);
    }
    tool->root = previous;
    tool->minMergeDistance = previousMin;
    tool->maxMergeDistance = previousMax;
    return nullptr;
}

ClusterNode *BuildTree(ToolState *tool, ClusterNode **leaves, const MergeRecord *merges, int n)
{
    ClusterNode *replaced = tool->root;
    const double previousMin = tool->minMergeDistance, previousMax = tool->maxMergeDistance;
    tool->minMergeDistance = DBL_MAX;
    tool->maxMergeDistance = 0.0;
    tool->root = nullptr;
    if (n == 1) tool->root = leaves[0];  // a single signature is its own tree
    if (n < 2) return replaced;
    ClusterNode *node = nullptr;
    for (int m = 0; m + 1 < n; ++m) {
        const MergeRecord &merge = merges[m];
        node = NewClusterNode(tool);
        if (!node) return AbandonTree(tool, leaves, n, replaced, previousMin, previousMax);
        node->mergeDistance = merge.distance;
        ClusterNode *first = leaves[merge.lo], *second = leaves[merge.hi];
        AppendChild(node, first);
        AppendChild(node, second);
        node->selected = (first->selected && second->selected) ? 1 : 0;
        leaves[merge.lo] = leaves[merge.hi] = node;
        // Zero and non-finite distances have no place on a finite axis.
        double d = merge.distance;
        if (d != 0.0 && std::isfinite(d)) {
            if (!(d > tool->minMergeDistance)) tool->minMergeDistance = d;
            if (!(d < tool->maxMergeDistance)) tool->maxMergeDistance = d;
        }
    }
    tool->root = node;
    return replaced;
}

namespace {
// The scratch canvas titles are measured on; released however the
// measurement ends (an allocation failing inside the toolkit throws).
struct MeasuringCanvas {
    QErrReport *slot = nullptr;  // reports of the toolkit calls, dropped unread
    QguiCanvas *canvas = nullptr;
    QguiContext *context = nullptr;
    ~MeasuringCanvas()
    {
        if (context) qgui_CanvasContextDelete(context, &slot);
        if (canvas) qgui_CanvasDelete(canvas, &slot);
        qerr_DeleteErrorReportEx(&slot);
    }
};
}  // namespace

int32_t ComputeLabelWidth(ClusterNode *root)
{
    int32_t width = 0;
    MeasuringCanvas scratch;
    scratch.canvas = qgui_CanvasCreateOffScreen(qgui_GetTheRoot(), 100, 100, 0, &scratch.slot);
    if (scratch.canvas) scratch.context = qgui_CanvasContextCreate(scratch.canvas, &scratch.slot);
    if (scratch.context) {
        qgui_CanvasContextSetFont(scratch.context, "helvetica", &scratch.slot);
        qgui_CanvasContextSetJustification(scratch.context, 0, &scratch.slot);
        VisitTitles(scratch.context, root, width);
    }
    return width;
}

// With the origin at the minimum and a single distinct non-zero distance the
// axis would have no length; the axis then starts at 0, which puts those
// merges at the right edge. Without any non-zero finite merge there is no
// scale (xScale 0: the pointer read-out stays silent).
static bool HaveMerges(const ToolState *tool)
{
    return tool->maxMergeDistance > 0.0 && tool->minMergeDistance <= tool->maxMergeDistance;
}

double AxisOrigin(const ToolState *tool)
{
    double base = tool->originAtMinimum ? tool->minMergeDistance : 0.0;
    if (!HaveMerges(tool) || !(tool->maxMergeDistance - base > 0.0)) base = 0.0;
    return base;
}

void ScaleDendrogram(ToolState *tool)
{
    bool haveMerges = HaveMerges(tool);
    double base = AxisOrigin(tool);
    int32_t available = tool->drawingWidth - (2 * tool->margin + 8) - tool->labelWidth;
    tool->xScale = haveMerges ? available / (tool->maxMergeDistance - base) : 0.0;
    tool->xOffset = (tool->labelWidth + tool->margin + 8) - tool->xScale * base;
    AssignNodeX(tool, tool->root, tool->xScale, tool->xOffset);
    BuildAxis(tool);
}

void AssignNodeX(ToolState *tool, ClusterNode *node, double scale, double offset)
{
    for (; node; node = node->next) {
        if (node->mergeDistance != 0.0)
            node->x = PixelX(scale * node->mergeDistance + offset, tool->drawingWidth - tool->margin);
        else
            node->x = tool->margin;
        AssignNodeX(tool, node->firstChild, scale, offset);
    }
}

void ReleaseDistanceMatrix(ToolState *tool)
{
    qmsc_HeapFree(tool->distanceMatrix);
    tool->distanceMatrix = nullptr;
}

// Recursion follows children only, so its depth is the tree's height.
void MarkFromSelection(ToolState *tool, ClusterNode *node)
{
    for (; node; node = node->next) {
        if (node->signature) {
            int index = LeafIndex(tool, node);
            node->selected = tool->selection && index >= 0 ? qsel_SelectionIsSet(tool->selection, index) : 0;
            continue;
        }
        MarkFromSelection(tool, node->firstChild);
        int32_t all = node->firstChild ? 1 : 0;
        for (ClusterNode *child = node->firstChild; child; child = child->next)
            if (!child->selected) all = 0;
        node->selected = all;
    }
}

namespace {

// The report shown as every report of the tool is, and in the message line.
void ShowReport(ToolState *tool, QErrReport **slot)
{
    if (!*slot) return;
    qerr_PrintErrorReport(*slot, 0, 0);
    if (tool->frame && (*slot)->message) qgui_FrameMessageDisplay(tool->frame, (*slot)->message);
    qerr_DeleteErrorReportEx(slot);
}

// The kept matrix, measured when it is missing or of another measure.
const double *MatrixOfMeasure(ToolState *tool, ClusterNode **leaves, int n, QErrReport **slot)
{
    if (tool->distanceMatrix && tool->matrixMeasure == tool->measure) return tool->distanceMatrix;
    ReleaseDistanceMatrix(tool);
    auto **rows = static_cast<QSignature **>(qmsc_HeapMalloc((size_t)(n > 0 ? n : 1) * sizeof(QSignature *)));
    if (!rows) return nullptr;
    for (int i = 0; i < n; ++i) rows[i] = leaves[i]->signature;
    tool->distanceMatrix = ComputeMeasureMatrix(tool->measure, rows, n, tool->signatureSet->bandCount, 0, slot);
    tool->matrixMeasure = tool->measure;
    ++tool->matrixRuns;
    qmsc_HeapFree(rows);
    return tool->distanceMatrix;
}

// The merges of the current linkage. The kept matrix is clustered through a
// copy; without room for one, or when nothing will cluster it again, it is
// clustered itself and no longer kept.
MergeRecord *Merges(ToolState *tool, ClusterNode **leaves, int n, QErrReport **slot)
{
    const double *matrix = MatrixOfMeasure(tool, leaves, n, slot);
    if (!matrix) return nullptr;
    ++tool->clusteringRuns;
    QErrReport *noCopy = nullptr;
    MergeRecord *merges = tool->keepsMatrix ? ClusterMatrixKeeping(matrix, n, tool->linkage, 0, &noCopy) : nullptr;
    qerr_DeleteErrorReportEx(&noCopy);
    if (merges) return merges;
    merges = ClusterMatrix(tool->distanceMatrix, n, tool->linkage);
    ReleaseDistanceMatrix(tool);
    return merges;
}

void ReleaseLeaves(ClusterNode **leaves, int n)
{
    for (int i = 0; leaves && i < n; ++i) qmsc_HeapFree(leaves[i]);
    qmsc_HeapFree(leaves);
}

// Leaves, merges, tree, label width, scale and cut.
ClusterNode *Recluster(ToolState *tool)
{
    const int n = tool->signatureSet->count > 0 ? tool->signatureSet->count : 0;
    ClusterNode **leaves = BuildLeafNodes(tool, n);
    QErrReport *slot = nullptr;
    MergeRecord *merges = leaves && n >= 2 ? Merges(tool, leaves, n, &slot) : nullptr;
    if (slot) {  // too large: the tree of the signatures cannot be made
        ShowReport(tool, &slot);
        ReleaseLeaves(leaves, n);
        ClusterNode *replaced = tool->root;
        tool->root = nullptr;
        qmsc_HeapFree(tool->merges);
        tool->merges = nullptr;
        tool->leafCount = 0;
        return replaced;
    }
    if (!leaves || (n >= 2 && !merges)) {  // out of memory: the current tree stays as it is
        ReleaseLeaves(leaves, n);
        qmsc_HeapFree(merges);
        return nullptr;
    }
    ClusterNode *previous = tool->root;
    ClusterNode *replaced = BuildTree(tool, leaves, merges, n);
    qmsc_HeapFree(leaves);
    if (previous && tool->root == previous) {  // out of memory: the old tree and its merges stay
        qmsc_HeapFree(merges);
        return nullptr;
    }
    qmsc_HeapFree(tool->merges);  // the cut reads the merges of the tree shown
    tool->merges = merges;
    tool->leafCount = n;
    // The replaced tree must reach the caller, who releases it once the views
    // let go of it: a failed allocation while measuring titles or cutting
    // keeps the label width it had and draws without the cut's colours.
    try {
        tool->labelWidth = ComputeLabelWidth(tool->root);
        ScaleDendrogram(tool);
        ApplyCut(tool);
    } catch (const std::bad_alloc &) {
        ScaleDendrogram(tool);
    }
    return replaced;
}

}  // namespace

ClusterNode *UpdateDendrogram(ToolState *tool, DendrogramStage stage)
{
    if (!tool || !tool->signatureSet) return nullptr;
    if (stage <= STAGE_MATRIX) ReleaseDistanceMatrix(tool);
    if (stage <= STAGE_CLUSTERING || !tool->root) return Recluster(tool);
    if (stage <= STAGE_SCALE) {
        ScaleDendrogram(tool);
        ApplyCut(tool);
    }
    MarkFromSelection(tool, tool->root);
    return nullptr;
}

ClusterNode *RecomputeDendrogram(ToolState *tool) { return UpdateDendrogram(tool, STAGE_MATRIX); }
