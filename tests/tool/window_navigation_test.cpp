// Finding one's way in the tool's own window (offscreen): Edit > Find... with
// completion over the leaf titles, Ctrl+wheel and View > Fit drawing width
// with the width field following, and the overview of the 2048-class sample.
#include <QAction>
#include <QApplication>
#include <QCompleter>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nodetree/nodetree.h"
#include "nodetree/overview.h"
#include "nodetree/view.h"
#include "tool_fixture.h"

namespace {

// Drives the tool's real window with sample files and checks the tool's state, its views and the
// window's widgets against each other. Each test gets a fresh tool and starts with Load, since the
// views and the title list have nothing to show before it. A test then acts through a menu action,
// key press, wheel event or script call, and reads the outcome back from the view's scroll
// position and extents, the width field or the message line.
class WindowNavigation : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartToolkit();
        tool = ToolInit();
        ASSERT_NE(tool, nullptr);
        ASSERT_NE(tool->frame, nullptr);
    }
    // GoogleTest also runs this after a failed assertion, so a test may stop early and the tool is
    // still destroyed.
    void TearDown() override { DestroyTool(tool); }
    void Load(const char *sample)
    {
        std::string path = SamplePath(sample);
        QSignatureSet *set = ReadSet(path.c_str());
        ASSERT_NE(set, nullptr) << path;
        ToolLoadSignatures(tool, set, path.c_str());
        // The set is gone before any test looks at the tool, so whatever is read later has to come
        // from what the tool holds itself.
        DeleteSet(set);
        qgut_ProcessEvents();
    }
    QWidget *Window() { return static_cast<QWidget *>(tool->frame->part.nativeWindow); }
    QWidget *Canvas(QguiPart *part) { return static_cast<QWidget *>(part->nativeWindow)->findChild<QWidget *>("canvas"); }
    double FieldValue() { return Window()->findChild<QDoubleSpinBox *>()->value(); }
    NodeTreeView *Detail() { return ViewOfPart(tool->detailPart); }
    // Asks twice: the call without a buffer yields the number of titles, the second fills the
    // array. The strings returned are copies.
    std::vector<std::string> LeafTitles()
    {
        std::vector<const char *> titles(NodeTreeLeafTitles(tool->detailPart, nullptr, 0));
        NodeTreeLeafTitles(tool->detailPart, titles.data(), static_cast<int>(titles.size()));
        return {titles.begin(), titles.end()};
    }
    ToolState *tool = nullptr;
};

TEST_F(WindowNavigation, FindCompletesLeafTitlesAndGoesToTheLeaf)
{
    Load("landcover-40.qsig");
    QAction *find = nullptr;
    for (QAction *action : Window()->findChildren<QAction *>())
        if (action->text() == "Find...") find = action;
    ASSERT_NE(find, nullptr);
    EXPECT_EQ(find->shortcut(), QKeySequence("Ctrl+F"));
    find->trigger();
    qgut_ProcessEvents();
    auto *line = Window()->findChild<QLineEdit *>("findtext");
    ASSERT_NE(line, nullptr);
    ASSERT_TRUE(line->isVisible());
    std::vector<std::string> titles = LeafTitles();
    ASSERT_EQ(titles.size(), 40u);
    // Completion offers every title containing the typed part, ignoring case.
    QCompleter *completer = line->completer();
    ASSERT_NE(completer, nullptr);
    EXPECT_EQ(completer->model()->rowCount(), 40);
    const std::string &last = titles.back();
    // The second half of the title, so that a completer matching only beginnings would fail; upper
    // case below checks that case is ignored.
    std::string part = last.substr(last.size() / 2);
    completer->setCompletionPrefix(QString::fromStdString(part).toUpper());
    // Counted independently, because other titles may contain the same part.
    int matching = 0;
    for (const std::string &t : titles)
        if (QString::fromStdString(t).contains(QString::fromStdString(part), Qt::CaseInsensitive)) ++matching;
    EXPECT_EQ(completer->completionCount(), matching);
    // Return goes to the leaf: the last leaf is at the bottom of the drawing.
    NodeTreeView *d = Detail();
    // Starting from the top proves that the scrolling seen below comes from Return.
    ASSERT_EQ(d->originY, 0);
    line->setText(QString::fromStdString(last));
    QTest::keyClick(line, Qt::Key_Return);
    // The furthest the view can scroll: a drawing 1000 high in a view of 400 would stop at 600.
    EXPECT_EQ(d->originY, d->extentHeight - d->viewHeight);
    ASSERT_NE(d->foundItem, 0);
    EXPECT_EQ(std::string(d->getNodeTitle(d->items[d->foundItem].node)), last);
    EXPECT_STREQ(qgut_FrameMessage(tool->frame), "");
    line->setText("no such class");
    QTest::keyClick(line, Qt::Key_Return);
    EXPECT_STREQ(qgut_FrameMessage(tool->frame), "No leaf title contains \"no such class\"");
}

TEST_F(WindowNavigation, ControlWheelAndFitChangeTheWidthAndTheFieldFollows)
{
    Load("landcover-40.qsig");
    int before = tool->drawingWidth;
    ASSERT_EQ(Detail()->extentWidth, before);
    // A wheel delta of 120 is one notch, which widens by a quarter: 800 would become 1000.
    int wider = static_cast<int>(std::lround(before * 1.25));  // one notch
    QWidget *canvas = Canvas(tool->detailPart);
    QPointF at(100, 50);
    QWheelEvent wheel(at, canvas->mapToGlobal(at), {}, {0, 120}, Qt::NoButton, Qt::ControlModifier,
                      Qt::NoScrollPhase, false);
    // sendEvent delivers before it returns, so the checks can follow at once.
    QApplication::sendEvent(canvas, &wheel);
    EXPECT_EQ(tool->drawingWidth, wider);
    // Rounding to one decimal is off by at most 0.05: a width of 1063 is 10.63, shown as 10.6.
    EXPECT_NEAR(FieldValue(), wider / 100.0, 0.0501);  // the field shows one decimal
    EXPECT_EQ(Detail()->extentWidth, wider);
    EXPECT_EQ(Invoke(tool, "fitdrawingwidth", nullptr), 0);
    EXPECT_EQ(tool->drawingWidth, Detail()->viewWidth);
    EXPECT_NEAR(FieldValue(), Detail()->viewWidth / 100.0, 0.0501);  // the field shows one decimal
    EXPECT_EQ(Detail()->originX, 0);
}

// The 2048-class sample in the window's 800 x 150 overview: a rectangle to
// grab in both directions. NODETREE_OVERVIEW_PNG_DIR keeps the picture.
TEST_F(WindowNavigation, OverviewOfTheLargeSampleKeepsARectangleToGrab)
{
    Load("large-2048.qsig");
    NodeTreeView *o = ViewOfPart(tool->overviewPart);
    ASSERT_NE(o, nullptr);
    EXPECT_NE(o->scaleX, o->scaleY);
    int columns = 0, rows = 0;
    // Leaving the inner loop at the first hit counts each column once, so a rectangle 30 by 12
    // gives 30 columns, not 360 pixels.
    for (int x = 0; x < o->viewWidth; ++x)
        for (int y = 0; y < o->viewHeight; ++y)
            if (InsideVisibleRect(o, x, y)) {
                ++columns;
                break;
            }
    for (int y = 0; y < o->viewHeight; ++y)
        for (int x = 0; x < o->viewWidth; ++x)
            if (InsideVisibleRect(o, x, y)) {
                ++rows;
                break;
            }
    EXPECT_GE(columns, 12);
    EXPECT_GE(rows, 12);
    if (const char *dir = std::getenv("NODETREE_OVERVIEW_PNG_DIR")) {
        std::string png = std::string(dir) + "/overview-window-2048.png";
        EXPECT_EQ(qgut_CanvasSavePng(qgut_PartCanvas(tool->overviewPart), png.c_str(), nullptr), 0);
    }
}

}  // namespace
