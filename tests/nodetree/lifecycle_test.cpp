// A NodeTree part's whole life leaves nothing on the host heap.
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "frame_fixture.h"

namespace {

const char *const Script = R"(
frame lifeframe {
    size 300 200
    canvas detail at 0 0 size 200 200
    canvas overview at 200 0 size 100 200
}
menu nodemenu { item first "First" { call nothing } }
)";

int Nothing(void *, void *, int, char **) { return 0; }
const QguiCommand Commands[] = {{"nothing", Nothing}, {nullptr, nullptr}};

// Cycle sets this before it registers MenuSource. The script belongs to Cycle, which frees it at
// its end, so the pointer is of use only while that cycle runs.
QguiScript *menuScript = nullptr;
// A menu callback that answers in two parts: the script is the return value, and the menu's name
// within it goes out through the last argument.
void *MenuSource(void *, void *, const char **name)
{
    *name = "nodemenu";
    return menuScript;
}

// Parse, show, use and close one frame with two NodeTree parts.
void Cycle(const std::string &path)
{
    // One error pointer is passed through nearly all calls of the cycle and checked once at the
    // end, before it is deleted.
    QErrReport *error = nullptr;
    QguiScript *script = qgui_ParseVa(nullptr, path.c_str(), qgui_GetTheRoot()->display, &error, 1, Commands, nullptr);
    ASSERT_NE(script, nullptr);
    menuScript = script;
    QguiFrame *frame = qgui_PartFind(script, "lifeframe");
    QguiPart *detail = qgui_FrameFindPart(frame, "detail"), *overview = qgui_FrameFindPart(frame, "overview");
    // The class must be in place before the display, which creates the part's instance.
    detail->partClass = overview->partClass = &NodeTreePartClass;
    qgui_FrameDisplay(frame, &error);
    qgut_ProcessEvents();
    // The nodes live until Cycle returns, so they outlast the views, which are removed further
    // down.
    TestTree tree;
    TestNode *root = tree.Fan(40);
    // The arguments are variadic, so numbers, functions and pointers all go through QGUI_WORD, and
    // a null keyword ends the list.
    qgui_SetParameters(overview, &error, "getnodechild", QGUI_WORD(TestChild), "getnodenext", QGUI_WORD(TestNext),
                       "getnodetitle", QGUI_WORD(TestTitle), "overview", QGUI_WORD(1), "detailpart",
                       QGUI_WORD(detail), nullptr);
    qgui_SetParameters(detail, &error, "getnodechild", QGUI_WORD(TestChild), "getnodenext", QGUI_WORD(TestNext),
                       "getnodetitle", QGUI_WORD(TestTitle), "overviewpart", QGUI_WORD(overview), "getnodemenu",
                       QGUI_WORD(MenuSource), nullptr);
    SetRootAndRebuild(overview, root);
    SetRootAndRebuild(detail, root);
    // The events take the view through a plain motion, a press of button 3, a press, move and
    // release of button 1, and a scroll to 10, 40, so that what these paths allocate is counted
    // too.
    QguiEvent events[] = {{QGUI_EVENT_MOTION, {230, 32, 0}}, {QGUI_EVENT_PRESS, {230, 32, 3}},
                          {QGUI_EVENT_PRESS, {230, 32, 1}},  {QGUI_EVENT_MOTION, {240, 90, 1}},
                          {QGUI_EVENT_RELEASE, {230, 59, 1}}, {QGUI_EVENT_SCROLL, {0, 10, 40}}};
    for (const QguiEvent &event : events) qgut_CanvasDeliverEvent(qgut_PartCanvas(detail), &event);
    qgui_FrameRemove(frame, &error);
    // Events still pending after the removal are handled before the script is freed.
    qgut_ProcessEvents();
    qgui_ParseResultFree(script, &error);
    EXPECT_EQ(error, nullptr);
    qerr_DeleteErrorReportEx(&error);
}

TEST(Lifecycle, ShowingAndClosingAFrameLeavesNoHostBlocks)
{
    ASSERT_EQ(StartToolkit(), "");
    std::string path = (std::filesystem::temp_directory_path() / ("nodetree_life_" + std::to_string(getpid()) + ".qsl")).string();
    std::ofstream(path) << Script;
    Cycle(path);  // the first also grows the process-wide scratch arrays
    // The count is compared with this baseline and not with zero, as the toolkit keeps blocks of
    // its own. The second cycle uses a tree of the same size, so scratch arrays grown by the first
    // are large enough.
    long before = qmsc_HeapLiveBlocks();
    Cycle(path);
    EXPECT_EQ(qmsc_HeapLiveBlocks(), before);
    std::filesystem::remove(path);
}

// Keyword pairs given before the frame is shown wait in the part's creation
// list: the view takes them at creation (a cursor there has no effect) and
// draws with them at its first exposure.
TEST(Lifecycle, ParametersGivenBeforeCreationAreUsedByTheFirstDrawing)
{
    ASSERT_EQ(StartToolkit(), "");
    std::string path = (std::filesystem::temp_directory_path() / ("nodetree_early_" + std::to_string(getpid()) + ".qsl")).string();
    std::ofstream(path) << Script;
    QErrReport *error = nullptr;
    QguiScript *script = qgui_ParseVa(nullptr, path.c_str(), qgui_GetTheRoot()->display, &error, 1, Commands, nullptr);
    ASSERT_NE(script, nullptr);
    QguiFrame *frame = qgui_PartFind(script, "lifeframe");
    QguiPart *detail = qgui_FrameFindPart(frame, "detail");
    detail->partClass = &NodeTreePartClass;
    TestTree tree;
    TestNode *root = tree.Fan(2);
    static const char *const names[] = {"working.icon", "working_mask.icon"};
    static const QguiCursorDescription cursor = {2, names};
    // The spacing of 90 puts the leaves at x 20 + 90 = 110, inside the canvas of 200, where a
    // pixel can be read. The layout's usual 200 would put them at 220, outside it.
    qgui_SetParameters(detail, &error, "getnodechild", QGUI_WORD(TestChild), "getnodenext", QGUI_WORD(TestNext),
                       "getnodetitle", QGUI_WORD(TestTitle), "horzspacing", QGUI_WORD(90), "rootnode",
                       QGUI_WORD(root), "cursoricon", QGUI_WORD(&cursor), nullptr);
    qgui_FrameDisplay(frame, &error);
    EXPECT_EQ(error, nullptr);
    auto *view = static_cast<NodeTreeView *>(detail->instance);
    ASSERT_NE(view, nullptr);
    // The display has consumed the waiting pairs, so the list is gone once the view exists.
    EXPECT_EQ(detail->creationList, nullptr);
    EXPECT_EQ(view->cursorIcon, nullptr);  // not taken at creation
    ASSERT_NE(view->items, nullptr);       // flattened at creation
    // The first exposure arrives as an event; before this call the view has its items but still
    // awaits that exposure.
    qgut_ProcessEvents();
    EXPECT_EQ(view->awaitingFirstExposure, 0);
    EXPECT_EQ(view->items[2].x, view->items[1].x + 90);
    // The view is neither scrolled nor scaled, so world coordinates serve as canvas pixels. x is
    // the leaf's left edge and y its centre, which meets the bevel halfway down its left side.
    uint32_t light = qgut_CanvasPixel(qgut_PartCanvas(detail), view->items[2].x, view->items[2].y);
    EXPECT_EQ(light, 0xffffffffu);  // the light edge of the first leaf's bevel
    qgui_FrameRemove(frame, &error);
    qgut_ProcessEvents();
    qgui_ParseResultFree(script, &error);
    qerr_DeleteErrorReportEx(&error);
    std::filesystem::remove(path);
}

}  // namespace
