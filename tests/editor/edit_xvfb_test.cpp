// `sigarbor edit` as a real program under Xvfb, with real X input from
// xdotool: the editor and its tool appear, a click on a leaf selects its row,
// a click on a row marks the leaves, the tool closes from its File menu, and
// a screenshot of the pair matches a reference within a tolerance.
//
// The outer test re-runs this executable under xvfb-run with the xcb
// platform; the inner test does the work there.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QImage>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "editor_fixture.h"

namespace {

const int toolLeft = 660;  // where the tool window is moved, beside the editor

std::string ReadFile(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string SelfPath()
{
    char buffer[4096];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : "";
}

// Polls until check() holds; false after about 30 s (a hung program).
template <typename Check>
bool WaitFor(Check check)
{
    for (int attempt = 0; attempt < 300; ++attempt) {
        if (check()) return true;
        usleep(100 * 1000);
    }
    return false;
}

QImage Screenshot(const std::string &folder, const char *name)
{
    std::string file = folder + "/" + name;
    RunCommand("import -window root " + file);
    return QImage(QString::fromStdString(file));
}

// Pixels of colour (0xRRGGBB) in the rectangle.
int CountColour(const QImage &image, QRect area, unsigned colour)
{
    int count = 0;
    area = area.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) count += (image.pixel(x, y) & 0xffffff) == colour;
    return count;
}

// The leftmost node face in the lower part of the tool window (the detail
// view): a leaf, since leaves sit at the left of the dendrogram.
bool FindLeaf(const QImage &image, int *leafX, int *leafY)
{
    for (int x = toolLeft; x < image.width(); ++x)
        for (int y = 260; y < image.height(); ++y)
            if ((image.pixel(x, y) & 0xffffff) == 0x999999) {
                *leafX = x + 3;
                *leafY = y + 3;
                return true;
            }
    return false;
}

TEST(EditUnderXvfb, RunsTheRealProgramWithRealInput)
{
    if (std::getenv("SIGARBOR_UNDER_XVFB")) GTEST_SKIP() << "this is the inner run";
    for (const char *program : {"xvfb-run", "xdotool", "import"})
        if (!HaveProgram(program)) GTEST_SKIP() << program << " is not installed (scripts/deps.sh test installs it)";
    std::string error;
    int status = RunCommand("env SIGARBOR_UNDER_XVFB=1 QT_QPA_PLATFORM=xcb xvfb-run -a -s '-screen 0 1480x640x24' " +
                                SelfPath() + " --gtest_filter=EditUnderXvfbInner.* --gtest_brief=1",
                            &error);
    EXPECT_EQ(status, 0) << error;
}

TEST(EditUnderXvfbInner, EditorAndToolOnARealDisplay)
{
    if (!std::getenv("SIGARBOR_UNDER_XVFB")) GTEST_SKIP() << "runs only under xvfb-run (see EditUnderXvfb)";
    std::string out = TempDir();
    std::string log = out + "/edit.log";
    // No FILE: the editor opens the bundled sample, landcover-6.qsig.
    ASSERT_EQ(RunCommand(SigarborBinary() + " edit --dendrogram --verbose 2>" + log + " & echo $! >" + out + "/pid"), 0);
    std::string pid = ReadFile(out + "/pid");
    ASSERT_TRUE(WaitFor([] { return RunCommand("xdotool search --name '^Dendrogram Tool' >/dev/null") == 0; }))
        << ReadFile(log);
    // Fixed places and sizes, whatever the toolkit chose for a new window.
    RunCommand("xdotool search --name '^sigarbor edit' windowmove 0 0 windowsize 640 420");
    RunCommand("xdotool search --name '^Dendrogram Tool' windowmove " + std::to_string(toolLeft) +
               " 0 windowsize 800 600");

    // Both views drawn: node faces in the overview and in the detail view.
    QImage shot;
    ASSERT_TRUE(WaitFor([&] {
        shot = Screenshot(out, "start.png");
        return CountColour(shot, QRect(toolLeft, 0, 800, 250), 0x999999) > 50 &&
               CountColour(shot, QRect(toolLeft, 260, 800, 380), 0x999999) > 50;
    })) << "the tool's views never showed nodes";

    // A click on a leaf selects exactly one row in the editor.
    int x = 0, y = 0;
    ASSERT_TRUE(FindLeaf(shot, &x, &y));
    RunCommand("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
    ASSERT_TRUE(WaitFor([&] { return ReadFile(log).find("rows selected in a tool: ") != std::string::npos; }))
        << ReadFile(log);
    std::string selected = ReadFile(log).substr(ReadFile(log).find("rows selected in a tool: "));
    EXPECT_EQ(selected.substr(0, selected.find('\n')).find(' ', 25), std::string::npos) << "more than one row";

    // The pair as the user sees it, against the reference.
    ASSERT_TRUE(WaitFor([&] {
        shot = Screenshot(out, "pair.png");
        return CountColour(shot, QRect(toolLeft, 260, 800, 380), 0xffff00) > 20;
    })) << "the clicked leaf was never marked";
    QImage reference(QString::fromStdString(SourceDir() + "/tests/editor/data/edit_pair_xvfb.png"));
    if (reference.isNull()) {
        shot.save(QString::fromStdString(BinaryDir() + "/edit_pair_xvfb.png"));
        ADD_FAILURE() << "no reference; this run's screenshot is " << BinaryDir() << "/edit_pair_xvfb.png";
    } else {
        EXPECT_LT(DifferentShare(shot.convertToFormat(QImage::Format_RGB32),
                                 reference.convertToFormat(QImage::Format_RGB32)),
                  0.02);
    }

    // A click on the editor's fourth row ("urban") marks that leaf instead.
    QImage before = shot.copy(QRect(toolLeft, 260, 800, 380));
    RunCommand("xdotool mousemove 100 113 click 1");
    ASSERT_TRUE(WaitFor([&] { return ReadFile(log).find("rows selected in the table: 3\n") != std::string::npos; }))
        << ReadFile(log);
    EXPECT_TRUE(WaitFor([&] {
        QImage now = Screenshot(out, "table.png");
        return now.copy(QRect(toolLeft, 260, 800, 380)) != before &&
               CountColour(now, QRect(toolLeft, 260, 800, 380), 0xffff00) > 20;
    })) << "the leaf of the selected row was never marked";

    // File > Close in the tool removes it from the editor.
    QRect menuArea(toolLeft, 22, 260, 200);
    QImage closed = Screenshot(out, "before-menu.png").copy(menuArea);
    RunCommand("xdotool mousemove " + std::to_string(toolLeft + 20) + " 10 click 1");
    ASSERT_TRUE(WaitFor([&] { return Screenshot(out, "menu.png").copy(menuArea) != closed; }))
        << "the File menu never opened";
    RunCommand("xdotool key Up Return");  // from the top, Up wraps to the last item: Close
    EXPECT_TRUE(WaitFor([&] { return ReadFile(log).find("tool closed, 0 open") != std::string::npos; }))
        << ReadFile(log);
    RunCommand("kill " + pid);
}

}  // namespace
