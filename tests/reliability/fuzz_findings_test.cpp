// Findings of the fuzz targets, kept as ordinary tests. Each crashing input
// lives in tests/reliability/data/ under the name of the target that found
// it, and is replayed here through the real stack.
#include <gtest/gtest.h>

#include <type_traits>

#include "nodetree/view.h"
#include "platform/orvui/orvui_testing.h"
#include "tool/callbacks.h"
#include "tool_session.h"
#include "tests/support/commands.h"
#include "tests/support/paths.h"

namespace {

// fuzz_commands: a right-button press in the detail view asked the tool for
// its pop-up menu through a pointer of another function type (the callback
// returned QguiScript *, the view calls a function returning void *), which
// is undefined behaviour that clang's function sanitizer stops on. The
// callbacks must have exactly the types the view calls them through.
static_assert(std::is_same_v<decltype(&GetNodeNext), NodeTreeNodeProc>);
static_assert(std::is_same_v<decltype(&GetNodeChild), NodeTreeNodeProc>);
static_assert(std::is_same_v<decltype(&GetNodeTitle), NodeTreeTitleProc>);
static_assert(std::is_same_v<decltype(&GetNodeHeight), NodeTreeIntProc>);
static_assert(std::is_same_v<decltype(&GetNodeWidth), NodeTreeIntProc>);
static_assert(std::is_same_v<decltype(&GetNodeXPosition), NodeTreeIntProc>);
static_assert(std::is_same_v<decltype(&GetNodePosition), NodeTreeIntProc>);
static_assert(std::is_same_v<decltype(&GetDrawingWidth), NodeTreeIntProc>);
static_assert(std::is_same_v<decltype(&GetNodeXNormalScale), NodeTreeDoubleProc>);
static_assert(std::is_same_v<decltype(&GetNodeFaceColor), NodeTreeColourProc>);
static_assert(std::is_same_v<decltype(&GetNodeMenu), NodeTreeMenuProc>);
static_assert(std::is_same_v<decltype(&ButtonDownCallback), NodeTreeButtonProc>);
static_assert(std::is_same_v<decltype(&MotionCallback), NodeTreeMotionProc>);
static_assert(std::is_same_v<decltype(&GetNodeSelected), NodeTreeSelectedProc>);

// The input's canvas-event lines (first byte 0xE0 to 0xEF; then kind, x, y
// and button as fuzz_commands decodes them), delivered to the detail view.
void ReplayEvents(ToolState *tool, const std::string &input)
{
    static const int kinds[] = {QGUI_EVENT_EXPOSE, QGUI_EVENT_RESIZE,       QGUI_EVENT_ENTER,
                                QGUI_EVENT_LEAVE,  QGUI_EVENT_PRESS,        QGUI_EVENT_RELEASE,
                                QGUI_EVENT_DOUBLE_CLICK, QGUI_EVENT_MOTION, QGUI_EVENT_SCROLL};
    QguiCanvas *canvas = qgut_PartCanvas(tool->detailPart);
    size_t start = 0;
    while (start < input.size()) {
        size_t end = input.find('\n', start);
        std::string line = input.substr(start, end == std::string::npos ? std::string::npos : end - start);
        auto at = [&](size_t i) { return i < line.size() ? static_cast<unsigned char>(line[i]) : 0u; };
        if (at(0) >= 0xE0 && at(0) < 0xF0) {
            QguiEvent event{kinds[at(1) % 9], {int(at(2) * 4) - 64, int(at(3) * 4) - 64, int(at(4) % 4)}};
            qgut_CanvasDeliverEvent(canvas, &event);
            qgut_ProcessEvents();
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
}

TEST(FuzzFindings, RightPressInTheDetailViewPostsThePopupMenu)
{
    std::string error;
    const Plugin *plugin = LoadPlugin(&error);
    ASSERT_NE(plugin, nullptr) << error;
    StartToolkit();
    QSignatureSet *set = MakeSignatureSet({"water", "forest", "grass", "urban"}, 3);
    QErrReport *slot = nullptr;
    ToolState *tool = plugin->init(&slot);
    ASSERT_NE(tool, nullptr);
    ASSERT_NE(tool->detailPart, nullptr);
    plugin->loadSignatures(tool, set, "popup.sig");
    long blocks = qmsc_HeapLiveBlocks();
    std::string input = ReadWholeFile(SourceDir() + "/tests/reliability/data/fuzz_commands-popup-menu.bin");
    ASSERT_FALSE(input.empty());
    ReplayEvents(tool, input);
    EXPECT_NE(static_cast<NodeTreeView *>(tool->detailPart->instance)->popupMenu, nullptr);
    plugin->destroy(tool);
    qgut_ProcessEvents();
    EXPECT_LT(qmsc_HeapLiveBlocks(), blocks);  // the tool's blocks are gone
    DeleteSignatureSet(set);
}

}  // namespace
