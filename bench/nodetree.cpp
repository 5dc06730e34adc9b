// NodeTree speed: flatten + layout + render of a detail view and an
// overview, a motion event that moves the hover highlight, and an exposure
// that only copies, on an 800 x 600 detail canvas (offscreen toolkit).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "nodetree/layout.h"
#include "nodetree/nodetree.h"
#include "nodetree/view.h"
#include "orvui.h"
#include "orvui_driver.h"

namespace {

// The benchmarks open a frame with a detail and an overview canvas, time one kind of work in the
// loop and close the frame again; except for the text extents case, they also build a synthetic
// tree of these nodes first. The views read the tree through callbacks that cast a void pointer
// back to Node. The nodes are declared before the frame and CloseFrame runs before they leave
// scope, so the tree is still there while the views are. main has to start the toolkit before any
// benchmark runs.
struct Node {
    std::string title;
    Node *child = nullptr;
    Node *next = nullptr;
    int x = 20;  // leaves at the left, each merge level 30 units further right
};

void *Child(void *n) { return static_cast<Node *>(n)->child; }
void *Next(void *n) { return static_cast<Node *>(n)->next; }
// Points into the node's own string, so the pointer holds only until the title is next assigned,
// as Rename does.
const char *Title(void *n) { return static_cast<Node *>(n)->title.c_str(); }
int XPosition(void *n) { return static_cast<Node *>(n)->x; }

// A balanced binary tree over leaves [first, last) built bottom-up, like a dendrogram.
Node *Build(std::deque<Node> &nodes, int first, int last)
{
    // A deque keeps references to its elements valid when it grows at the end, so node survives
    // the recursive calls below; a vector could move it. The range must hold at least one leaf, or
    // the recursion would not end. n leaves give 2n - 1 nodes.
    nodes.emplace_back();
    Node *node = &nodes.back();
    if (last - first == 1) {
        node->title = "signature " + std::to_string(first);
        return node;
    }
    int mid = (first + last) / 2;
    node->title = std::to_string(last - first);
    node->child = Build(nodes, first, mid);
    // Siblings form a list: the second child hangs on the first, and its own null next ends the
    // list.
    node->child->next = Build(nodes, mid, last);
    int below = node->child->x > node->child->next->x ? node->child->x : node->child->next->x;
    // The deeper child decides, so a parent lies right of both. With 5 leaves the halves hold 2
    // and 3, at 50 and 80, and the root comes to 110.
    node->x = below + 30;
    return node;
}

// New titles for every leaf, so that no measurement is known yet.
void Rename(std::deque<Node> &nodes, int generation)
{
    for (Node &node : nodes)
        if (node.child == nullptr) node.title = "sig " + std::to_string(generation) + "/" + std::to_string(&node - &nodes[0]);
}

// OpenFrame looks up the frame and both canvases by these names, and BM_ExposeCopyOnly insists on
// the 800 x 600 of the detail canvas.
const char *const Script = R"(
frame benchframe {
    size 1000 600
    canvas detail at 0 0 size 800 600
    canvas overview at 800 0 size 200 600
}
)";

int Nothing(void *, void *, int, char **) { return 0; }
const QguiCommand Commands[] = {{"nothing", Nothing}, {nullptr, nullptr}};

struct Frame {
    QguiScript *script = nullptr;
    QguiFrame *frame = nullptr;
    QguiPart *detail = nullptr;
    QguiPart *overview = nullptr;
};

Frame OpenFrame()
{
    std::string path = (std::filesystem::temp_directory_path() / ("nodetree_bench_" + std::to_string(getpid()) + ".qsl")).string();
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the parser opens it. The process id in the name keeps concurrent runs apart.
    std::ofstream(path) << Script;
    Frame f;
    QErrReport *error = nullptr;
    f.script = qgui_ParseVa(nullptr, path.c_str(), qgui_GetTheRoot()->display, &error, 1, Commands, nullptr);
    // Removed before the result is tested, so that a failed parse leaves no file behind.
    std::filesystem::remove(path);
    if (f.script == nullptr) std::abort();
    f.frame = qgui_PartFind(f.script, "benchframe");
    f.detail = qgui_FrameFindPart(f.frame, "detail");
    f.overview = qgui_FrameFindPart(f.frame, "overview");
    f.detail->partClass = &NodeTreePartClass;
    f.overview->partClass = &NodeTreePartClass;
    qgui_FrameDisplay(f.frame, &error);
    qgut_ProcessEvents();
    // Each view's list names the other part, so both parts must have been found by now. A null
    // keyword ends the list.
    QKeywordPair overviewList[] = {{"getnodechild", QGUI_WORD(Child)},  {"getnodenext", QGUI_WORD(Next)},
                                   {"getnodetitle", QGUI_WORD(Title)},  {"overview", 1},
                                   {"getnodexposition", QGUI_WORD(XPosition)},
                                   {"detailpart", QGUI_WORD(f.detail)}, {"connectiondraw", 1},
                                   {nullptr, 0}};
    QKeywordPair detailList[] = {{"getnodechild", QGUI_WORD(Child)},      {"getnodenext", QGUI_WORD(Next)},
                                 {"getnodetitle", QGUI_WORD(Title)},      {"overviewpart", QGUI_WORD(f.overview)},
                                 {"getnodexposition", QGUI_WORD(XPosition)},
                                 {"connectiondraw", 1},                   {nullptr, 0}};
    qgui_SetParameterList(f.overview, overviewList, &error);
    qgui_SetParameterList(f.detail, detailList, &error);
    qerr_DeleteErrorReportEx(&error);
    return f;
}

// The frame was found in the script, so the script is freed last; the events in between let the
// toolkit act on the removal while the script still exists.
void CloseFrame(Frame &f)
{
    QErrReport *error = nullptr;
    qgui_FrameRemove(f.frame, &error);
    qgut_ProcessEvents();
    qgui_ParseResultFree(f.script, &error);
    qerr_DeleteErrorReportEx(&error);
}

// The argument is the number of leaves, so 1000 means 1999 nodes. Building the tree and opening
// the frame stay outside the timed loop, and one iteration covers both views.
void BM_RebuildBothViews(benchmark::State &state)
{
    std::deque<Node> nodes;
    Node *root = Build(nodes, 0, static_cast<int>(state.range(0)));
    Frame f = OpenFrame();
    for (auto _ : state) {
        SetRootAndRebuild(f.overview, root);
        SetRootAndRebuild(f.detail, root);
    }
    CloseFrame(f);
}
BENCHMARK(BM_RebuildBothViews)->Arg(1000)->Arg(5000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

// The same as a cut dendrogram is drawn: an axis band with ten numbers and
// a caption, a cut line, and every connection and leaf frame in a colour.
QColour cutColour = {0, 0.9, 0.6, 0.0, 1.0};
// Ignores the node, so every connection and frame gets the same colour.
QColour *Coloured(void *) { return &cutColour; }
// Ten positions 80 apart, parallel to axisLabels; the first and last, 20 and 740, appear again in
// benchAxis.
const int32_t axisX[10] = {20, 100, 180, 260, 340, 420, 500, 580, 660, 740};
const char *const axisLabels[10] = {"0", "10", "20", "30", "40", "50", "60", "70", "80", "90"};
const NodeTreeAxis benchAxis = {10, axisX, axisLabels, 20, 740, "Euclidean, Ward's minimum variance"};
const NodeTreeAxis *Axis(void *) { return &benchAxis; }
// On the scale of Build's positions this falls between the levels at 290 and 320. A tree of 1000
// leaves has ten merge levels, which puts its root at 320.
int CutAt(void *) { return 300; }

void BM_RebuildBothViewsWithAxisAndCut(benchmark::State &state)
{
    std::deque<Node> nodes;
    Node *root = Build(nodes, 0, static_cast<int>(state.range(0)));
    Frame f = OpenFrame();
    QErrReport *error = nullptr;
    // Only the detail view gets the axis and the cut; the colours go to both views. The typed null
    // ends the variable argument list.
    qgui_SetParameters(f.detail, &error, "getaxis", QGUI_WORD(Axis), "getcutposition", QGUI_WORD(CutAt),
                       "getnodelinecolor", QGUI_WORD(Coloured), "getnodeframecolor", QGUI_WORD(Coloured),
                       (const char *)nullptr);
    qgui_SetParameters(f.overview, &error, "getnodelinecolor", QGUI_WORD(Coloured), "getnodeframecolor",
                       QGUI_WORD(Coloured), (const char *)nullptr);
    qerr_DeleteErrorReportEx(&error);
    for (auto _ : state) {
        SetRootAndRebuild(f.overview, root);
        SetRootAndRebuild(f.detail, root);
    }
    CloseFrame(f);
}
BENCHMARK(BM_RebuildBothViewsWithAxisAndCut)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

// The same with titles never measured before (the first showing of a tree).
void BM_RebuildBothViewsNewTitles(benchmark::State &state)
{
    std::deque<Node> nodes;
    Node *root = Build(nodes, 0, static_cast<int>(state.range(0)));
    Frame f = OpenFrame();
    int generation = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The generation is part of each leaf title, so "sig 1/0" becomes "sig 2/0" and extents
        // kept from the last iteration cannot be reused. Renaming is done with the clock paused.
        Rename(nodes, ++generation);
        state.ResumeTiming();
        SetRootAndRebuild(f.overview, root);
        SetRootAndRebuild(f.detail, root);
    }
    CloseFrame(f);
}
BENCHMARK(BM_RebuildBothViewsNewTitles)->Arg(1000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The flag picks the view to rebuild; the other one stays open but is given no tree.
void BM_RebuildOneView(benchmark::State &state, bool overview)
{
    std::deque<Node> nodes;
    Node *root = Build(nodes, 0, static_cast<int>(state.range(0)));
    Frame f = OpenFrame();
    for (auto _ : state) SetRootAndRebuild(overview ? f.overview : f.detail, root);
    CloseFrame(f);
}
BENCHMARK_CAPTURE(BM_RebuildOneView, detail, false)->Arg(1000)->Arg(5000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RebuildOneView, overview, true)->Arg(1000)->Arg(5000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

// One node measurement at a flattening or layout, with its title's extents
// already known (as in every rebuild after the first).
void BM_MeasureNode(benchmark::State &state)
{
    std::deque<Node> nodes;
    Node *root = Build(nodes, 0, 1000);
    Frame f = OpenFrame();
    // This rebuild comes before the loop so that the titles are already measured when timing
    // starts.
    SetRootAndRebuild(f.detail, root);
    NodeTreeView *view = ViewOfPart(f.detail);
    int index = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(MeasureNode(view, index));
        // Items count from 1, as 0 stands for no item. With 5 items, 4 leads to 5 and 5 leads back
        // to 1.
        index = index % ItemCount(view) + 1;
    }
    CloseFrame(f);
}
BENCHMARK(BM_MeasureNode)->Unit(benchmark::kMicrosecond);

// What the toolkit takes to measure one title (font selection and extents).
void BM_ToolkitTextExtents(benchmark::State &state)
{
    Frame f = OpenFrame();
    // No tree is needed here, just the view's off-screen context, which is fetched after this
    // rebuild.
    SetRootAndRebuild(f.detail, nullptr);
    QguiContext *context = ViewOfPart(f.detail)->offscreenContext;
    QErrReport *error = nullptr;
    int left, right, top, bottom;
    for (auto _ : state) {
        // Font and justification are set again in each iteration because their cost belongs to the
        // measurement.
        qgui_CanvasContextSetFont(context, "helvetica", &error);
        qgui_CanvasContextSetJustification(context, 0, &error);
        qgui_CanvasContextGetStringExtents(context, "signature 1234", &left, &right, &top, &bottom, &error);
    }
    qerr_DeleteErrorReportEx(&error);
    CloseFrame(f);
}
BENCHMARK(BM_ToolkitTextExtents)->Unit(benchmark::kMicrosecond);

// Alternates the pointer between two leaves: every event unhighlights one
// node and highlights the other.
void BM_MotionChangingHover(benchmark::State &state)
{
    std::deque<Node> nodes;
    Node *root = Build(nodes, 0, 1000);
    Frame f = OpenFrame();
    SetRootAndRebuild(f.overview, root);
    SetRootAndRebuild(f.detail, root);
    NodeTreeView *view = ViewOfPart(f.detail);
    int leaf = 1;  // the first leaf, at the top left of the drawing
    while (view->items[leaf].firstChildItem != 0) leaf = view->items[leaf].firstChildItem;
    const TreeItem &a = view->items[leaf];
    // A sibling exists because Build gives every inner node two children. With 1000 leaves the
    // left halves shrink to 3 and then 1, so it is the inner node over leaves 1 and 2.
    const TreeItem &b = view->items[view->items[leaf].nextSiblingItem];
    QguiEvent toA = {QGUI_EVENT_MOTION, {a.x + 2, a.y, 0}}, toB = {QGUI_EVENT_MOTION, {b.x + 2, b.y, 0}};
    QguiCanvas *canvas = qgut_PartCanvas(f.detail);
    bool atA = false;
    for (auto _ : state) {
        // The target must change with each event, since a pointer that stays on one node would
        // leave the highlight as it is.
        qgut_CanvasDeliverEvent(canvas, atA ? &toB : &toA);
        atA = !atA;
    }
    // Checked while the view still exists: without a hovered node the loop would have timed motion
    // over empty canvas.
    if (view->hoveredItem == 0) state.SkipWithError("the motion hit no node");
    CloseFrame(f);
}
BENCHMARK(BM_MotionChangingHover)->Unit(benchmark::kMicrosecond);

// An exposure after the first: one copy of the 800 x 600 off-screen canvas.
void BM_ExposeCopyOnly(benchmark::State &state)
{
    std::deque<Node> nodes;
    Node *root = Build(nodes, 0, 1000);
    Frame f = OpenFrame();
    SetRootAndRebuild(f.overview, root);
    SetRootAndRebuild(f.detail, root);
    QguiEvent expose = {QGUI_EVENT_EXPOSE, {0, 0, 0}};
    QguiCanvas *canvas = qgut_PartCanvas(f.detail);
    NodeTreeView *view = ViewOfPart(f.detail);
    // An error set before the loop keeps it from running at all, so no time is reported for
    // another canvas size, and the frame is still closed.
    if (view->viewWidth != 800 || view->viewHeight != 600) state.SkipWithError("canvas is not 800 x 600");
    for (auto _ : state) qgut_CanvasDeliverEvent(canvas, &expose);
    CloseFrame(f);
}
BENCHMARK(BM_ExposeCopyOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv)
{
    // Set before the toolkit starts, which is when Qt reads it. A value already in the environment
    // wins, so the same program can run on a real display.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QErrReport *error = nullptr;
    qgui_Initialize(&argc, argv, &error);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
