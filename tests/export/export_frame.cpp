/*
 * Shows a small client tree in a live frame and captures the state an export might disturb. SetUp
 * writes a frame script, parses it, turns its canvas into a node tree part and displays the frame;
 * TearDown removes the frame, then the script. BuildTree links nodes owned by the fixture, and
 * Show passes their root and the three walking callbacks to the part. State and Cursors return
 * snapshots that a test can compare.
 */
#include "export_frame.h"

#include <QApplication>
#include <QCursor>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "export_support.h"

namespace {
const char *const FrameScript = R"(
frame exportframe {
    title "Export test"
    size 400 300
    canvas detail at 0 0 size 400 300
}
)";

int Nothing(void *, void *, int, char **) { return 0; }
const QguiCommand Commands[] = {{"nothing", Nothing}, {nullptr, nullptr}};

void *Child(void *node) { return static_cast<ExportNode *>(node)->child; }
void *Next(void *node) { return static_cast<ExportNode *>(node)->next; }
// Points into the node's own string, so it holds while the node lives and its title is unchanged.
const char *Title(void *node) { return static_cast<ExportNode *>(node)->title.c_str(); }

}  // namespace

void ExportFrame::SetUp()
{
    ASSERT_EQ(StartToolkit(), "");
    folder = MakeScratchFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::string path = folder + "/frame.qsl";
    // The temporary stream closes at the end of this statement, so the script is on disk before it
    // is parsed.
    std::ofstream(path) << FrameScript;
    QErrReport *error = nullptr;
    script = qgui_ParseVa(nullptr, path.c_str(), qgui_GetTheRoot()->display, &error, 1, Commands, nullptr);
    ASSERT_NE(script, nullptr) << TakeReport(&error);
    std::filesystem::remove(path);
    frame = qgui_PartFind(script, "exportframe");
    ASSERT_NE(frame, nullptr);
    detail = qgui_FrameFindPart(frame, "detail");
    ASSERT_NE(detail, nullptr);
    detail->partClass = &NodeTreePartClass;
    qgui_FrameDisplay(frame, &error);
    ASSERT_EQ(TakeReport(&error), "");
    ASSERT_NE(View(), nullptr);
    qgut_ProcessEvents();
}

void ExportFrame::TearDown()
{
    QErrReport *error = nullptr;
    // TearDown also runs after a failed assertion in SetUp, so frame and script may still be null.
    if (frame) qgui_FrameRemove(frame, &error);
    qgut_ProcessEvents();
    if (script) qgui_ParseResultFree(script, &error);
    qerr_DeleteErrorReportEx(&error);
    RemoveScratchFolder(folder);
}

ExportNode *ExportFrame::BuildTree(int leaves)
{
    static const char *const names[] = {"Alpha", "Beta & <Gamma>", "Paren (x", "Back\\slash", "Quote \"q\""};
    std::vector<ExportNode *> level;
    for (int i = 0; i < leaves; ++i) {
        // A deque does not move its elements on push_back, so the pointers in level and in the
        // links stay valid.
        nodes.push_back({i < 5 ? names[i] : "Leaf " + std::to_string(i)});
        level.push_back(&nodes.back());
    }
    int inner = 0;
    // With five leaves, N1 and N2 pair the first four and the fifth moves up alone; N3 joins N1
    // and N2; N4 joins N3 and the fifth leaf and is the root.
    while (level.size() > 1) {  // pair neighbours until one root is left
        std::vector<ExportNode *> up;
        for (size_t i = 0; i < level.size(); i += 2) {
            if (i + 1 == level.size()) {
                up.push_back(level[i]);
                continue;
            }
            nodes.push_back({"N" + std::to_string(++inner)});
            ExportNode *parent = &nodes.back();
            parent->child = level[i];
            level[i]->next = level[i + 1];
            up.push_back(parent);
        }
        level = up;
    }
    // Needs leaves >= 1; a single leaf is itself the root.
    return level[0];
}

void ExportFrame::Show(ExportNode *root)
{
    QKeywordPair pairs[] = {{"getnodechild", QGUI_WORD(Child)},
                            {"getnodenext", QGUI_WORD(Next)},
                            {"getnodetitle", QGUI_WORD(Title)},
                            {"connectiondraw", 2},
                            {"horzspacing", 70},
                            {nullptr, 0}};
    QErrReport *error = nullptr;
    qgui_SetParameterList(detail, pairs, &error);
    ASSERT_EQ(TakeReport(&error), "");
    SetRootAndRebuild(detail, root);
    qgut_ProcessEvents();
}

ViewState ExportFrame::State() const
{
    NodeTreeView *v = View();
    // The values fill ViewState by position, so their order must follow its fields.
    return {v->viewWidth,   v->viewHeight,   v->originX,      v->originY,        v->cornerX,
            v->cornerY,     v->extentWidth,  v->extentHeight, v->toAnnotation,   v->toPostScript,
            v->psStream,    v->annotationInfo, v->coordConversion};
}

std::vector<std::string> ExportFrame::Cursors() const
{
    std::vector<std::string> cursors;
    // An entry reads flag:shape:pixmap key. The flag tells a widget's own cursor from one
    // inherited from its parent. Sorting makes two snapshots comparable whatever order Qt lists
    // the widgets in.
    for (QWidget *w : QApplication::allWidgets())
        cursors.push_back(std::to_string(w->testAttribute(Qt::WA_SetCursor)) + ":" +
                          std::to_string(static_cast<int>(w->cursor().shape())) + ":" +
                          std::to_string(w->cursor().pixmap().cacheKey()));
    std::sort(cursors.begin(), cursors.end());
    return cursors;
}

std::vector<std::string> ExportFrame::Titles() const
{
    std::vector<std::string> titles;
    for (const ExportNode &node : nodes) titles.push_back(node.title);
    return titles;
}
