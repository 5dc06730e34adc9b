// The tool instance through the real toolkit offscreen: creation, loading,
// the commands and their effect on ToolState, opening files, closing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "nodetree/nodetree.h"
#include "nodetree/view.h"
#include "tool/callbacks.h"
#include "tool_fixture.h"

namespace {

const ClusterNode *LeftmostLeaf(const ClusterNode *node)
{
    while (node && node->firstChild) node = node->firstChild;
    return node;
}

class ToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartToolkit();
        tool = ToolInit();
        ASSERT_NE(tool, nullptr);
        ASSERT_NE(tool->frame, nullptr) << "dendogram.qsl was not found on the toolkit's data path";
    }
    void TearDown() override { DestroyTool(tool); }
    void LoadGrass()
    {
        QSignatureSet *set = ReadSet(GrassSample());
        ASSERT_NE(set, nullptr);
        ToolLoadSignatures(tool, set, GrassSample());
        DeleteSet(set);
    }
    bool DivergenceEnabled()
    {
        int enabled = -1, checked = -1;
        EXPECT_EQ(qgut_MenuItemState(tool->frame, "distdivergence", &enabled, &checked), 0);
        return enabled != 0;
    }
    ToolState *tool = nullptr;
};

TEST_F(ToolTest, InitialState)
{
    EXPECT_NE(tool->script, nullptr);
    ASSERT_NE(tool->faceColour, nullptr);
    EXPECT_EQ(tool->faceColour->kind, 0);
    EXPECT_EQ(tool->faceColour->red, 0.6);
    EXPECT_EQ(tool->faceColour->green, 0.6);
    EXPECT_EQ(tool->faceColour->blue, 0.6);
    EXPECT_EQ(tool->faceColour->alpha, 1.0);
    EXPECT_EQ(tool->signatureFileName, nullptr);
    EXPECT_EQ(tool->signatureSet, nullptr);
    EXPECT_EQ(tool->measure, 0);
    EXPECT_EQ(tool->linkage, 0);
    EXPECT_EQ(tool->root, nullptr);
    EXPECT_EQ(tool->labelWidth, 0);
    ASSERT_NE(tool->overviewPart, nullptr);
    ASSERT_NE(tool->detailPart, nullptr);
    EXPECT_EQ(tool->overviewPart->partClass, &NodeTreePartClass);
    EXPECT_EQ(tool->detailPart->partClass, &NodeTreePartClass);
    EXPECT_EQ(tool->frame->context, tool);
    EXPECT_EQ(tool->drawingWidth, 800);  // the script's field (8) arrives when the frame is shown
    EXPECT_EQ(tool->xScale, 0.0);
    EXPECT_EQ(tool->originAtMinimum, 0);
    EXPECT_EQ(tool->margin, 10);
    EXPECT_EQ(tool->selection, nullptr);
    EXPECT_EQ(tool->selectionCallback, nullptr);
    EXPECT_EQ(tool->destroyCallback, nullptr);
    InstallNodeTreeClass(nullptr);  // ignored
}

TEST_F(ToolTest, LoadingCopiesTheSetAndSetsTitleAndDivergenceItem)
{
    QSignatureSet *set = ReadSet(GrassSample());
    ASSERT_NE(set, nullptr);
    ToolLoadSignatures(tool, set, GrassSample());
    ASSERT_NE(tool->signatureSet, nullptr);
    EXPECT_NE(tool->signatureSet, set);
    EXPECT_EQ(tool->signatureSet->count, 6);
    EXPECT_STREQ(qsig_SignatureAt(tool->signatureSet, 4)->name, "bare soil");
    EXPECT_NE(qsig_SignatureAt(tool->signatureSet, 4), qsig_SignatureAt(set, 4));
    EXPECT_STREQ(qgut_FrameTitle(tool->frame), "Dendrogram Tool (grass82_sig_4bands_6classes.sig)");
    EXPECT_TRUE(DivergenceEnabled());
    ASSERT_NE(tool->root, nullptr);
    EXPECT_EQ(CountLeaves(tool->root), 6);
    EXPECT_GT(tool->labelWidth, 0);
    EXPECT_EQ(tool->signatureFileName, nullptr);  // only "opensignaturefile" sets it
    DeleteSet(set);  // the caller's set is the caller's

    // A set lacking an inverse: the item is disabled, the measure kept.
    Invoke(tool, "setdistance", "distdivergence");
    ASSERT_EQ(tool->measure, 4);
    QSignatureSet *plain = MakeSet({"a", "b", "c"}, {{1, 2}, {2, 2}, {5, 1}}, false);
    ToolLoadSignatures(tool, plain, nullptr);
    EXPECT_FALSE(DivergenceEnabled());
    EXPECT_EQ(tool->measure, 4);
    EXPECT_STREQ(qgut_FrameTitle(tool->frame), "Dendrogram Tool");
    EXPECT_EQ(CountLeaves(tool->root), 3);  // divergence without inverses: still a whole tree
    // A NULL set changes nothing, not even the title.
    ClusterNode *root = tool->root;
    ToolLoadSignatures(tool, nullptr, GrassSample());
    EXPECT_EQ(tool->root, root);
    EXPECT_STREQ(qgut_FrameTitle(tool->frame), "Dendrogram Tool");
    DeleteSet(plain);
}

// Each command redoes only what its change needs: a new measure measures and
// clusters again, a new linkage clusters the kept matrix again, the origin
// and width only scale; a text not understood changes nothing.
TEST_F(ToolTest, CommandsSetTheirFields)
{
    LoadGrass();
    struct Case {
        const char *command;
        const char *argument;  // NULL: no argument text at all
        int32_t ToolState::*field;
        int32_t before, after;
        uint32_t matrices, clusterings;  // computed by the command
    };
    const Case cases[] = {
        {"setdistance", "distnormalmean", &ToolState::measure, 0, 1, 1, 1},
        {"setdistance", "distscaledmean", &ToolState::measure, 0, 2, 1, 1},
        {"setdistance", "distprogressive", &ToolState::measure, 0, 3, 1, 1},
        {"setdistance", "distdivergence", &ToolState::measure, 0, 4, 1, 1},
        {"setdistance", "distsam", &ToolState::measure, 0, 5, 1, 1},
        {"setdistance", "disteuclidean", &ToolState::measure, 5, 0, 1, 1},
        {"setdistance", "euclidean", &ToolState::measure, 0, 0, 0, 0},
        {"setdistance", nullptr, &ToolState::measure, 0, 0, 0, 0},
        {"setagglomeration", "agglomcomplete", &ToolState::linkage, 0, 1, 0, 1},
        {"setagglomeration", "agglomsimpleaverage", &ToolState::linkage, 0, 2, 0, 1},
        {"setagglomeration", "agglomaverage", &ToolState::linkage, 0, 3, 0, 1},
        {"setagglomeration", "agglomcentroid", &ToolState::linkage, 0, 4, 0, 1},
        {"setagglomeration", "agglommedian", &ToolState::linkage, 0, 5, 0, 1},
        {"setagglomeration", "agglomwards", &ToolState::linkage, 0, 6, 0, 1},
        {"setagglomeration", "agglomsimple", &ToolState::linkage, 6, 0, 0, 1},
        {"setagglomeration", "ward", &ToolState::linkage, 2, 2, 0, 0},
        {"setagglomeration", nullptr, &ToolState::linkage, 2, 2, 0, 0},
        {"setorigin", "originminimum", &ToolState::originAtMinimum, 0, 1, 0, 0},
        {"setorigin", "anything", &ToolState::originAtMinimum, 0, 1, 0, 0},
        {"setorigin", "originzero", &ToolState::originAtMinimum, 1, 0, 0, 0},
        {"setorigin", nullptr, &ToolState::originAtMinimum, 1, 1, 0, 0},
        {"setdrawingwidth", "7.5", &ToolState::drawingWidth, 800, 750, 0, 0},
        {"setdrawingwidth", "7.999", &ToolState::drawingWidth, 800, 799, 0, 0},
        {"setdrawingwidth", "0.29", &ToolState::drawingWidth, 800, 28, 0, 0},
        {"setdrawingwidth", "not a number", &ToolState::drawingWidth, 640, 640, 0, 0},
        {"setdrawingwidth", "1e300", &ToolState::drawingWidth, 640, 640, 0, 0},
        {"setdrawingwidth", nullptr, &ToolState::drawingWidth, 640, 640, 0, 0},
    };
    for (const Case &c : cases) {
        tool->*c.field = c.before;
        ClusterNode *before = tool->root;
        const uint32_t matrices = tool->matrixRuns, clusterings = tool->clusteringRuns;
        EXPECT_EQ(Invoke(tool, c.command, c.argument), 0);
        std::string what = std::string(c.command) + " " + (c.argument ? c.argument : "(none)");
        EXPECT_EQ(tool->*c.field, c.after) << what;
        EXPECT_EQ(tool->matrixRuns - matrices, c.matrices) << what;
        EXPECT_EQ(tool->clusteringRuns - clusterings, c.clusterings) << what;
        // A new tree exactly when the clustering ran.
        EXPECT_EQ(tool->root != before, c.clusterings > 0) << what;
    }
}

// What a view shows of its tree: per item the title, box, position and
// mark, as the callbacks answered at its last flattening.
std::string ViewContents(QguiPart *part)
{
    NodeTreeView *view = ViewOfPart(part);
    std::ostringstream out;
    for (int32_t i = 1; view && i < view->nextItemIndex; ++i) {
        const TreeItem &item = view->items[i];
        out << item.title << ' ' << item.x << ' ' << item.y << ' ' << item.width << ' ' << item.height << ' '
            << item.subtreeWidth << ' ' << item.subtreeHeight << ' ' << item.parentItem << ' '
            << GetNodeSelected(part, item.node, nullptr) << ' ' << GetNodeXNormalScale(item.node) << '\n';
    }
    return out.str();
}

// The picture a view last drew, pixel by pixel.
std::vector<uint32_t> PixelsOf(QguiPart *part)
{
    NodeTreeView *view = ViewOfPart(part);
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    if (!view || !view->offscreenCanvas) return pixels;
    qgui_CanvasGetDimensions(view->offscreenCanvas, &width, &height, nullptr);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixels.push_back(qgut_CanvasPixel(view->offscreenCanvas, x, y));
    return pixels;
}

// Rows of a view's picture with a pixel of the selection's yellow.
std::vector<int> MarkedRows(QguiPart *part)
{
    std::vector<uint32_t> pixels = PixelsOf(part);
    NodeTreeView *view = ViewOfPart(part);
    std::vector<int> rows;
    for (int y = 0; view && y < view->viewHeight; ++y)
        for (int x = 0; x < view->viewWidth; ++x)
            if (pixels[(size_t)y * view->viewWidth + x] == 0xffffff00u) {
                rows.push_back(y);
                break;
            }
    return rows;
}

std::string PostScriptOf(ToolState *tool, const std::string &path)
{
    Invoke(tool, "savetopostscript", path.c_str());
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::remove(path.c_str());
    return text.str();
}

// A host selection and a click re-mark the tree the tool has: no matrix, no
// clustering, the same tree; and the views then show exactly what a tool
// that built its tree with that selection shows, pixel for pixel.
TEST_F(ToolTest, SelectionChangesMarkWithoutClusteringAgain)
{
    const int n = 300;
    std::mt19937_64 random(5);
    std::uniform_int_distribution<int> value(0, 9);  // small whole numbers: many ties
    std::vector<std::string> names;
    std::vector<std::vector<double>> means;
    for (int i = 0; i < n; ++i) {
        names.push_back("class " + std::to_string(i));
        means.push_back({(double)value(random), (double)value(random), (double)value(random)});
    }
    QSignatureSet *set = MakeSet(names, means);
    QSelection *host = qsel_SelectionCreate(n);
    for (int i = 0; i < n; i += 7) qsel_SelectionSet(host, i);
    QSelection *none = qsel_SelectionCreate(n);
    for (int linkage : {LINKAGE_SINGLE, LINKAGE_GROUP_AVERAGE}) {
        ToolState *a = ToolInit(), *b = ToolInit();
        ASSERT_TRUE(a && b);
        a->linkage = linkage;
        ToolLoadSignatures(a, set, "random.sig");
        Invoke(a, "setdistance", "distnormalmean");  // a new measure: matrix and clustering again
        EXPECT_TRUE(MarkedRows(a->overviewPart).empty());
        ClusterNode *root = a->root;
        const uint32_t matrices = a->matrixRuns, clusterings = a->clusteringRuns;
        EXPECT_EQ(matrices, 2u);
        EXPECT_EQ(clusterings, 2u);
        ToolSetSelection(a, host);
        EXPECT_EQ(a->root, root);
        EXPECT_EQ(a->matrixRuns, matrices);
        EXPECT_EQ(a->clusteringRuns, clusterings);

        ToolSetSelection(b, host);  // the selection first, then the signatures: marked from the start
        b->linkage = linkage;
        b->measure = MEASURE_NORMAL_MEAN;
        ToolLoadSignatures(b, set, "random.sig");
        const std::string what = "linkage " + std::to_string(linkage);
        EXPECT_TRUE(ViewContents(a->detailPart) == ViewContents(b->detailPart)) << what;
        EXPECT_TRUE(ViewContents(a->overviewPart) == ViewContents(b->overviewPart)) << what;
        EXPECT_TRUE(PostScriptOf(a, "/tmp/sigarbor_marks_a.ps") == PostScriptOf(b, "/tmp/sigarbor_marks_b.ps")) << what;
        for (QguiPart *ToolState::*part : {&ToolState::overviewPart, &ToolState::detailPart})
            EXPECT_TRUE(PixelsOf(a->*part) == PixelsOf(b->*part)) << what;
        // Every seventh of 300 leaves, in a 150-pixel overview: marks all down it.
        std::vector<int> rows = MarkedRows(a->overviewPart);
        ASSERT_FALSE(rows.empty()) << what;
        EXPECT_LT(rows.front(), 20) << what;
        EXPECT_GT(rows.back(), ViewOfPart(a->overviewPart)->viewHeight - 20) << what;
        EXPECT_FALSE(MarkedRows(a->detailPart).empty()) << what;

        // A click on an inner node: marks and views as a host selection of
        // its leaves gives, nothing computed.
        ClusterNode *inner = root->firstChild->firstChild ? root->firstChild : root->firstChild->next;
        ButtonDownCallback(a->detailPart, inner, a);
        EXPECT_EQ(a->root, root);
        EXPECT_EQ(a->clusteringRuns, clusterings);
        QSelection *clicked = nullptr;
        qsel_SelectionCopy(a->selection, &clicked);
        ToolSetSelection(b, clicked);
        EXPECT_TRUE(ViewContents(a->detailPart) == ViewContents(b->detailPart)) << what;
        EXPECT_TRUE(PostScriptOf(a, "/tmp/sigarbor_marks_a.ps") == PostScriptOf(b, "/tmp/sigarbor_marks_b.ps")) << what;
        for (QguiPart *ToolState::*part : {&ToolState::overviewPart, &ToolState::detailPart})
            EXPECT_TRUE(PixelsOf(a->*part) == PixelsOf(b->*part)) << what;
        EXPECT_FALSE(MarkedRows(a->overviewPart).empty()) << what;
        ToolSetSelection(a, none);  // marks taken off again
        EXPECT_TRUE(MarkedRows(a->overviewPart).empty()) << what;
        EXPECT_TRUE(MarkedRows(a->detailPart).empty()) << what;
        qsel_SelectionDestroy(clicked);
        DestroyTool(a);
        DestroyTool(b);
    }
    qsel_SelectionDestroy(host);
    qsel_SelectionDestroy(none);
    DeleteSet(set);
}

// SIGARBOR_KEEP_MATRIX=0 (render's one load): the matrix is clustered in
// place and not kept, the tree is the same, and a later linkage change
// measures again rather than finding no matrix.
TEST_F(ToolTest, WithoutAKeptMatrixTheTreeIsTheSame)
{
    const int n = 120;
    std::mt19937_64 random(9);
    std::uniform_int_distribution<int> value(0, 9);
    std::vector<std::string> names;
    std::vector<std::vector<double>> means;
    for (int i = 0; i < n; ++i) {
        names.push_back("class " + std::to_string(i));
        means.push_back({(double)value(random), (double)value(random)});
    }
    QSignatureSet *set = MakeSet(names, means);
    for (int linkage : {LINKAGE_SINGLE, LINKAGE_WARD}) {
        ToolState *kept = ToolInit();
        setenv("SIGARBOR_KEEP_MATRIX", "0", 1);
        ToolState *dropped = ToolInit();
        unsetenv("SIGARBOR_KEEP_MATRIX");
        ASSERT_TRUE(kept && dropped);
        kept->linkage = dropped->linkage = linkage;
        ToolLoadSignatures(kept, set, "random.sig");
        ToolLoadSignatures(dropped, set, "random.sig");
        const std::string what = "linkage " + std::to_string(linkage);
        EXPECT_NE(kept->distanceMatrix, nullptr) << what;
        EXPECT_EQ(dropped->distanceMatrix, nullptr) << what;
        EXPECT_TRUE(ViewContents(kept->detailPart) == ViewContents(dropped->detailPart)) << what;
        Invoke(dropped, "setagglomeration", "agglomcomplete");
        Invoke(kept, "setagglomeration", "agglomcomplete");
        EXPECT_EQ(dropped->matrixRuns, 2u) << what;
        EXPECT_EQ(kept->matrixRuns, 1u) << what;
        EXPECT_TRUE(ViewContents(kept->detailPart) == ViewContents(dropped->detailPart)) << what;
        DestroyTool(kept);
        DestroyTool(dropped);
    }
    DeleteSet(set);
}

// A set whose matrix exceeds the memory budget: the report is printed, the
// message line says it, and the tree of the previous set is gone; within
// the budget again, the next load draws as ever.
TEST_F(ToolTest, MatrixOverTheMemoryBudgetIsReportedInTheWindow)
{
    LoadGrass();
    ASSERT_NE(tool->root, nullptr);
    const std::string refusal = "6 signatures need 120 bytes for the distance matrix; the memory budget is 100 bytes";
    qmsc_SetMemoryBudget(100);
    PrintedReports reports;
    LoadGrass();
    qmsc_SetMemoryBudget(0);
    EXPECT_EQ(tool->root, nullptr);
    EXPECT_NE(reports.All().find(refusal), std::string::npos) << reports.All();
    EXPECT_EQ(std::string(qgut_FrameMessage(tool->frame)).rfind(refusal, 0), 0u) << qgut_FrameMessage(tool->frame);
    LoadGrass();
    EXPECT_EQ(CountLeaves(tool->root), 6);
}

TEST_F(ToolTest, CommandsToleratePathologicalArguments)
{
    LoadGrass();
    char *none[] = {nullptr};
    for (const QguiCommand *c = toolCommands; c->name; ++c) {
        if (!std::strcmp(c->name, "closedendogramtool")) continue;
        EXPECT_EQ(c->function(nullptr, nullptr, 1, none), 0) << c->name;  // no tool: nothing
        EXPECT_EQ(c->function(nullptr, tool, 0, none), 0) << c->name;     // no text
        EXPECT_EQ(c->function(nullptr, tool, 0, nullptr), 0) << c->name;  // no array
    }
    EXPECT_EQ(CountLeaves(tool->root), 6);
    int rows = 0;
    for (const QguiCommand *c = toolCommands; c->name; ++c) ++rows;
    EXPECT_EQ(rows, 18);
    EXPECT_STREQ(toolCommands[0].name, "opensignaturefile");
    EXPECT_STREQ(toolCommands[8].name, "setdrawingwidth");
    EXPECT_STREQ(toolCommands[13].name, "savememberships");
    EXPECT_STREQ(toolCommands[14].name, "savemergedsignatures");
    EXPECT_STREQ(toolCommands[15].name, "setpaper");
    EXPECT_STREQ(toolCommands[16].name, "findleaf");
    EXPECT_STREQ(toolCommands[17].name, "fitdrawingwidth");
    EXPECT_EQ(toolCommands[18].function, nullptr);
}

// Inverting costs bands^3: a file of many bands clustered by a measure that
// needs no inverse computes none; divergence computes each once, when chosen.
TEST_F(ToolTest, InversesAreComputedWhenDivergenceIsChosen)
{
    const std::string path = ::testing::TempDir() + "/wide.qsig";
    std::ofstream(path) << CovarianceFileText(300, {"first", "second", "third"});
    QSignatureSet *set = ReadSet(path.c_str());
    ASSERT_NE(set, nullptr);
    ToolLoadSignatures(tool, set, nullptr);
    DeleteSet(set);
    ASSERT_NE(tool->root, nullptr);
    EXPECT_EQ(tool->measure, 0);
    EXPECT_TRUE(DivergenceEnabled());  // nothing known to stand in the way
    for (int i = 0; i < 3; ++i) {
        const QSignature *s = qsig_SignatureAt(tool->signatureSet, i);
        EXPECT_EQ(s->inversePending, 1) << i;
        EXPECT_EQ(s->inverseCovariance, nullptr) << i;
    }
    Invoke(tool, "setdistance", "distdivergence");
    EXPECT_EQ(tool->measure, 4);
    std::vector<const QBaseData *> inverses;
    for (int i = 0; i < 3; ++i) {
        const QSignature *s = qsig_SignatureAt(tool->signatureSet, i);
        EXPECT_EQ(s->inversePending, 0) << i;
        EXPECT_NE(s->inverseCovariance, nullptr) << i;
        inverses.push_back(s->inverseCovariance);
    }
    Invoke(tool, "setagglomeration", "agglomcomplete");  // clusters again: the inverses are kept
    for (int i = 0; i < 3; ++i) EXPECT_EQ(qsig_SignatureAt(tool->signatureSet, i)->inverseCovariance, inverses[i]);
    std::remove(path.c_str());
}

// The refusal names the first class in the way, for a set known to lack an
// inverse (the item greyed at loading) and for one whose singular
// covariance is found only when divergence is chosen (greyed then).
TEST_F(ToolTest, DivergenceIsRefusedWithoutInverses)
{
    const std::string path = ::testing::TempDir() + "/flat.qsig";
    std::ofstream(path) << CovarianceFileText(3, {"water", "flat", "soil"}, "flat");
    const struct {
        QSignatureSet *set;
        bool enabledBeforeChoosing;
        const char *named;
    } cases[] = {
        {MakeSet({"a", "b", "c"}, {{1, 2}, {2, 2}, {5, 1}}, false), false, "a"},
        {ReadSet(path.c_str()), true, "flat"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.named);
        ASSERT_NE(c.set, nullptr);
        ToolLoadSignatures(tool, c.set, nullptr);
        DeleteSet(c.set);
        Invoke(tool, "setdistance", "distsam");
        EXPECT_EQ(DivergenceEnabled(), c.enabledBeforeChoosing);
        ClusterNode *root = tool->root;
        PrintedReports reports;
        Invoke(tool, "setdistance", "distdivergence");
        EXPECT_EQ(tool->measure, 5);
        EXPECT_EQ(tool->root, root);  // no recomputation
        ASSERT_EQ(reports.texts.size(), 1u);
        EXPECT_NE(reports.All().find("setDistance"), std::string::npos) << reports.All();
        EXPECT_NE(reports.All().find("Divergence requires all signatures to have inverse covariance: class '" +
                                     std::string(c.named) + "' has no inverse covariance"),
                  std::string::npos)
            << reports.All();
        EXPECT_FALSE(DivergenceEnabled());
    }
    std::remove(path.c_str());
}

// The pop-up menu's plain items call the same commands as the menu bar's
// radio items; the menu bar must name what is in use afterwards.
TEST_F(ToolTest, MenuBarShowsTheChoiceInUse)
{
    auto checked = [this](const char *item) {
        int enabled = -1, on = -1;
        EXPECT_EQ(qgut_MenuItemState(tool->frame, item, &enabled, &on), 0) << item;
        return on;
    };
    LoadGrass();
    Invoke(tool, "setagglomeration", "agglomwards");
    Invoke(tool, "setdistance", "distsam");
    Invoke(tool, "setorigin", "originminimum");
    EXPECT_EQ(checked("agglomwards"), 1);
    EXPECT_EQ(checked("agglomsimple"), 0);
    EXPECT_EQ(checked("distsam"), 1);
    EXPECT_EQ(checked("disteuclidean"), 0);
    EXPECT_EQ(checked("originminimum"), 1);
    EXPECT_EQ(checked("originzero"), 0);
    Invoke(tool, "setagglomeration", "nonsense");
    EXPECT_EQ(checked("agglomwards"), 1);

    QSignatureSet *plain = MakeSet({"a", "b", "c"}, {{1, 2}, {2, 2}, {5, 1}}, false);
    ToolLoadSignatures(tool, plain, nullptr);
    DeleteSet(plain);
    PrintedReports reports;
    Invoke(tool, "setdistance", "distdivergence");
    EXPECT_EQ(checked("distdivergence"), 0);
    EXPECT_EQ(checked("distsam"), 1);
}

TEST_F(ToolTest, OpeningAFile)
{
    Invoke(tool, "setagglomeration", "agglomwards");
    Invoke(tool, "opensignaturefile", GrassSample());
    ASSERT_NE(tool->signatureSet, nullptr);
    EXPECT_STREQ(tool->signatureFileName, GrassSample());
    EXPECT_STREQ(qgut_FrameTitle(tool->frame), "Dendrogram Tool (grass82_sig_4bands_6classes.sig, opened in this tool)");
    EXPECT_EQ(tool->linkage, 6);
    EXPECT_TRUE(tool->root && CountLeaves(tool->root) == 6);
    EXPECT_EQ(LeftmostLeaf(tool->root)->signature, qsig_SignatureAt(tool->signatureSet, 0));
}

TEST_F(ToolTest, AFileThatCannotBeReadLosesNothing)
{
    LoadGrass();
    Invoke(tool, "opensignaturefile", GrassSample());
    QSignatureSet *set = tool->signatureSet;
    ClusterNode *root = tool->root;
    std::string name = tool->signatureFileName, title = qgut_FrameTitle(tool->frame);
    PrintedReports reports;
    Invoke(tool, "opensignaturefile", "/nonexistent/dir/missing.sig");
    EXPECT_EQ(tool->signatureSet, set);
    EXPECT_EQ(tool->root, root);
    EXPECT_EQ(tool->signatureFileName, name);
    EXPECT_EQ(qgut_FrameTitle(tool->frame), title);
    EXPECT_EQ(CountLeaves(tool->root), 6);
    EXPECT_STREQ(LeftmostLeaf(tool->root)->signature->name, "water");  // the old set's records are alive
    ASSERT_FALSE(reports.texts.empty());
    EXPECT_NE(reports.All().find("missing.sig"), std::string::npos) << reports.All();
}

// After its own File > Open the tool shows other classes than the host's
// rows: it starts with no selection, neither sends its clicks to the host
// nor takes the host's selection, until the host loads a set into it again.
TEST_F(ToolTest, AFileOfItsOwnDetachesTheToolFromTheHostSelection)
{
    LoadGrass();
    int calls = 0;
    tool->selectionCallback = [](QSelection *, void *data) { ++*static_cast<int *>(data); };
    tool->selectionCallbackData = &calls;
    QSelection *host = qsel_SelectionCreate(6);
    qsel_SelectionSet(host, 1);
    ToolSetSelection(tool, host);
    EXPECT_NE(tool->selection, host);  // the tool keeps its own copy
    EXPECT_TRUE(qsel_SelectionIsSet(tool->selection, 1));
    ButtonDownCallback(nullptr, const_cast<ClusterNode *>(LeftmostLeaf(tool->root)), tool);
    EXPECT_EQ(calls, 1);

    Invoke(tool, "opensignaturefile", GrassSample());
    EXPECT_FALSE(qsel_SelectionIsSet(tool->selection, 1));
    ToolSetSelection(tool, host);
    EXPECT_FALSE(qsel_SelectionIsSet(tool->selection, 1));
    ButtonDownCallback(nullptr, const_cast<ClusterNode *>(LeftmostLeaf(tool->root)), tool);
    EXPECT_EQ(calls, 1);  // the click selected in the tool only
    EXPECT_TRUE(LeftmostLeaf(tool->root)->selected);

    LoadGrass();
    EXPECT_STREQ(qgut_FrameTitle(tool->frame), "Dendrogram Tool (grass82_sig_4bands_6classes.sig)");
    ToolSetSelection(tool, host);
    EXPECT_TRUE(qsel_SelectionIsSet(tool->selection, 1));
    ButtonDownCallback(nullptr, const_cast<ClusterNode *>(LeftmostLeaf(tool->root)), tool);
    EXPECT_EQ(calls, 2);
    qsel_SelectionDestroy(host);
}

// Two windows on one file can be told apart; a number that is free again
// is taken again.
TEST_F(ToolTest, ToolsOnTheSameFileGetDistinctTitles)
{
    LoadGrass();
    ToolState *second = ToolInit(), *third = ToolInit();
    QSignatureSet *set = ReadSet(GrassSample());
    ToolLoadSignatures(second, set, GrassSample());
    ToolLoadSignatures(third, set, "/elsewhere/other.sig");
    EXPECT_STREQ(qgut_FrameTitle(second->frame), "Dendrogram Tool (grass82_sig_4bands_6classes.sig) (2)");
    EXPECT_STREQ(qgut_FrameTitle(third->frame), "Dendrogram Tool (other.sig)");
    DestroyTool(second);
    ToolLoadSignatures(third, set, GrassSample());
    EXPECT_STREQ(qgut_FrameTitle(third->frame), "Dendrogram Tool (grass82_sig_4bands_6classes.sig) (2)");
    DestroyTool(third);
    DeleteSet(set);
}

// A reading off the previous picture is wrong for the next one.
TEST_F(ToolTest, ChangingMeasureLinkageOrOriginClearsTheMessageLine)
{
    LoadGrass();
    const char *changes[][2] = {{"setdistance", "distsam"}, {"setagglomeration", "agglomcomplete"},
                                {"setorigin", "originminimum"}};
    for (const auto &change : changes) {
        MotionCallback(nullptr, 300, 10, tool);
        ASSERT_STRNE(qgut_FrameMessage(tool->frame), "") << change[0];
        Invoke(tool, change[0], change[1]);
        EXPECT_STREQ(qgut_FrameMessage(tool->frame), "") << change[0];
    }
}

TEST_F(ToolTest, SaveCommandsWriteTheDetailView)
{
    LoadGrass();
    qgut_ProcessEvents();
    std::string dir = ::testing::TempDir();
    struct Case {
        const char *command, *file, *start;
    };
    const Case cases[] = {
        {"savetopostscript", "/sigarbor_tool.ps", "%!PS"},
        {"savetoencapsulatedps", "/sigarbor_tool.eps", "%!PS-Adobe-3.0 EPSF"},
        {"savetoannotation", "/sigarbor_tool.svg", ""},
    };
    for (const Case &c : cases) {
        std::string path = dir + c.file;
        std::remove(path.c_str());
        PrintedReports reports;
        Invoke(tool, c.command, path.c_str());
        EXPECT_TRUE(reports.texts.empty()) << c.command << ": " << reports.All();
        FILE *f = std::fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr) << c.command;
        char head[32] = {};
        EXPECT_GT(std::fread(head, 1, sizeof head - 1, f), 0u) << c.command;
        std::fclose(f);
        EXPECT_EQ(std::string(head).rfind(c.start, 0), 0u) << c.command << ": " << head;
        std::remove(path.c_str());
        // A file that cannot be made: the export's report is shown.
        PrintedReports failed;
        Invoke(tool, c.command, "/nonexistent/dir/out.file");
        EXPECT_FALSE(failed.texts.empty()) << c.command;
    }
}

TEST_F(ToolTest, EmptySetsAndEarlySelections)
{
    QSelection *host = qsel_SelectionCreate(6);
    qsel_SelectionSet(host, 2);
    ToolSetSelection(tool, host);  // before any signatures: kept for later
    qsel_SelectionDestroy(host);
    EXPECT_EQ(tool->root, nullptr);
    LoadGrass();
    qgut_ProcessEvents();
    int selected = 0;
    for (int i = 0; i < 6; ++i) selected += qsel_SelectionIsSet(tool->selection, i);
    EXPECT_EQ(selected, 1);
    QSignatureSet *empty = qsig_SignatureArrayCreate(1, 0, 4, nullptr);
    ToolLoadSignatures(tool, empty, nullptr);  // the views let go of the old tree
    qgut_ProcessEvents();
    EXPECT_EQ(tool->root, nullptr);
    EXPECT_TRUE(DivergenceEnabled());
    QSignatureSet *one = MakeSet({"alone"}, {{1, 2, 3}});
    ToolLoadSignatures(tool, one, nullptr);
    qgut_ProcessEvents();
    ASSERT_NE(tool->root, nullptr);
    EXPECT_EQ(tool->root->signature, qsig_SignatureAt(tool->signatureSet, 0));
    LoadGrass();
    qgut_ProcessEvents();
    EXPECT_EQ(CountLeaves(tool->root), 6);
    DeleteSet(empty);
    DeleteSet(one);
}

TEST(ToolLifecycle, ClosingCallsTheDestroyCallbackAndFreesEverything)
{
    StartToolkit();
    struct Heard {
        ToolState *tool = nullptr;
        void *data = nullptr;
        int calls = 0;
        ToolState *seenSetAt = nullptr;
    } heard;
    // A whole session: load, select, open, draw.
    auto session = [] {
        ToolState *tool = ToolInit();
        QSignatureSet *set = ReadSet(GrassSample());
        ToolLoadSignatures(tool, set, GrassSample());
        DeleteSet(set);
        QSelection *host = qsel_SelectionCreate(6);
        ToolSetSelection(tool, host);
        qsel_SelectionDestroy(host);
        Invoke(tool, "opensignaturefile", GrassSample());
        qgut_ProcessEvents();
        return tool;
    };
    // One session first, so that the process-wide allocations (drawing
    // scratch arrays, interned keywords) are made before counting.
    Invoke(session(), "closedendogramtool", nullptr);
    qgut_ProcessEvents();
    long before = qmsc_HeapLiveBlocks();
    ToolState *tool = session();
    tool->destroyCallbackData = &heard;
    tool->destroyCallback = [](ToolState *t, void *data) {
        auto *h = static_cast<Heard *>(data);
        h->tool = t;
        h->data = data;
        h->calls++;
        h->seenSetAt = t->signatureSet ? t : nullptr;  // nothing is freed yet
    };
    Invoke(tool, "closedendogramtool", nullptr);
    EXPECT_EQ(heard.calls, 1);
    EXPECT_EQ(heard.tool, tool);
    EXPECT_EQ(heard.data, &heard);
    EXPECT_EQ(heard.seenSetAt, tool);
    qgut_ProcessEvents();
    EXPECT_EQ(qmsc_HeapLiveBlocks(), before);
    DestroyTool(nullptr);
}

TEST(ToolLifecycle, SeveralInstancesSideBySide)
{
    StartToolkit();
    ToolState *a = ToolInit(), *b = ToolInit();
    ASSERT_NE(a->frame, b->frame);
    QSignatureSet *set = ReadSet(GrassSample());
    ToolLoadSignatures(a, set, GrassSample());
    Invoke(b, "setagglomeration", "agglomcomplete");
    EXPECT_EQ(a->linkage, 0);
    EXPECT_EQ(b->linkage, 1);
    EXPECT_EQ(b->root, nullptr);
    ToolLoadSignatures(b, set, nullptr);
    EXPECT_NE(a->root, b->root);
    EXPECT_EQ(a->root->owner, a);
    EXPECT_EQ(b->root->owner, b);
    DeleteSet(set);
    DestroyTool(a);
    Invoke(b, "setdistance", "distsam");
    EXPECT_EQ(CountLeaves(b->root), 6);
    DestroyTool(b);
}

}  // namespace
