// The cut of the window's dendrogram: memberships and colours from the Cut
// menu's commands, the refusals of bad texts, the selection left alone, and
// the saved memberships equal to what `sigarbor cluster --cut-*` prints.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "tests/support/commands.h"
#include "tests/support/paths.h"
#include "tool/callbacks.h"
#include "tool/cut.h"
#include "tool_fixture.h"

namespace {

// Drives the window's cut commands on a 40-class sample and compares what they leave behind: the
// cluster number on each tree node, the memberships from CutMemberships, the colours, the messages
// and the saved files. Each test starts from a fresh tool set to Ward linkage and acts on it
// through menu commands, click callbacks or canvas events. Helpers walk the whole node tree, so a
// cut that reaches only some nodes shows up. The save tests run the command-line program on the
// same sample and compare the texts, so linkage and cut must agree on both sides.
class CutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartToolkit();
        tool = ToolInit();
        ASSERT_NE(tool->frame, nullptr);
        QSignatureSet *set = ReadSet(Sample().c_str());
        ASSERT_NE(set, nullptr);
        ToolLoadSignatures(tool, set, nullptr);
        // The tests go on reading tool->signatureSet after this, so the tool must not depend on
        // the set that was handed to it.
        DeleteSet(set);
        // Must stay the same linkage as the "--linkage ward" given to the command-line program in
        // the save tests, or their outputs differ.
        Invoke(tool, "setagglomeration", "agglomwards");
    }
    void TearDown() override { DestroyTool(tool); }
    static std::string Sample() { return SamplePath("landcover-40.qsig"); }
    // Clusters of the leaves, in set order, as the nodes carry them.
    std::vector<int> LeafClusters()
    {
        // Starts at -1, which is neither a cluster number nor the 0 of an uncut leaf, so a leaf
        // the walk misses cannot pass for a valid one.
        std::vector<int> clusters(tool->signatureSet->count, -1);
        Collect(tool->root, clusters);
        return clusters;
    }
    void Collect(ClusterNode *node, std::vector<int> &clusters)
    {
        // Siblings are taken by the loop and children by recursion, so one call on the root
        // reaches the whole tree. Inner nodes carry no signature and are passed over.
        for (; node; node = node->next) {
            if (node->signature) clusters[LeafIndex(tool, node)] = node->cluster;
            Collect(node->firstChild, clusters);
        }
    }
    // Every inner node is in a cluster exactly when both children are in it.
    void ExpectInnerNodesFollowTheirLeaves(ClusterNode *node)
    {
        for (; node; node = node->next) {
            if (!node->firstChild) continue;
            ClusterNode *a = node->firstChild, *b = a->next;
            // Children in clusters 2 and 2 put their parent in 2; children in 2 and 3, or both in
            // 0, give 0, meaning that the node lies above the cut.
            int expected = (a->cluster != 0 && a->cluster == b->cluster) ? a->cluster : 0;
            EXPECT_EQ(node->cluster, expected);
            // A child's line is coloured by the cluster of its parent, not its own: where two
            // clusters meet above the cut, the expected number is 0 even though the child has a
            // cluster.
            EXPECT_EQ(GetNodeLineColor(a), ClusterColour(expected));
            ExpectInnerNodesFollowTheirLeaves(node->firstChild);
        }
    }
    ToolState *tool = nullptr;
};

TEST_F(CutTest, CountAndHeightGiveTheClustersOfTheTree)
{
    struct Case {
        const char *command, *text;
        int clusters;
    };
    // The ends of both ranges: one cluster, and as many clusters as leaves. No merge lies as low
    // as -1, so that height leaves all 40 leaves apart, while 1e300 is above every merge and gives
    // one cluster.
    const Case cases[] = {
        {"cutintoclusters", "1", 1}, {"cutintoclusters", "4", 4},   {"cutintoclusters", "40", 40},
        {"cutatheight", "-1", 40},   {"cutatheight", "1e300", 1},
    };
    for (const Case &c : cases) {
        Invoke(tool, c.command, c.text);
        EXPECT_EQ(tool->clusterCount, c.clusters) << c.command << " " << c.text;
        std::vector<int> leaves = LeafClusters();
        EXPECT_EQ(leaves, CutMemberships(tool)) << c.command << " " << c.text;
        // Counting distinct numbers catches a cluster that is counted but has no leaf.
        EXPECT_EQ(std::set<int>(leaves.begin(), leaves.end()).size(), (size_t)c.clusters);
        ExpectInnerNodesFollowTheirLeaves(tool->root);
        // A cut has a line to draw even at height -1; a cutX of -1 is kept for "no cut", as
        // checked below.
        EXPECT_GE(tool->cutX, 0);
        // The root belongs to a cluster only when that cluster holds everything, and then its
        // number is 1.
        EXPECT_EQ(tool->root->cluster, c.clusters == 1 ? 1 : 0);
        char message[96];
        std::snprintf(message, sizeof message, "cut at %.4f: %d clusters", CutDistance(tool), c.clusters);
        EXPECT_STREQ(qgut_FrameMessage(tool->frame), message);
    }
    // A height cut's line lies where the axis puts that distance.
    Invoke(tool, "cutatheight", "20");
    EXPECT_EQ(tool->cutX, (int)(tool->xScale * 20 + tool->xOffset));
    // The cast to int above drops up to one pixel, and a pixel is worth 1 / xScale in distance,
    // hence the tolerance.
    EXPECT_NEAR(DistanceAtX(tool, tool->cutX), 20.0, 1.0 / tool->xScale);
    // The cut survives a recomputation and follows the new tree.
    Invoke(tool, "cutintoclusters", "5");
    // Another linkage builds another tree, so the five clusters must be worked out again on the
    // new nodes, not carried over from the old ones.
    Invoke(tool, "setagglomeration", "agglomcomplete");
    EXPECT_EQ(tool->clusterCount, 5);
    EXPECT_EQ(LeafClusters(), CutMemberships(tool));
    Invoke(tool, "cutnone", nullptr);
    EXPECT_EQ(tool->clusterCount, 0);
    EXPECT_EQ(tool->cutX, -1);
    // Without a cut each leaf goes back to cluster 0, so no colour from the last cut remains.
    EXPECT_EQ(LeafClusters(), std::vector<int>(40, 0));
    EXPECT_EQ(GetNodeLineColor(tool->root->firstChild), nullptr);
}

TEST_F(CutTest, BadTextsAreRefusedAndKeepTheCut)
{
    // A valid cut comes first, so that a refused text has something it could wrongly change.
    Invoke(tool, "cutintoclusters", "3");
    struct Case {
        const char *command, *text, *message;
    } cases[] = {
        {"cutintoclusters", "0", "The number of clusters must be a whole number from 1 to 40, not '0'"},
        {"cutintoclusters", "41", "The number of clusters must be a whole number from 1 to 40, not '41'"},
        {"cutintoclusters", "2.5", "The number of clusters must be a whole number from 1 to 40, not '2.5'"},
        {"cutintoclusters", "three", "The number of clusters must be a whole number from 1 to 40, not 'three'"},
        {"cutatheight", "high", "The height of the cut must be a number, not 'high'"},
        {"cutatheight", "inf", "The height of the cut must be a number, not 'inf'"},
        {"cutatheight", "12 m", "The height of the cut must be a number, not '12 m'"},
    };
    for (const Case &c : cases) {
        // A new collector for each text lets the next check require one report per refusal. The
        // texts include ones a lenient parser would take: "2.5" read as 2, "12 m" read as 12, and
        // "inf", which strtod accepts.
        PrintedReports reports;
        Invoke(tool, c.command, c.text);
        ASSERT_EQ(reports.texts.size(), 1u) << c.text;
        EXPECT_NE(reports.All().find(c.message), std::string::npos) << reports.All();
        EXPECT_EQ(tool->clusterCount, 3) << c.text;
    }
}

// A cut colours; it never selects. A click still selects after a cut.
TEST_F(CutTest, CutLeavesTheSelectionAlone)
{
    int reports = 0;
    // The callback's data pointer carries the address of the counter, since the lambda captures
    // nothing.
    tool->selectionCallback = [](QSelection *, void *data) { ++*static_cast<int *>(data); };
    tool->selectionCallbackData = &reports;
    ClusterNode *clicked = tool->root->firstChild;
    ButtonDownCallback(tool->detailPart, clicked, tool);
    ASSERT_EQ(reports, 1);
    std::string before;
    // Writes the selection as one character per signature, so that both states can be compared as
    // a whole after the two cuts.
    for (int i = 0; i < 40; ++i) before += qsel_SelectionIsSet(tool->selection, i) ? '1' : '0';
    Invoke(tool, "cutintoclusters", "6");
    Invoke(tool, "cutatheight", "5");
    std::string after;
    for (int i = 0; i < 40; ++i) after += qsel_SelectionIsSet(tool->selection, i) ? '1' : '0';
    EXPECT_EQ(after, before);
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(clicked->selected, 1);
    // Shows that reporting still works; otherwise the unchanged count above could also mean that
    // the callback had been lost.
    ButtonDownCallback(tool->detailPart, tool->root, tool);
    EXPECT_EQ(reports, 2);
    EXPECT_EQ(tool->clusterCount, CutMemberships(tool).empty() ? 0 : tool->clusterCount);
}

// The cut line follows a drag through the real canvas: the new cut is at
// the height under the pointer, and the press selects nothing.
TEST_F(CutTest, DraggingTheCutLineCutsWhereItIsDropped)
{
    int reports = 0;
    tool->selectionCallback = [](QSelection *, void *data) { ++*static_cast<int *>(data); };
    tool->selectionCallbackData = &reports;
    // Starts from a cut by count, so that the change to a cut by height can be seen after the
    // drop.
    Invoke(tool, "cutintoclusters", "4");
    qgut_ProcessEvents();
    QguiCanvas *canvas = qgut_PartCanvas(tool->detailPart);
    ASSERT_NE(canvas, nullptr);
    // Both positions are fixed before the drag, because cutX itself moves with the line.
    int from = tool->cutX, to = tool->cutX + 120;
    // The press has to land on the line's own x to take hold of it; elsewhere it would be an
    // ordinary click. The motion then goes halfway before it reaches the drop point.
    qgut_CanvasSendInput(canvas, QGUI_EVENT_PRESS, from, 60, 1);
    qgut_CanvasSendInput(canvas, QGUI_EVENT_MOTION, from + 60, 60, 1);
    qgut_CanvasSendInput(canvas, QGUI_EVENT_MOTION, to, 60, 1);
    qgut_CanvasSendInput(canvas, QGUI_EVENT_RELEASE, to, 60, 1);
    qgut_ProcessEvents();
    EXPECT_EQ(tool->cutKind, CutAtHeight);
    EXPECT_DOUBLE_EQ(tool->cutHeight, DistanceAtX(tool, to));
    // The drop point is turned into a distance and back into a whole pixel, and rounding may cost
    // one pixel on the way.
    EXPECT_LE(std::abs(tool->cutX - to), 1);
    EXPECT_EQ(LeafClusters(), CutMemberships(tool));
    EXPECT_EQ(reports, 0) << "grabbing the cut line is no click on a node";
    for (int i = 0; i < 40; ++i) EXPECT_FALSE(qsel_SelectionIsSet(tool->selection, i));
}

TEST_F(CutTest, SavedMembershipsAreWhatTheClusterCommandPrints)
{
    std::string file = testing::TempDir() + "memberships.csv";
    struct Case {
        const char *command, *text, *option;
    } cases[] = {
        {"cutintoclusters", "7", "--cut-count 7"},
        {"cutatheight", "12.5", "--cut-height 12.5"},
    };
    for (const Case &c : cases) {
        Invoke(tool, c.command, c.text);
        Invoke(tool, "savememberships", file.c_str());
        std::ifstream in(file);
        std::stringstream saved;
        saved << in.rdbuf();
        // The program repeats the window's steps on the same file: same linkage, and the same
        // count or height as the command above.
        CommandRun run = RunAndCapture(SigarborBinary() + " cluster " + Sample() + " --linkage ward " + c.option);
        ASSERT_EQ(run.status, 0);
        EXPECT_EQ(saved.str(), run.out) << c.option;
        // Searching backwards from position 0 can match only at the start, so this tests that the
        // header comes first.
        EXPECT_EQ(saved.str().rfind("index,name,cluster\n", 0), 0u);
    }
    Invoke(tool, "cutnone", nullptr);
    PrintedReports reports;
    // Removes what the loop saved; otherwise the last check would find that old file and could not
    // tell that the refused save wrote nothing.
    std::remove(file.c_str());
    Invoke(tool, "savememberships", file.c_str());
    EXPECT_NE(reports.All().find("There are no memberships to save without a cut"), std::string::npos);
    EXPECT_FALSE(std::ifstream(file).good());
}

std::string FileText(const std::string &path)
{
    // A file that cannot be opened gives an empty text, the same as an empty file, so equality of
    // two results alone does not prove that either was written.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// File > Save merged signatures writes what `sigarbor merge` writes for the
// same cut: native for any name, GRASS for a name ending in ".sig".
TEST_F(CutTest, SavedMergedSignaturesAreWhatTheMergeCommandWrites)
{
    const std::string sigarbor = SigarborBinary();
    struct Case {
        const char *command, *text, *option, *file;
    } cases[] = {
        {"cutintoclusters", "8", "--cut-count 8", "merged.qsig"},
        {"cutatheight", "12.5", "--cut-height 12.5", "merged.qsig"},
        {"cutintoclusters", "5", "--cut-count 5 --format grass", "merged.sig"},
    };
    for (const Case &c : cases) {
        // The prefix keeps the window's file apart from the program's, as both go into the same
        // folder. The ending stays as it was, since it decides the format.
        const std::string saved = testing::TempDir() + "window-" + c.file, made = testing::TempDir() + c.file;
        Invoke(tool, c.command, c.text);
        Invoke(tool, "savemergedsignatures", saved.c_str());
        CommandRun run = RunAndCapture(sigarbor + " merge " + Sample() + " --linkage ward " + c.option + " -o " + made);
        ASSERT_EQ(run.status, 0) << c.option;
        EXPECT_EQ(FileText(saved), FileText(made)) << c.option;
        // Looks for the sign of a pooled class, so two empty texts, or two sets in which nothing
        // was merged, cannot pass as equal.
        EXPECT_NE(FileText(saved).find('+'), std::string::npos) << "nothing was pooled at " << c.option;
    }
    Invoke(tool, "cutnone", nullptr);
    PrintedReports reports;
    const std::string file = testing::TempDir() + "none.qsig";
    Invoke(tool, "savemergedsignatures", file.c_str());
    EXPECT_NE(reports.All().find("There are no clusters to merge without a cut"), std::string::npos);
    EXPECT_FALSE(std::ifstream(file).good());
}

TEST_F(CutTest, ClassColoursFillTheLeavesThatHaveOne)
{
    // Follows first children down to a leaf, the kind of node that has a signature and so may have
    // a colour.
    ClusterNode *leaf = tool->root;
    while (leaf->firstChild) leaf = leaf->firstChild;
    ASSERT_TRUE(leaf->signature->hasColour) << "the 40-class sample carries colours";
    EXPECT_EQ(GetNodeFaceColor(leaf), tool->faceColour);  // off as the window opens
    Invoke(tool, "setclasscolours", "1");
    EXPECT_EQ(GetNodeFaceColor(leaf), &leaf->signature->colour);
    EXPECT_EQ(GetNodeFaceColor(tool->root), tool->faceColour);  // inner nodes stay grey
    // Neither value is a valid state, so a query that fills in nothing cannot pass the check.
    int enabled = -1, checked = -1;
    qgut_MenuItemState(tool->frame, "classcolours", &enabled, &checked);
    EXPECT_EQ(checked, 1);
    // Takes the colour away while the option is on: such a leaf falls back to the common face
    // colour.
    leaf->signature->hasColour = 0;
    EXPECT_EQ(GetNodeFaceColor(leaf), tool->faceColour);
    // Put back before the option goes off, so that the last check tests the option and not a
    // missing colour.
    leaf->signature->hasColour = 1;
    Invoke(tool, "setclasscolours", "0");
    EXPECT_EQ(GetNodeFaceColor(leaf), tool->faceColour);
}

}  // namespace
