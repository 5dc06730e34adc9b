// The signature editor driven in-process, offscreen, with the real plug-in
// loaded by dlopen: table, tools, selection both ways, files, dialogs.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QMainWindow>
#include <QTableWidget>
#include <QTest>

#include <cstdlib>
#include <string>

#include "apps/editor/editor.h"
#include "editor_fixture.h"
#include "platform/orvui/orvui_testing.h"

namespace {

// Written as 0xRRGGBB because CountPixels compares without alpha. Tests count this colour in a
// tool's detail view to learn whether a leaf is marked.
const unsigned yellow = 0xffff00;  // selection frames

// Each test gets its own editor, created in SetUp and destroyed in TearDown. Tools are opened by
// the tests themselves, after a file is loaded.
class EditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // StartToolkit returns an error text; if it is not empty, SetUp ends here and the test
        // body is not run.
        ASSERT_EQ(StartToolkit(), "");
        // A value inherited from the shell would decide which library the tools come from.
        unsetenv("SIGARBOR_PLUGIN");
        editor = EditorCreate();
        // What the editor reports is read from editor->messages instead, so no test has to answer
        // a message box.
        editor->showDialogs = false;
        editor->window->show();
    }
    void TearDown() override
    {
        EditorDestroy(editor);
        // Events still queued are handled now, so they do not run in the middle of the next test.
        qgut_ProcessEvents();
        // The environment belongs to the whole process, so a path set by one test would otherwise
        // reach the tests after it.
        unsetenv("SIGARBOR_PLUGIN");
    }
    // The newest frame: the tool opened last.
    QguiFrame *NewestFrame()
    {
        // DisplayedFrames lists the oldest first, so the last entry is the newest. Call this right
        // after opening a tool, before another one opens.
        std::vector<QguiFrame *> frames = DisplayedFrames();
        return frames.empty() ? nullptr : frames.back();
    }
    Editor *editor = nullptr;
};

// Text of one table cell. Column 0 holds the name, 1 the number of points, 4 whether there is an
// inverse and 5 the colour. A cell without an item, or outside the table, reads as an empty
// string.
std::string Cell(Editor *editor, int row, int column)
{
    QTableWidgetItem *item = editor->table->item(row, column);
    return item ? item->text().toStdString() : "";
}

// The leftmost point of the detail view that is drawn in the node face
// colour: the leaves sit at the left of a horizontal dendrogram.
bool FindLeaf(QguiCanvas *canvas, int *leafX, int *leafY)
{
    // The outer loop runs over x, so the first match is the leftmost, and the topmost within its
    // column. The result lies 3 pixels further right and down, to land inside the face and not on
    // its edge: a match at (40, 112) gives (43, 115).
    int width = 0, height = 0;
    qgui_CanvasGetDimensions(canvas, &width, &height, nullptr);
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y)
            if ((qgut_CanvasPixel(canvas, x, y) & 0xffffff) == 0x999999) {
                *leafX = x + 3;
                *leafY = y + 3;
                return true;
            }
    // The outputs are left as they were when nothing matches, so callers check the result before
    // they click.
    return false;
}

// Press and release of button 1 at the same point. Events are processed before returning, so the
// caller can check the effect at once.
void Click(QguiCanvas *canvas, int x, int y)
{
    qgut_CanvasSendInput(canvas, QGUI_EVENT_PRESS, x, y, 1);
    qgut_CanvasSendInput(canvas, QGUI_EVENT_RELEASE, x, y, 1);
    qgut_ProcessEvents();
}

TEST_F(EditorTest, TableListsTheSignaturesOfTheFile)
{
    ASSERT_TRUE(EditorOpenFile(editor, SamplePath("landcover-6.qsig")));
    ASSERT_EQ(editor->table->rowCount(), 6);
    const char *names[] = {"water", "forest", "grassland", "urban", "bare soil", "cropland"};
    for (int row = 0; row < 6; ++row) {
        EXPECT_EQ(Cell(editor, row, 0), names[row]);
        EXPECT_EQ(Cell(editor, row, 2), "4");
        EXPECT_EQ(Cell(editor, row, 3), "yes");
        EXPECT_EQ(Cell(editor, row, 4), "yes");
    }
    EXPECT_EQ(Cell(editor, 0, 1), "800");
    EXPECT_EQ(editor->window->windowTitle().toStdString(), "sigarbor edit - landcover-6.qsig");
    EXPECT_EQ(Cell(editor, 0, 5), "") << "the GRASS sample has no class colours";
    // The same editor loads a second file, so its rows must replace those of the first.
    ASSERT_TRUE(EditorOpenFile(editor, SamplePath("landcover-40.qsig")));
    // Each part is scaled to 255 and rounded: 0.12 gives 30.6, so 31 or 1f; 0.35 gives 89.25, so
    // 89 or 59; 0.85 gives 216.75, so 217 or d9.
    EXPECT_EQ(Cell(editor, 0, 5), "#1f59d9");  // water_deep: colour 0.12 0.35 0.85
}

// The editor and its tool side by side, a row selected, against a reference
// (offscreen: the same fonts and pixels on every machine with the set-up's fonts).
TEST_F(EditorTest, ThePairLooksAsTheReference)
{
    ASSERT_TRUE(EditorOpenFile(editor, SamplePath("landcover-6.qsig")));
    // The window and the frame get fixed sizes, since a different size would shift the pixels
    // compared with the reference.
    editor->window->resize(640, 420);
    ASSERT_NE(EditorOpenTool(editor), nullptr);
    QguiFrame *frame = NewestFrame();
    qgut_FrameResize(frame, 800, 600);
    EditorSelectRows(editor, {3});
    // The selection must be drawn before the frame is grabbed.
    qgut_ProcessEvents();
    std::string toolPng = TempDir() + "/tool.png";
    ASSERT_EQ(qgut_FrameGrabPng(frame, toolPng.c_str(), nullptr), 0);
    QImage tool(QString::fromStdString(toolPng));
    // The editor takes 640 pixels, the gap 20 and the tool the rest; a tool 800 by 600 makes a
    // picture of 1460 by 600.
    QImage pair(640 + 20 + tool.width(), std::max(420, tool.height()), QImage::Format_RGB32);
    // A new QImage holds undefined pixels, so the gap and the area below the shorter window need a
    // fixed colour.
    pair.fill(Qt::black);
    QPainter painter(&pair);
    painter.drawPixmap(0, 0, editor->window->grab());
    painter.drawImage(660, 0, tool);
    // Painting has to be finished before the picture is saved or compared.
    painter.end();
    QImage reference(QString::fromStdString(SourceDir() + "/tests/editor/data/edit_pair_offscreen.png"));
    // Without a reference the test fails, but first keeps its own picture in the build folder,
    // where it can be looked at.
    if (reference.isNull()) {
        pair.save(QString::fromStdString(BinaryDir() + "/edit_pair_offscreen.png"));
        FAIL() << "no reference; this run's picture is " << BinaryDir() << "/edit_pair_offscreen.png";
    }
    // Both pictures are in the same pixel format for the comparison, and less than one percent may
    // differ.
    EXPECT_LT(DifferentShare(pair, reference.convertToFormat(QImage::Format_RGB32)), 0.01);
}

TEST_F(EditorTest, SingularClassShowsNoInverse)
{
    ASSERT_TRUE(EditorOpenFile(editor, SamplePath("singular-8.qsig")));
    // Each comparison adds 0 or 1, so this is the number of rows with "no" in the inverse column.
    // Exactly one class of the sample is expected to have none.
    int withoutInverse = 0;
    for (int row = 0; row < editor->table->rowCount(); ++row) withoutInverse += Cell(editor, row, 4) == "no";
    EXPECT_EQ(withoutInverse, 1);
}

TEST_F(EditorTest, UnreadableFileKeepsTheSetAndSaysWhy)
{
    ASSERT_TRUE(EditorOpenFile(editor, SamplePath("landcover-6.qsig")));
    // The path lies in the temporary folder and no file is written there, so opening it has to
    // fail.
    std::string missing = TempDir() + "/missing.qsig";
    EXPECT_FALSE(EditorOpenFile(editor, missing));
    ASSERT_FALSE(editor->messages.empty());
    EXPECT_NE(editor->messages.back().find(missing), std::string::npos) << editor->messages.back();
    // The six rows of the earlier file must survive the failed load.
    EXPECT_EQ(editor->table->rowCount(), 6);
}

TEST_F(EditorTest, SaveWritesTheNativeFormatThatReadsBack)
{
    ASSERT_TRUE(EditorOpenFile(editor, SamplePath("landcover-40.qsig")));
    std::string saved = TempDir() + "/saved.qsig";
    ASSERT_TRUE(EditorSaveFile(editor, saved));
    // A second editor reads the file back, so nothing still in the first one's memory can hide a
    // loss in the written file.
    Editor *again = EditorCreate();
    again->showDialogs = false;
    ASSERT_TRUE(EditorOpenFile(again, saved));
    // Fatal, because the loop below reads the same rows from both tables.
    ASSERT_EQ(again->table->rowCount(), editor->table->rowCount());
    for (int row = 0; row < again->table->rowCount(); ++row)
        for (int column = 0; column < 6; ++column) EXPECT_EQ(Cell(again, row, column), Cell(editor, row, column));
    EditorDestroy(again);
    // No print hook is set from here on; the failing save below is judged by its return value
    // alone.
    qerr_SetPrintHook(nullptr, nullptr);
    EXPECT_FALSE(EditorSaveFile(editor, "/nonexistent-folder/x.qsig"));
}

TEST_F(EditorTest, RenameAndSaveAsReachTheOpenTools)
{
    ASSERT_TRUE(EditorOpenFile(editor, SamplePath("landcover-6.qsig")));
    ASSERT_NE(EditorOpenTool(editor), nullptr);
    QguiFrame *frame = NewestFrame();
    // Row 4 is selected while row 0 is renamed, so a table refresh that drops or moves the
    // selection shows up below.
    EditorSelectRows(editor, {4});
    // A double click and typing, as a user renames a class.
    QTableWidgetItem *item = editor->table->item(0, 0);
    // Changing the item's text takes the same way as typing into the cell: the editor has to
    // notice the change and pass it to the set and the tools.
    editor->table->editItem(item);
    item->setText("lake");
    qgut_ProcessEvents();
    EXPECT_STREQ(qsig_SignatureAt(editor->set, 0)->name, "lake");
    EXPECT_EQ(EditorSelectedRows(editor), (std::vector<int>{4})) << "renaming lost the selection";
    std::string svg = TempDir() + "/tree.svg";
    // The array ends with a null that the count of 1 does not include.
    const char *arguments[] = {svg.c_str(), nullptr};
    ASSERT_EQ(qgut_FrameInvokeCommand(frame, "savetoannotation", 1, arguments, nullptr), 0);
    // The angle brackets tie the match to the whole text of an SVG element, so a longer name
    // containing "lake" would not pass.
    EXPECT_EQ(RunCommand("grep -q '>lake<' " + svg), 0) << "the tool still shows the old name";
    // An empty name is refused, and so is row 6, since the six rows are numbered 0 to 5.
    EXPECT_FALSE(EditorRenameSignature(editor, 0, ""));
    EXPECT_FALSE(EditorRenameSignature(editor, 6, "x"));

    std::string saved = TempDir() + "/renamed.qsig";
    ASSERT_TRUE(EditorSaveFile(editor, saved));
    // Saving under a new name must also change the title of a tool that is already open.
    EXPECT_STREQ(qgut_FrameTitle(frame), "Dendrogram Tool (renamed.qsig)");
    EXPECT_EQ(RunCommand("grep -q '^class lake$' " + saved), 0);
}

TEST_F(EditorTest, DendrogramActionOpensAToolWithBothViews)
{
    ASSERT_TRUE(EditorOpenFile(editor, SamplePath("landcover-6.qsig")));
    // Later checks use the difference from this count, so frames that are already shown do not
    // matter.
    size_t framesBefore = DisplayedFrames().size();
    // The tool is opened through the editor's own action here, where most other tests call
    // EditorOpenTool directly.
    editor->dendrogramAction->trigger();
    qgut_ProcessEvents();
    ASSERT_EQ(editor->tools.size(), 1u) << (editor->messages.empty() ? "" : editor->messages.back());
    ASSERT_EQ(DisplayedFrames().size(), framesBefore + 1);
    QguiFrame *frame = NewestFrame();
    EXPECT_STREQ(qgut_FrameTitle(frame), "Dendrogram Tool (landcover-6.qsig)");
    // The detail view draws node faces, the overview their outlines.
    QguiCanvas *detail = FrameCanvas(frame, "fullviewarea");
    QguiCanvas *overview = FrameCanvas(frame, "overviewarea");
    ASSERT_NE(detail, nullptr);
    ASSERT_NE(overview, nullptr);
    // A threshold rather than an exact count, so small changes in the layout do not break the
    // test.
    EXPECT_GT(CountPixels(detail, 0x999999), 50) << "the detail view shows no node faces";
    EXPECT_GT(CountPixels(overview, 0x000000), 50) << "the overview shows no tree";
}

TEST_F(EditorTest, SelectingRowsMarksTheLeavesInEveryTool)
{
    ASSERT_TRUE(EditorOpenFile(editor, SamplePath("landcover-6.qsig")));
    ASSERT_NE(EditorOpenTool(editor), nullptr);
    QguiFrame *first = NewestFrame();
    ASSERT_NE(EditorOpenTool(editor), nullptr);
    QguiFrame *second = NewestFrame();
    qgut_ProcessEvents();
    // With nothing selected there must be no yellow at all; otherwise the counts after the
    // selection would prove nothing.
    for (QguiFrame *frame : {first, second}) EXPECT_EQ(CountPixels(FrameCanvas(frame, "fullviewarea"), yellow), 0);
    EditorSelectRows(editor, {1, 2});
    qgut_ProcessEvents();
    EXPECT_EQ(EditorSelectedRows(editor), (std::vector<int>{1, 2}));
    for (QguiFrame *frame : {first, second})
        EXPECT_GT(CountPixels(FrameCanvas(frame, "fullviewarea"), yellow), 20) << "no leaf marked";
    // An empty list clears the selection, and the marks must go from both tools.
    EditorSelectRows(editor, {});
    qgut_ProcessEvents();
    for (QguiFrame *frame : {first, second}) EXPECT_EQ(CountPixels(FrameCanvas(frame, "fullviewarea"), yellow), 0);
}

TEST_F(EditorTest, ClickOnALeafSelectsItsRowAndTellsTheOtherTools)
{
    ASSERT_TRUE(EditorOpenFile(editor, SamplePath("landcover-6.qsig")));
    ASSERT_NE(EditorOpenTool(editor), nullptr);
    QguiFrame *clicked = NewestFrame();
    ASSERT_NE(EditorOpenTool(editor), nullptr);
    QguiFrame *other = NewestFrame();
    // The views have to be drawn before FindLeaf can look for a node face.
    qgut_ProcessEvents();
    QguiCanvas *detail = FrameCanvas(clicked, "fullviewarea");
    int x = 0, y = 0;
    ASSERT_TRUE(FindLeaf(detail, &x, &y));
    Click(detail, x, y);
    std::vector<int> rows = EditorSelectedRows(editor);
    ASSERT_EQ(rows.size(), 1u) << "a leaf click selects exactly its own row";
    // The row selected in the table must also be set in the editor's selection object; the two
    // must not drift apart.
    EXPECT_TRUE(qsel_SelectionIsSet(editor->selection, rows[0]));
    EXPECT_GT(CountPixels(FrameCanvas(other, "fullviewarea"), yellow), 20) << "the other tool was not told";
}

TEST_F(EditorTest, OpeningAnotherFileReloadsTheOpenTools)
{
    ASSERT_TRUE(EditorOpenFile(editor, SamplePath("landcover-6.qsig")));
    ASSERT_NE(EditorOpenTool(editor), nullptr);
    QguiFrame *frame = NewestFrame();
    // Row 0 exists in both files, so a selection carried over to the new set would mark a leaf and
    // be noticed.
    EditorSelectRows(editor, {0});
    ASSERT_TRUE(EditorOpenFile(editor, SamplePath("landcover-40.qsig")));
    qgut_ProcessEvents();
    EXPECT_STREQ(qgut_FrameTitle(frame), "Dendrogram Tool (landcover-40.qsig)");
    EXPECT_TRUE(EditorSelectedRows(editor).empty());
    EXPECT_EQ(CountPixels(FrameCanvas(frame, "fullviewarea"), yellow), 0) << "old selection applied to the new set";
}

TEST_F(EditorTest, ClosingAToolFromItsMenuRemovesIt)
{
    ASSERT_TRUE(EditorOpenFile(editor, SamplePath("landcover-6.qsig")));
    ASSERT_NE(EditorOpenTool(editor), nullptr);
    ASSERT_NE(EditorOpenTool(editor), nullptr);
    QguiFrame *frame = NewestFrame();
    // Taken with both tools open, so closing one must bring it down by exactly one.
    size_t frames = DisplayedFrames().size();
    ASSERT_EQ(qgut_FrameInvokeCommand(frame, "closedendogramtool", 0, nullptr, nullptr), 0);
    qgut_ProcessEvents();
    EXPECT_EQ(editor->tools.size(), 1u);
    EXPECT_EQ(DisplayedFrames().size(), frames - 1);
    EditorSelectRows(editor, {3});  // must reach only the tool that is left
    qgut_ProcessEvents();
    EXPECT_EQ(editor->tools.size(), 1u);
}

TEST_F(EditorTest, QuittingDestroysEveryTool)
{
    ASSERT_TRUE(EditorOpenFile(editor, SamplePath("landcover-6.qsig")));
    size_t frames = DisplayedFrames().size();
    for (int i = 0; i < 3; ++i) ASSERT_NE(EditorOpenTool(editor), nullptr);
    // The frames must have appeared, or their absence after quitting would mean nothing.
    EXPECT_EQ(DisplayedFrames().size(), frames + 3);
    editor->window->findChild<QAction *>("quit")->trigger();
    qgut_ProcessEvents();
    EXPECT_TRUE(editor->tools.empty());
    EXPECT_EQ(DisplayedFrames().size(), frames);
}

TEST_F(EditorTest, ReportsPrintedByThePluginReachTheEditor)
{
    ASSERT_TRUE(EditorOpenFile(editor, SamplePath("singular-8.qsig")));
    ASSERT_NE(EditorOpenTool(editor), nullptr);
    // The sample has a class without an inverse covariance, which this distance needs. The
    // command's own result is not checked, only the message that must arrive in the editor.
    const char *divergence[] = {"distdivergence", nullptr};
    qgut_FrameInvokeCommand(NewestFrame(), "setdistance", 1, divergence, nullptr);
    ASSERT_FALSE(editor->messages.empty());
    EXPECT_NE(editor->messages.back().find("Divergence requires all signatures to have inverse covariance"),
              std::string::npos)
        << editor->messages.back();
}

// Missing library or export: a message that names it, no tool, the editor goes on.
TEST_F(EditorTest, MissingPluginOrExportIsReportedByName)
{
    struct Case {
        std::string plugin;
        std::string expected;
    };
    // The first path cannot be loaded at all. The second is a real library that lacks the export
    // the editor looks for, so loading succeeds and the lookup fails.
    const Case cases[] = {
        {"/nonexistent/libsigarbor.so", "/nonexistent/libsigarbor.so"},
        {BinaryDir() + "/lib/liborvix.so", "has no export qden_Init"},
    };
    ASSERT_TRUE(EditorOpenFile(editor, SamplePath("landcover-6.qsig")));
    for (const Case &c : cases) {
        // A new editor for each case keeps the messages of one case from satisfying the check of
        // the next.
        Editor *fresh = EditorCreate();
        fresh->showDialogs = false;
        // Set after EditorCreate, so the test relies on the variable being read no earlier than
        // the opening of the tool.
        setenv("SIGARBOR_PLUGIN", c.plugin.c_str(), 1);
        EXPECT_EQ(EditorOpenTool(fresh), nullptr) << c.plugin;
        ASSERT_FALSE(fresh->messages.empty());
        EXPECT_NE(fresh->messages.back().find(c.expected), std::string::npos) << fresh->messages.back();
        EXPECT_TRUE(fresh->tools.empty());
        EditorDestroy(fresh);
    }
}

// Rows chosen with the mouse in the table (the first plain, the others with
// Ctrl), merged with Ctrl+M and put back with Ctrl+Z, as a user does.
void ClickRow(QTableWidget *table, int row, Qt::KeyboardModifiers modifiers)
{
    // The row is scrolled into view first, because a click outside the visible part would miss it.
    // visualItemRect gives viewport coordinates, so the click goes to the viewport and not to the
    // table.
    table->scrollToItem(table->item(row, 0));
    QRect cell = table->visualItemRect(table->item(row, 0));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, modifiers, cell.center());
}

std::vector<std::string> NameColumn(Editor *editor)
{
    std::vector<std::string> names;
    for (int row = 0; row < editor->table->rowCount(); ++row) names.push_back(Cell(editor, row, 0));
    return names;
}

TEST_F(EditorTest, MergeSelectedRowsAndUndoThroughTheTable)
{
    ASSERT_TRUE(EditorOpenFile(editor, SamplePath("landcover-40.qsig")));
    ASSERT_NE(EditorOpenTool(editor), nullptr);
    QguiFrame *frame = NewestFrame();
    const std::vector<std::string> before = NameColumn(editor);
    const std::string firstColour = Cell(editor, 8, 5);
    // The colours of rows 8 and 16 must differ, or the later check could not tell whose colour the
    // merged row kept.
    ASSERT_NE(firstColour, Cell(editor, 16, 5));
    // Read before the merge, because rows 16 and 24 hold other classes afterwards.
    const int points = std::stoi(Cell(editor, 8, 1)) + std::stoi(Cell(editor, 16, 1)) + std::stoi(Cell(editor, 24, 1));
    ClickRow(editor->table, 8, Qt::NoModifier);
    ClickRow(editor->table, 24, Qt::ControlModifier);
    // Row 16 is clicked last on purpose: the selection must come back in row order, 8, 16, 24, and
    // not in the order of the clicks.
    ClickRow(editor->table, 16, Qt::ControlModifier);
    ASSERT_EQ(EditorSelectedRows(editor), (std::vector<int>{8, 16, 24}));
    EXPECT_FALSE(editor->undoAction->isEnabled());

    // Shortcuts of a window reach only the active window.
    QApplication::setActiveWindow(editor->window);
    QTest::keyClick(editor->table, Qt::Key_M, Qt::ControlModifier);
    qgut_ProcessEvents();
    // Three of 40 rows become one: 40 - 3 + 1 = 38.
    ASSERT_EQ(editor->table->rowCount(), 38);
    // The names are joined in row order, and the merged class takes the place of the first one,
    // row 8.
    const std::string pooled = before[8] + "+" + before[16] + "+" + before[24];
    EXPECT_EQ(Cell(editor, 8, 0), pooled);
    EXPECT_EQ(Cell(editor, 8, 1), std::to_string(points));
    EXPECT_EQ(Cell(editor, 8, 3), "yes");
    EXPECT_EQ(Cell(editor, 8, 5), firstColour);
    EXPECT_EQ(Cell(editor, 9, 0), before[9]);
    // Row 16 is gone, so old row 17 moves up by one; rows 9 to 15 lie before it and keep their
    // numbers.
    EXPECT_EQ(Cell(editor, 16, 0), before[17]);  // the rows after a pooled member move up
    EXPECT_EQ(EditorSelectedRows(editor), (std::vector<int>{8}));
    EXPECT_TRUE(editor->undoAction->isEnabled());
    std::string svg = TempDir() + "/merged.svg";
    const char *arguments[] = {svg.c_str(), nullptr};
    ASSERT_EQ(qgut_FrameInvokeCommand(frame, "savetoannotation", 1, arguments, nullptr), 0);
    // In grep's basic patterns a plus sign stands for itself, so the joined name needs no
    // escaping.
    EXPECT_EQ(RunCommand("grep -q '>" + pooled + "<' " + svg), 0) << "the tool was not sent the merged set";
    EXPECT_GT(CountPixels(FrameCanvas(frame, "fullviewarea"), yellow), 20) << "the pooled leaf is not marked";

    QApplication::setActiveWindow(editor->window);
    QTest::keyClick(editor->table, Qt::Key_Z, Qt::ControlModifier);
    qgut_ProcessEvents();
    // Undo must bring back every name in its old row, and below also the selection that was
    // merged.
    EXPECT_EQ(NameColumn(editor), before);
    EXPECT_EQ(EditorSelectedRows(editor), (std::vector<int>{8, 16, 24}));
    EXPECT_FALSE(editor->undoAction->isEnabled());
    // The export goes to the same path again, so the search below sees the tree as it is after the
    // undo.
    ASSERT_EQ(qgut_FrameInvokeCommand(frame, "savetoannotation", 1, arguments, nullptr), 0);
    // grep returns a status other than 0 when nothing matches, which is what is wanted here.
    EXPECT_NE(RunCommand("grep -q '>" + pooled + "<' " + svg), 0) << "the tool still shows the merged set";
    EXPECT_FALSE(EditorUndoMerge(editor)) << "one level of undo";

    // One row is too few to merge: the call must refuse, say why and leave all 40 rows in place.
    EditorSelectRows(editor, {3});
    EXPECT_FALSE(EditorMergeSelected(editor));
    EXPECT_EQ(editor->messages.back(), "Select two or more classes to merge.");
    EXPECT_EQ(editor->table->rowCount(), 40);
}

}  // namespace
