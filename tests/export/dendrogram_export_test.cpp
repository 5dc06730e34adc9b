// The three save commands on a real dendrogram: the plug-in loaded as a host
// loads it, the shared GRASS signature sample, the commands run as the
// window's menu would run them, and their files read by Ghostscript, xmllint
// and rsvg-convert and compared with the detail view on screen.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>

#include "tests/support/full_disk.h"
#include "export_frame.h"
#include "nodetree/axis.h"
#include "export_support.h"
#include "tool/qden.h"
#include "tests/support/paths.h"
#include "tests/support/toolkit.h"

namespace {

std::string printed;  // what the tool showed through the error print hook
void CapturePrint(const char *text, void *) { printed += text ? text : ""; }

class DendrogramExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(StartToolkit(), "");
        folder = MakeScratchFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        library = dlopen((BinaryDir() + "/lib/libsigarbor.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        auto init = reinterpret_cast<QdenInitProc>(dlsym(library, "qden_Init"));
        auto load = reinterpret_cast<QdenLoadSignaturesProc>(dlsym(library, "qden_LoadSignatures"));
        destroy = reinterpret_cast<QdenDestroyProc>(dlsym(library, "qden_Destroy"));
        ASSERT_TRUE(init && load && destroy);
        std::string sample = SharedDataDir() + "/samples/grass/grass82_sig_4bands_6classes.sig";
        QErrReport *err = nullptr;
        void *scratch = nullptr;
        set = qsig_SignatureArrayRead(sample.c_str(), "Signature_Array", &scratch, qint_GetInit(), &err);
        ASSERT_NE(set, nullptr) << TakeReport(&err);
        QguiFrame *before[16];
        int framesBefore = qgut_DisplayedFrames(before, 16);
        tool = init(&err);
        ASSERT_NE(tool, nullptr);
        load(tool, set, sample.c_str());
        qgut_ProcessEvents();
        QguiFrame *frames[16];
        int count = qgut_DisplayedFrames(frames, 16);
        ASSERT_EQ(count, framesBefore + 1);
        frame = frames[count - 1];
        detail = qgui_FrameFindPart(frame, "fullviewarea");
        ASSERT_NE(detail, nullptr);
        ASSERT_NE(ViewOfPart(detail), nullptr);
        printed.clear();
        qerr_SetPrintHook(CapturePrint, nullptr);
    }
    void TearDown() override
    {
        qerr_SetPrintHook(nullptr, nullptr);
        if (tool) destroy(tool);
        qgut_ProcessEvents();
        QErrReport *err = nullptr;
        if (set) qsig_SignatureArrayDelete(set, &err);
        qerr_DeleteErrorReportEx(&err);
        RemoveScratchFolder(folder);
        // The library stays loaded: the toolkit may still hold its class tables.
    }

    void Command(const char *name, const std::string &file)
    {
        const char *argv[] = {file.c_str()};
        QErrReport *err = nullptr;
        EXPECT_EQ(qgut_FrameInvokeCommand(frame, name, 1, argv, &err), 0);
        EXPECT_EQ(TakeReport(&err), "");
    }
    QImage Screen()
    {
        std::string png = folder + "/screen.png";
        EXPECT_EQ(qgut_CanvasSavePng(qgut_PartCanvas(detail), png.c_str(), nullptr), 0);
        return QImage(QString::fromStdString(png)).convertToFormat(QImage::Format_RGB32);
    }
    std::vector<std::string> ClassNames() const
    {
        std::vector<std::string> names;
        for (int i = 0; i < set->count; ++i) names.push_back(qsig_SignatureAt(set, i)->name);
        return names;
    }

    void *library = nullptr;
    QdenDestroyProc destroy = nullptr;
    QdenTool *tool = nullptr;
    QSignatureSet *set = nullptr;
    QguiFrame *frame = nullptr;
    QguiPart *detail = nullptr;
    std::string folder;
};

TEST_F(DendrogramExport, PostScriptAndEpsRenderAndMatchTheView)
{
    if (!HaveProgram("gs")) GTEST_SKIP() << "Ghostscript is not installed";
    std::string ps = folder + "/tree.ps", eps = folder + "/tree.eps";
    Command("savetopostscript", ps);
    Command("savetoencapsulatedps", eps);
    EXPECT_EQ(printed, "");
    for (const std::string &name : ClassNames()) {
        EXPECT_NE(ReadWholeFile(ps).find("(" + name + ")"), std::string::npos) << name;
        EXPECT_NE(ReadWholeFile(eps).find("(" + name + ")"), std::string::npos) << name;
    }
    CommandRun page = RenderPostScript(ps, folder + "/page.png", false);
    EXPECT_EQ(page.status, 0) << page.out;
    EXPECT_EQ(page.out, "");
    CommandRun picture = RenderPostScript(eps, folder + "/eps.png", true);
    ASSERT_EQ(picture.status, 0) << picture.out;
    EXPECT_EQ(picture.out, "");
    QImage drawn = QImage(QString::fromStdString(folder + "/eps.png")).convertToFormat(QImage::Format_RGB32);
    QImage screen = Screen();
    NodeTreeView *view = ViewOfPart(detail);
    ASSERT_EQ(drawn.size(), QSize(view->viewWidth + 10, view->viewHeight + 10));
    // Lines and titles (black) agree within 2 pixels, the EPS picture 5 pixels in from its top left.
    auto screenMask = DarkMask(screen), epsMask = DarkMask(drawn);
    ExpectMasksAgree(screenMask, epsMask, 5, 5, 2, 200);
}

// Share of the pixels inside the face of box (left, top, right, bottom),
// shifted by (dx, dy), that have the grey of the tool's faces (0x999999).
double FaceShare(const QImage &image, int left, int top, int right, int bottom, int dx, int dy)
{
    int inside = 0, grey = 0;
    // The bevel takes two pixels at each edge; the title takes the middle, not all of it.
    for (int y = top + 3; y <= bottom - 3; ++y)
        for (int x = left + 3; x <= right - 3; ++x) {
            if (!image.valid(x + dx, y + dy)) continue;
            QRgb p = image.pixel(x + dx, y + dy);
            ++inside;
            if (std::abs(qRed(p) - 0x99) <= 2 && std::abs(qGreen(p) - 0x99) <= 2 && std::abs(qBlue(p) - 0x99) <= 2)
                ++grey;
        }
    return inside > 0 ? double(grey) / inside : 0.0;
}

TEST_F(DendrogramExport, EpsLeavesAreFilledWithTheFaceColourAsOnTheScreen)
{
    if (!HaveProgram("gs")) GTEST_SKIP() << "Ghostscript is not installed";
    std::string eps = folder + "/tree.eps";
    Command("savetoencapsulatedps", eps);
    EXPECT_EQ(printed, "");
    CommandRun picture = RenderPostScript(eps, folder + "/eps.png", true);
    ASSERT_EQ(picture.status, 0) << picture.out;
    QImage drawn = QImage(QString::fromStdString(folder + "/eps.png")).convertToFormat(QImage::Format_RGB32);
    QImage screen = Screen();
    NodeTreeView *view = ViewOfPart(detail);
    ASSERT_EQ(view->originX, 0);
    ASSERT_EQ(view->originY, 0);
    int leaves = 0;
    for (int i = 1; i < view->nextItemIndex; ++i) {
        const TreeItem &item = view->items[i];
        if (item.firstChildItem != 0) continue;
        ++leaves;
        int top = item.y - item.height / 2, bottom = top + item.height, right = item.x + item.width;
        const char *title = item.title != nullptr ? item.title : "";
        // Most of a face is the face's grey on the screen and in the EPS picture (5 pixels in).
        EXPECT_GT(FaceShare(screen, item.x, top, right, bottom, 0, 0), 0.5) << title;
        EXPECT_GT(FaceShare(drawn, item.x, top, right, bottom, 5, 5), 0.5) << title;
    }
    EXPECT_EQ(leaves, set->count);
}

TEST_F(DendrogramExport, AnnotationHoldsEveryNodeAndMatchesTheView)
{
    std::string svg = folder + "/tree.svg";
    NodeTreeView *view = ViewOfPart(detail);
    int originX = view->originX, originY = view->originY, width = view->viewWidth, height = view->viewHeight;
    Command("savetoannotation", svg);
    EXPECT_EQ(printed, "");
    EXPECT_EQ(view->originX, originX);
    EXPECT_EQ(view->originY, originY);
    EXPECT_EQ(view->viewWidth, width);
    EXPECT_EQ(view->viewHeight, height);
    if (!HaveProgram("xmllint") || !HaveProgram("rsvg-convert")) GTEST_SKIP() << "xmllint or rsvg-convert missing";
    CommandRun lint = RunAndCapture("xmllint --noout " + ShellQuote(svg) + " 2>&1");
    ASSERT_EQ(lint.status, 0) << lint.out;
    // A text for every leaf (the class names), every number of the axis and
    // its caption; the inner nodes have no title and so no text element.
    int items = view->nextItemIndex - 1;
    EXPECT_EQ(items, 2 * set->count - 1);
    ASSERT_NE(view->getAxis, nullptr);
    const NodeTreeAxis *axis = view->getAxis(view->callbackData);
    ASSERT_NE(axis, nullptr);
    CommandRun count = RunAndCapture("xmllint --xpath \"count(//*[local-name()='text'])\" " + ShellQuote(svg) + " 2>&1");
    EXPECT_EQ(count.out, std::to_string(set->count + axis->tickCount + 1) + "\n");
    CommandRun empty = RunAndCapture("xmllint --xpath \"count(//*[local-name()='text'][normalize-space()=''])\" " +
                                     ShellQuote(svg) + " 2>&1");
    EXPECT_EQ(empty.out, "0\n");
    std::string text = ReadWholeFile(svg);
    for (const std::string &name : ClassNames()) EXPECT_NE(text.find(">" + name + "</text>"), std::string::npos);
    std::string png = folder + "/tree.png";
    CommandRun render = RenderSvg(svg, png);
    ASSERT_EQ(render.status, 0) << render.out;
    QImage drawing = QImage(QString::fromStdString(png)).convertToFormat(QImage::Format_RGB32);
    LayerPage page = LayerPageOf(view);
    EXPECT_NEAR(drawing.width(), page.width, 1.0);
    EXPECT_NEAR(drawing.height(), page.height, 1.0);
    // The page ends with the caption at the foot of the band that closes the
    // extent, and starts with the first leaf's box.
    const NodeTreeInk &ink = view->drawnInk;
    const double captionBaseline = view->extentHeight - AxisBandHeight + 39;
    EXPECT_GT(ink.bottom, captionBaseline);
    EXPECT_LT(ink.bottom, captionBaseline + 4) << "a page running on past the drawing";
    EXPECT_LE(ink.bottom, view->extentHeight);
    int highest = view->extentHeight;
    for (int i = 1; i < view->nextItemIndex; ++i)
        highest = std::min(highest, view->items[i].y - view->items[i].height / 2);
    EXPECT_NEAR(ink.top, highest, 1.0) << "a page starting above the drawing";
    QImage screen = Screen();
    ASSERT_EQ(originX, 0);
    ASSERT_EQ(originY, 0);
    int w = std::min(screen.width(), view->extentWidth), h = std::min(screen.height(), view->extentHeight);
    auto screenMask = DarkMask(screen.copy(0, 0, w, h), 110), svgMask = DarkMask(drawing, 150);
    ExpectMasksAgree(screenMask, svgMask, page.dx, page.dy, 1, 200);
}

TEST_F(DendrogramExport, CommandsShowWhyAFileCannotBeWritten)
{
    struct Case {
        const char *command;
        std::string file;
        const char *reason;
    } cases[] = {
        {"savetopostscript", folder + "/missing/tree.ps", "No such file or directory"},
        {"savetoencapsulatedps", "/dev/full", "it is a device, not a regular file"},
        {"savetoencapsulatedps", folder + "/big.eps", "File too large"},
        {"savetoannotation", folder + "/missing/tree.svg", "Error from qant_LayerNew"},
        {"savetoannotation", "/dev/full", "it is a device, not a regular file"},
        {"savetoannotation", folder + "/big.svg", "File too large"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        printed.clear();
        {
            FileSizeLimit limit(200);  // a disk that fills up during the export
            Command(c.command, c.file);
        }
        EXPECT_NE(printed.find(c.reason), std::string::npos) << printed;
        EXPECT_NE(printed.find(c.file), std::string::npos) << printed;
        EXPECT_EQ(ViewOfPart(detail)->toPostScript, 0);
        EXPECT_EQ(ViewOfPart(detail)->toAnnotation, 0);
    }
    EXPECT_TRUE(FilesIn(folder).empty());
}

}  // namespace
