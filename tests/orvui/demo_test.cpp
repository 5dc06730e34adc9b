/*
 * demo_test.cpp: a small demo frame grabbed as PNG and compared with the
 * stored reference, and the same tests once more under Xvfb on a real X
 * server when xvfb-run is installed.
 *
 * Tolerance: same size, and at most 0.5 % of the pixels may differ by more
 * than 48 in some channel (anti-aliased text edges may move by one step on
 * another font rasteriser build; a missing or shifted part changes far more).
 */
#include "orvui_support.h"
#include "tests/support/image_difference.h"
#include "tests/support/commands.h"

#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdlib>

using namespace orvui_test;

namespace {

const char kDemo[] = R"qsl(
frame demo {
    title "Demo"
    size 240 160
    messageline
    menubar {
        menu file "File" { item quit "Quit" { call alpha } }
        menu view "View" { check grid "Grid" checked }
    }
    label widthlabel "Width:" at 4 4 size 50 22
    number width at 56 4 size 70 22 range 2 100 step 0.5 value 8
    canvas picture at 0 30 size 240 130 anchor left right top bottom
}
)qsl";

void DrawPicture(QguiCanvas *canvas) {
    QguiContext *c = qgui_CanvasContextCreate(canvas, nullptr);
    QColour grey{0, 0.6, 0.6, 0.6, 1}, black{0, 0, 0, 0, 1}, red{0, 1, 0, 0, 1};
    qgui_CanvasContextSetForeground(c, &grey, nullptr);
    qgui_CanvasFillRectangle(c, 0, 0, 20, 20, 60, 30, nullptr);
    qgui_CanvasContextSetForeground(c, &black, nullptr);
    QguiPoint tree[] = {{80, 35}, {120, 35}, {120, 90}, {80, 90}};
    qgui_CanvasDrawPolyline(c, 0, 0, tree, 4, nullptr);
    qgui_CanvasContextSetJustification(c, 1, nullptr);
    qgui_CanvasDrawText(c, "leaf", 50, 40, nullptr);
    qgui_CanvasContextSetForeground(c, &red, nullptr);
    qgui_CanvasContextSetLineStyle(c, 2, nullptr);
    QguiPoint dash[] = {{130, 60}, {220, 60}};
    qgui_CanvasDrawPolyline(c, 0, 0, dash, 2, nullptr);
    qgui_CanvasContextDelete(c, nullptr);
}

TEST(Demo, FrameMatchesReference) {
    std::string error;
    QguiScript *script = Parse("demo.qsl", kDemo, &error);
    ASSERT_NE(script, nullptr) << error;
    QguiFrame *frame = qgui_PartFind(script, "demo");
    qgui_FrameDisplay(frame, nullptr);
    qgut_ProcessEvents();
    DrawPicture(qgut_PartCanvas(qgui_FrameFindPart(frame, "picture")));
    qgui_FrameMessageDisplay(frame, "distance   1.2500");
    qgut_ProcessEvents();
    QTemporaryDir dir;
    std::string grabbed = dir.path().toStdString() + "/demo.png";
    ASSERT_EQ(qgut_FrameGrabPng(frame, grabbed.c_str(), nullptr), 0);
    qgui_ParseResultFree(script, nullptr);
    std::string reference = SourceDir() + "/tests/orvui/data/demo_frame.png";
    if (std::getenv("ORVUI_UPDATE_REFERENCE")) {
        QFile::remove(QString::fromStdString(reference));
        QFile::copy(QString::fromStdString(grabbed), QString::fromStdString(reference));
    }
    QImage got(QString::fromStdString(grabbed)), want(QString::fromStdString(reference));
    ASSERT_FALSE(want.isNull()) << "no reference " << reference << " (ORVUI_UPDATE_REFERENCE=1 writes it)";
    got = got.convertToFormat(QImage::Format_RGB32);
    want = want.convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(got.size(), want.size());
    EXPECT_LE(DifferentShare(got, want), 0.005) << "grabbed image kept at " << grabbed;
    if (DifferentShare(got, want) > 0.005) dir.setAutoRemove(false);
}

/* The frame, canvas and menu tests once more on a real X server. Input
 * sequences stay offscreen-only: synthetic pointer moves are asynchronous on X. */
TEST(Xvfb, FramesCanvasesAndMenusUnderX) {
    if (std::getenv("ORVUI_UNDER_XVFB")) GTEST_SKIP() << "already running under Xvfb";
    if (!HaveProgram("xvfb-run"))
        GTEST_SKIP() << "xvfb-run is not installed: the X11 run is skipped";
    QString self = QFileInfo("/proc/self/exe").symLinkTarget();
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("ORVUI_UNDER_XVFB", "1");
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start("xvfb-run", {"-a", "-s", "-screen 0 1024x768x24", self,
                           "--gtest_filter=Demo.*:FrameFixture.*:Parser.*:Draw.*:CanvasFixture.FirstExposureOnceThenResize:"
                           "CanvasFixture.ScrollBarsReportUserMovesOnly:CanvasFixture.CursorStackIsBalancedPerCanvas:"
                           "CanvasFixture.PlainCanvasKeepsItsPictureAcrossPaints"});
    ASSERT_TRUE(run.waitForFinished(300000));
    std::string output = run.readAll().toStdString();
    EXPECT_EQ(run.exitCode(), 0) << output;
    EXPECT_NE(output.find("[  PASSED  ]"), std::string::npos) << output;
}

}  // namespace
