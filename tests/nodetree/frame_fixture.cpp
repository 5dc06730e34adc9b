/*
 * Gives a test a live frame with two NodeTree parts, parsed from a small script in a temporary
 * directory of its own, and removes both afterwards. SetUp changes the class of the two canvases
 * before the frame is displayed, because the display creates their views. A test then calls
 * ShowTree, which couples the parts and hands both the same root, and drives them through Set and
 * Deliver. Results are read from the view structures or from pixels of the screen and off-screen
 * canvases.
 */
#include "frame_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace {

const char *const FrameScript = R"(
frame ntframe {
    title "NodeTree test"
    size 600 300
    canvas detail at 0 0 size 400 300
    canvas overview at 400 0 size 200 300
}
menu nodemenu {
    item first "First" { call nothing }
}
)";

int Nothing(void *, void *, int, char **) { return 0; }
// The menu item in the script says "call nothing", so the parser needs this name in its table. The
// null pair ends the table.
const QguiCommand Commands[] = {{"nothing", Nothing}, {nullptr, nullptr}};

}  // namespace

void NodeTreeFrame::SetUp()
{
    ASSERT_EQ(StartToolkit(), "");
    calls = CallCounts{};
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Suite name, test name and process id together keep tests that run at the same time out of
    // each other's directory.
    dir = (std::filesystem::temp_directory_path() / ("nodetree_" + std::string(info->test_suite_name()) + "_" +
                                                     info->name() + "_" + std::to_string(getpid())))
              .string();
    std::filesystem::create_directories(dir);
    std::string path = dir + "/frame.qsl";
    std::ofstream(path) << FrameScript;
    QErrReport *error = nullptr;
    script = qgui_ParseVa(nullptr, path.c_str(), qgui_GetTheRoot()->display, &error, 1, Commands, nullptr);
    ASSERT_NE(script, nullptr);
    frame = qgui_PartFind(script, "ntframe");
    ASSERT_NE(frame, nullptr);
    detail = qgui_FrameFindPart(frame, "detail");
    overview = qgui_FrameFindPart(frame, "overview");
    ASSERT_NE(detail, nullptr);
    ASSERT_NE(overview, nullptr);
    detail->partClass = &NodeTreePartClass;
    overview->partClass = &NodeTreePartClass;
    qgui_FrameDisplay(frame, &error);
    ASSERT_EQ(error, nullptr);
    ASSERT_NE(Detail(), nullptr);
    ASSERT_NE(Overview(), nullptr);
}

void NodeTreeFrame::TearDown()
{
    // GoogleTest calls TearDown even when an ASSERT has cut SetUp short, so frame and script may
    // still be null. The frame goes before the script it came from, with pending events handled in
    // between.
    QErrReport *error = nullptr;
    if (frame != nullptr) qgui_FrameRemove(frame, &error);
    qgut_ProcessEvents();
    if (script != nullptr) qgui_ParseResultFree(script, &error);
    qerr_DeleteErrorReportEx(&error);
    // With an error_code, a failed removal is reported there instead of being thrown.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

void NodeTreeFrame::Set(QguiPart *part, std::vector<QKeywordPair> pairs)
{
    // The null keyword ends the list. The vector is a copy, so the caller's own list can be used
    // again without a terminator in it.
    pairs.push_back({nullptr, 0});
    QErrReport *error = nullptr;
    qgui_SetParameterList(part, pairs.data(), &error);
    EXPECT_EQ(error, nullptr);
}

std::vector<QKeywordPair> NodeTreeFrame::BasicCallbacks() const
{
    return {{"getnodechild", QGUI_WORD(TestChild)},
            {"getnodenext", QGUI_WORD(TestNext)},
            {"getnodetitle", QGUI_WORD(TestTitle)},
            {"getnodeselected", QGUI_WORD(TestSelected)},
            {"getnodefacecolor", QGUI_WORD(TestFaceColour)}};
}

void NodeTreeFrame::ShowTree(TestNode *root)
{
    qgut_ProcessEvents();  // first exposures
    std::vector<QKeywordPair> o = BasicCallbacks();
    o.push_back({"overview", 1});
    o.push_back({"detailpart", QGUI_WORD(detail)});
    Set(overview, o);
    std::vector<QKeywordPair> d = BasicCallbacks();
    d.push_back({"overviewpart", QGUI_WORD(overview)});
    Set(detail, d);
    SetRootAndRebuild(overview, root);
    SetRootAndRebuild(detail, root);
    qgut_ProcessEvents();
}

void NodeTreeFrame::Deliver(QguiPart *part, int kind, int a, int b, int c)
{
    QguiEvent event = {kind, {a, b, c}};
    qgut_CanvasDeliverEvent(Canvas(part), &event);
}

uint32_t NodeTreeFrame::ScreenPixel(QguiPart *part, int x, int y) const
{
    return qgut_CanvasPixel(Canvas(part), x, y);
}

uint32_t NodeTreeFrame::OffscreenPixel(QguiPart *part, int x, int y) const
{
    return qgut_CanvasPixel(ViewOfPart(part)->offscreenCanvas, x, y);
}

int NodeTreeFrame::ScreenDiffersFromOffscreen(QguiPart *part) const
{
    NodeTreeView *view = ViewOfPart(part);
    int differing = 0;
    for (int y = 0; y < view->viewHeight; ++y)
        for (int x = 0; x < view->viewWidth; ++x)
            if (ScreenPixel(part, x, y) != OffscreenPixel(part, x, y)) {
                // The debug output stops after ten pixels, but counting goes on over the whole
                // view.
                if (std::getenv("NODETREE_DEBUG") && differing < 10)
                    fprintf(stderr, "differs at %d,%d: screen %08x off %08x\n", x, y, ScreenPixel(part, x, y),
                            OffscreenPixel(part, x, y));
                ++differing;
            }
    return differing;
}

std::string NodeTreeFrame::TempPath(const std::string &name) const
{
    return dir + "/" + name;
}
