// The cut of the dendrogram. Memberships come from the merge list exactly as
// `sigarbor cluster --cut-*` computes them, so that the colours on screen,
// the saved memberships and the command line always agree; a node is in a
// cluster when all its leaves are.
#include "tool/cut.h"

#include <cmath>

#include "analysis/tree_cut.h"
#include "tool/callbacks.h"
#include "tool/tool.h"

namespace {

// The Okabe-Ito colours less black (the connections above the cut) and
// yellow (the selection): distinct for the colour-blind, readable on the
// grey faces and in print. The primitives rewrite kind and alpha with the
// values they already hold, so handing these out as writable is harmless.
QColour palette[] = {
    {0, 0.902, 0.624, 0.0, 1.0},    // orange
    {0, 0.337, 0.706, 0.914, 1.0},  // sky blue
    {0, 0.0, 0.620, 0.451, 1.0},    // bluish green
    {0, 0.0, 0.447, 0.698, 1.0},    // blue
    {0, 0.835, 0.369, 0.0, 1.0},    // vermillion
    {0, 0.800, 0.475, 0.655, 1.0},  // reddish purple
};
constexpr int kPaletteSize = sizeof palette / sizeof palette[0];

// Every node's cluster from the memberships; recursion follows children
// only, so its depth is the tree's height.
int32_t AssignClusters(const ToolState *tool, ClusterNode *node, const std::vector<int> &memberships)
{
    int32_t common = -1;  // -1: no sibling seen yet
    for (; node; node = node->next) {
        if (node->signature) {
            int index = LeafIndex(tool, node);
            node->cluster = index >= 0 && index < (int)memberships.size() ? memberships[index] : 0;
        } else {
            node->cluster = AssignClusters(tool, node->firstChild, memberships);
        }
        common = (common == -1 || common == node->cluster) ? node->cluster : 0;
    }
    return common == -1 ? 0 : common;
}

int32_t PixelOfDistance(const ToolState *tool, double d)
{
    double x = tool->xScale * d + tool->xOffset;
    double right = tool->drawingWidth - tool->margin / 2.0;
    if (!(x <= right)) x = right;  // NaN too
    if (x < tool->margin) x = tool->margin;
    return (int32_t)x;
}

// A cut into k clusters lies half-way between the last merge it applies and
// the first it leaves out; past the root for one cluster, before the first
// merge for as many clusters as leaves.
int32_t CountCutX(const ToolState *tool, int k)
{
    const int n = tool->leafCount;
    const int applied = n - k;
    double before = tool->margin + tool->labelWidth;
    if (applied > 0) before = PixelOfDistance(tool, tool->merges[applied - 1].distance);
    double after = tool->drawingWidth - tool->margin / 2.0;
    if (applied < n - 1) after = PixelOfDistance(tool, tool->merges[applied].distance);
    if (applied >= n - 1) return (int32_t)after;
    return (int32_t)((before + after) / 2.0);
}

int ClampedCount(const ToolState *tool)
{
    int k = tool->cutCount;
    if (k < 1) k = 1;
    if (k > tool->leafCount) k = tool->leafCount;
    return k;
}

}  // namespace

std::vector<int> CutMemberships(const ToolState *tool)
{
    const int n = tool->leafCount;
    if (tool->cutKind == CutNone || !tool->root || n < 1) return {};
    if (n == 1) return {1};
    if (!tool->merges) return {};
    if (tool->cutKind == CutAtHeight) return CutByHeight(tool->merges, n, tool->cutHeight);
    return CutByCount(tool->merges, n, ClampedCount(tool));
}

void ApplyCut(ToolState *tool)
{
    std::vector<int> memberships = CutMemberships(tool);
    AssignClusters(tool, tool->root, memberships);
    tool->clusterCount = 0;
    for (int c : memberships)
        if (c > tool->clusterCount) tool->clusterCount = c;
    tool->cutX = -1;
    if (memberships.empty()) return;
    if (tool->cutKind == CutAtHeight) tool->cutX = PixelOfDistance(tool, tool->cutHeight);
    else if (tool->leafCount > 1) tool->cutX = CountCutX(tool, ClampedCount(tool));
}

void ShowCutReading(ToolState *tool)
{
    if (!tool->frame) return;
    char text[96] = "";
    if (tool->cutX >= 0)
        qfio_Sprintf(text, sizeof text, "cut at %.4lf: %d clusters", CutDistance(tool), tool->clusterCount);
    qgui_FrameMessageDisplay(tool->frame, text);
}

void ShowCut(ToolState *tool)
{
    ApplyCut(tool);
    RedrawViews(tool);  // the views ask for the colours and the line as they draw
    ShowCutReading(tool);
}

std::vector<std::string> SignatureNames(const ToolState *tool)
{
    std::vector<std::string> names;
    const QSignatureSet *set = tool->signatureSet;
    for (int i = 0; set && i < set->count; ++i) {
        const QSignature *s = qsig_SignatureAt(set, i);
        names.push_back(s && s->name ? s->name : "");
    }
    return names;
}

double DistanceAtX(const ToolState *tool, double x)
{
    double d = (x - tool->xOffset) / tool->xScale;
    double lower = tool->originAtMinimum == 1 ? tool->minMergeDistance : 0.0;
    return lower > d ? lower : d;
}

double CutDistance(const ToolState *tool)
{
    if (tool->cutKind == CutAtHeight) return tool->cutHeight;
    return tool->xScale != 0.0 ? DistanceAtX(tool, tool->cutX) : 0.0;
}

QColour *ClusterColour(int32_t cluster)
{
    if (cluster <= 0) return nullptr;
    return &palette[(cluster - 1) % kPaletteSize];
}
