// The three exports of a NodeTree detail view in a real (offscreen) frame:
// the PostScript and EPS files read by Ghostscript, the annotation layer
// read by xmllint and rsvg-convert, each compared with the view on screen,
// and every file that cannot be written.
#include <QImage>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/full_disk.h"
#include "export_frame.h"
#include "nodetree/geometry.h"
#include "export_support.h"

namespace {

std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Index of each wanted line, searched in order; -1 for one not found after the previous.
std::vector<long> FindInOrder(const std::vector<std::string> &lines, const std::vector<std::string> &wanted)
{
    std::vector<long> found;
    size_t from = 0;
    for (const std::string &w : wanted) {
        auto it = std::find(lines.begin() + static_cast<long>(from), lines.end(), w);
        found.push_back(it == lines.end() ? -1 : it - lines.begin());
        if (it != lines.end()) from = static_cast<size_t>(it - lines.begin()) + 1;
    }
    return found;
}

bool AllFound(const std::vector<long> &found)
{
    return std::none_of(found.begin(), found.end(), [](long i) { return i < 0; });
}

std::string PostScriptLiteral(const std::string &title)
{
    std::string literal = "(";
    for (char c : title) {
        if (c == '(' || c == ')' || c == '\\') literal += '\\';
        literal += c;
    }
    return literal + ")";
}

std::string XmlEscaped(const std::string &text)
{
    std::string escaped;
    for (char c : text) escaped += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
    return escaped;
}

QImage Load(const std::string &png)
{
    QImage image(QString::fromStdString(png));
    return image.convertToFormat(QImage::Format_RGB32);
}

using Export = void (*)(QguiPart *, const char *, QErrReport **);

class ViewExport : public ExportFrame {
protected:
    // Runs an export and checks what every export must leave as it was.
    std::string Save(Export save, const std::string &file)
    {
        ViewState before = State();
        std::vector<std::string> cursors = Cursors();
        long blocks = qmsc_HeapLiveBlocks();
        QErrReport *err = nullptr;
        save(detail, file.c_str(), &err);
        std::string report = TakeReport(&err);
        EXPECT_EQ(State(), before) << "the export changed the view";
        EXPECT_EQ(Cursors(), cursors) << "the export left the cursor changed";
        EXPECT_EQ(qmsc_HeapLiveBlocks(), blocks) << "the export leaked heap blocks";
        return report;
    }
    std::string ScreenPng()
    {
        std::string png = folder + "/screen.png";
        EXPECT_EQ(qgut_CanvasSavePng(qgut_PartCanvas(detail), png.c_str(), nullptr), 0);
        return png;
    }
};

TEST_F(ViewExport, PostScriptPageInOrderRenderedByGhostscript)
{
    Show(BuildTree(5));
    std::string file = folder + "/tree.ps";
    ASSERT_EQ(Save(NodeTreeSavePostScript, file), "");
    std::string text = ReadWholeFile(file);
    std::vector<std::string> lines = Lines(text);
    // The page centres the view (the canvas less its scroll bars) on (288, 396).
    std::string translate = std::to_string(288 - View()->viewWidth / 2) + " " +
                            std::to_string(396 - View()->viewHeight / 2) + " translate ";
    // Then the clip to the view, so that lines crossing its edges stay on the page.
    std::string clip = "0 0 " + std::to_string(View()->viewWidth) + " " + std::to_string(View()->viewHeight) +
                       " rectclip ";
    std::vector<long> found = FindInOrder(lines, {"%%Package: ZEPHARI Nodetree Tool. ", translate, clip,
                                                  "newpath ", "/#copies 1 def ", "showpage ", "%%Trailer"});
    ASSERT_TRUE(AllFound(found)) << text;
    EXPECT_EQ(found[2], found[1] + 1) << "the clip follows the page placement";
    EXPECT_EQ(found[3], found[2] + 1) << "the picture follows the clip";
    EXPECT_EQ(text.rfind("\n%%Trailer\n"), text.size() - 11) << "%%Trailer ends the file";
    for (const std::string &title : Titles())
        EXPECT_NE(text.find(PostScriptLiteral(title) + " dup stringwidth pop 2 div neg 0 rmoveto show\n"),
                  std::string::npos)
            << title;
    EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"tree.ps"});
    if (!HaveProgram("gs")) GTEST_SKIP() << "Ghostscript is not installed";
    CommandRun render = RenderPostScript(file, folder + "/tree.png", false);
    EXPECT_EQ(render.status, 0) << render.out;
    EXPECT_EQ(render.out, "");
}

TEST_F(ViewExport, PageIsCentredForOddSizesToo)
{
    Show(BuildTree(3));
    struct Case {
        int width, height;
        const char *line;
    } cases[] = {{400, 300, "88 246 translate "}, {401, 301, "88 246 translate "}, {100, 50, "238 371 translate "}};
    for (const Case &c : cases) {
        View()->viewWidth = c.width;
        View()->viewHeight = c.height;
        std::string file = folder + "/size.ps";
        EXPECT_EQ(Save(NodeTreeSavePostScript, file), "");
        std::vector<std::string> lines = Lines(ReadWholeFile(file));
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << c.width << " x " << c.height;
        std::filesystem::remove(file);
    }
    View()->viewWidth = 400;
    View()->viewHeight = 300;
}

TEST_F(ViewExport, EpsMatchesTheDetailView)
{
    Show(BuildTree(5));
    std::string file = folder + "/tree.eps";
    ASSERT_EQ(Save(NodeTreeSaveEncapsulated, file), "");
    std::string text = ReadWholeFile(file);
    std::vector<std::string> lines = Lines(text);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "%!PS-Adobe-3.0 EPSF-3.0");
    int width = View()->viewWidth, height = View()->viewHeight;
    // The box holds the view moved 5 points in and that margin all round.
    std::string box = "%%BoundingBox: 0 0 " + std::to_string(width + 10) + " " + std::to_string(height + 10);
    std::string clip = "0 0 " + std::to_string(width) + " " + std::to_string(height) + " rectclip ";
    EXPECT_TRUE(AllFound(FindInOrder(lines, {box, "%%Creator: ZEPHARI Chart Tool",
                                             "%%Title: ZEPHARI Chart Tool", "%%EndComments",
                                             "/epsFont /selectfont load def ", "5 5 translate ", clip, "newpath ",
                                             "%%Trailer", "%%EOF"})))
        << text;
    if (!HaveProgram("gs")) GTEST_SKIP() << "Ghostscript is not installed";
    std::string png = folder + "/tree.png";
    CommandRun render = RenderPostScript(file, png, true);
    ASSERT_EQ(render.status, 0) << render.out;
    EXPECT_EQ(render.out, "");
    QImage eps = Load(png), screen = Load(ScreenPng());
    ASSERT_EQ(eps.size(), QSize(width + 10, height + 10));
    // Both draw the black connections and titles (the grey faces and bevels
    // are left out by the mask); the EPS has the picture 5 pixels in from its
    // top left. Titles are drawn by different rasterisers, hence the radius
    // and a share rather than equality.
    auto screenMask = DarkMask(screen), epsMask = DarkMask(eps);
    ExpectMasksAgree(screenMask, epsMask, 5, 5, 2, 300);
}

// A scrolled view: its visible area is moved into the page box, so the EPS
// still shows what the screen shows.
TEST_F(ViewExport, ScrolledViewShowsTheVisibleArea)
{
    Show(BuildTree(24));
    ScrollViewTo(detail, 0, 120);
    qgut_ProcessEvents();
    ASSERT_EQ(View()->originY, 120);
    std::string file = folder + "/scrolled.eps";
    ASSERT_EQ(Save(NodeTreeSaveEncapsulated, file), "");
    std::vector<std::string> lines = Lines(ReadWholeFile(file));
    std::string clip =
        "0 0 " + std::to_string(View()->viewWidth) + " " + std::to_string(View()->viewHeight) + " rectclip ";
    std::vector<long> found = FindInOrder(lines, {"5 5 translate ", clip, "0 120 translate ", "newpath "});
    ASSERT_TRUE(AllFound(found));
    EXPECT_EQ(found[2], found[1] + 1);
    if (!HaveProgram("gs")) GTEST_SKIP() << "Ghostscript is not installed";
    std::string png = folder + "/scrolled.png";
    CommandRun render = RenderPostScript(file, png, true);
    ASSERT_EQ(render.status, 0) << render.out;
    auto screenMask = DarkMask(Load(ScreenPng())), epsMask = DarkMask(Load(png));
    MaskMatch screenInEps = MatchMasks(screenMask, epsMask, 5, 5, 2);
    EXPECT_GT(screenInEps.darkPixels, 300);
    EXPECT_GT(screenInEps.covered, 0.98) << screenInEps.darkPixels;
    // Items partly inside are cut at the view's edges, as on the screen: the EPS shows the same.
    MaskMatch epsInScreen = MatchMasks(epsMask, screenMask, -5, -5, 2);
    EXPECT_GT(epsInScreen.covered, 0.98) << epsInScreen.darkPixels;
}

TEST_F(ViewExport, AnnotationHoldsTheWholeDrawingAndMatchesTheView)
{
    Show(BuildTree(24));  // taller than the view
    ASSERT_GT(View()->extentHeight, View()->viewHeight);
    std::string file = folder + "/tree.svg";
    ASSERT_EQ(Save(NodeTreeSaveAnnotation, file), "");
    EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"tree.svg"});
    std::string svg = ReadWholeFile(file);
    // The page is what is drawn with the layer's margin on every side, and
    // what is drawn is the drawing's extent less the layout's own margins.
    LayerPage page = LayerPageOf(View());
    double pageWidth = 0, pageHeight = 0;
    size_t box = svg.find("viewBox=\"0 0 ");
    ASSERT_NE(box, std::string::npos);
    std::sscanf(svg.c_str() + box, "viewBox=\"0 0 %lf %lf", &pageWidth, &pageHeight);
    EXPECT_DOUBLE_EQ(pageWidth, page.width);
    EXPECT_DOUBLE_EQ(pageHeight, page.height);
    // The extent is the same box with the layout's margin below and above.
    const NodeTreeInk &ink = View()->drawnInk;
    EXPECT_NEAR(ink.top, View()->drawingMargin, 1.0);
    EXPECT_NEAR(ink.bottom + View()->drawingMargin, View()->extentHeight, 1.0) << "a page running on past the drawing";
    EXPECT_NE(svg.find("inkscape:label=\"Annotation\""), std::string::npos);
    EXPECT_NE(svg.find("<g id=\"Graph\""), std::string::npos);
    // PostScript of the same view holds only the items that meet the visible area.
    ASSERT_EQ(Save(NodeTreeSavePostScript, folder + "/tree.ps"), "");
    std::string ps = ReadWholeFile(folder + "/tree.ps");
    size_t shown = 0;
    for (size_t at = ps.find(" show\n"); at != std::string::npos; at = ps.find(" show\n", at + 1)) ++shown;
    EXPECT_GT(shown, 0u);
    EXPECT_LT(shown, nodes.size());
    std::filesystem::remove(folder + "/tree.ps");
    if (!HaveProgram("xmllint")) GTEST_SKIP() << "xmllint is not installed";
    CommandRun lint = RunAndCapture("xmllint --noout " + ShellQuote(file) + " 2>&1");
    ASSERT_EQ(lint.status, 0) << lint.out;
    // One text element per node, every title among them (PostScript shows only the visible ones).
    CommandRun count = RunAndCapture("xmllint --xpath \"count(//*[local-name()='text'])\" " + ShellQuote(file) + " 2>&1");
    EXPECT_EQ(count.out, std::to_string(nodes.size()) + "\n");
    for (const std::string &title : Titles())
        EXPECT_NE(svg.find(">" + XmlEscaped(title) + "</text>"), std::string::npos) << title;
    if (!HaveProgram("rsvg-convert")) GTEST_SKIP() << "rsvg-convert is not installed";
    std::string png = folder + "/tree.png";
    CommandRun render = RenderSvg(file, png);
    ASSERT_EQ(render.status, 0) << render.out;
    QImage drawing = Load(png), screen = Load(ScreenPng());
    EXPECT_NEAR(drawing.width(), page.width, 1.0);
    EXPECT_NEAR(drawing.height(), page.height, 1.0);
    // The view shows the top-left of the drawing at origin (0, 0): compare
    // the part of the page that shows, where the page puts it.
    QRect inView = QRect(page.dx, page.dy, screen.width(), screen.height()).intersected(drawing.rect());
    QImage top = drawing.copy(inView), seen = screen.copy(inView.translated(-page.dx, -page.dy));
    // An SVG renderer spreads a 1-point line at a whole coordinate over two
    // pixel rows at half strength, so its mask takes lighter pixels in; the
    // grey bevels and faces stay out of both masks.
    auto screenMask = DarkMask(seen, 110), svgMask = DarkMask(top, 150);
    ExpectMasksAgree(screenMask, svgMask, 0, 0, 1, 300);
    // The faces are polygons of the annotation: a leaf's face grey shows in the SVG as on screen.
    const TreeItem *alpha = nullptr;
    for (int i = 1; i < View()->nextItemIndex; ++i)
        if (View()->items[i].title && std::string(View()->items[i].title) == "Alpha") alpha = &View()->items[i];
    ASSERT_NE(alpha, nullptr);
    QRgb face = screen.pixel(alpha->x + 3, alpha->y - 4),
         drawn = drawing.pixel(alpha->x + 3 + page.dx, alpha->y - 4 + page.dy);
    EXPECT_NE(face & 0xffffff, screen.pixel(1, 1) & 0xffffff) << "not a face pixel";
    EXPECT_NEAR(qRed(drawn), qRed(face), 2);
    EXPECT_NEAR(qGreen(drawn), qGreen(face), 2);
    EXPECT_NEAR(qBlue(drawn), qBlue(face), 2);
}

TEST_F(ViewExport, UnwritableFilesAreReportedAndChangeNothing)
{
    Show(BuildTree(5));
    ReadOnlyFolder readOnly = MakeReadOnlyFolder(folder);
    if (readOnly.path.empty()) GTEST_SKIP() << "no folder here refuses new files";
    struct Case {
        Export save;
        std::string file;
        std::vector<std::string> expected;
    } cases[] = {
        {NodeTreeSavePostScript, folder + "/missing/tree.ps", {"No such file or directory"}},
        {NodeTreeSavePostScript, readOnly.path + "/tree.ps", {readOnly.reason}},
        {NodeTreeSavePostScript, "/dev/full", {"it is a device, not a regular file"}},
        {NodeTreeSavePostScript, folder + "/big.ps", {"qgui_NodeTreeSave", "File too large"}},
        {NodeTreeSaveEncapsulated, folder + "/missing/tree.eps", {"No such file or directory"}},
        {NodeTreeSaveEncapsulated, readOnly.path + "/tree.eps", {readOnly.reason}},
        {NodeTreeSaveEncapsulated, "/dev/full", {"it is a device, not a regular file"}},
        {NodeTreeSaveEncapsulated, folder + "/big.eps", {"qgui_NodeTreeSave", "File too large"}},
        {NodeTreeSaveAnnotation, folder + "/missing/tree.svg",
         {"qgui_NodeTreeSave: Error from qant_LayerNew", "No such file or directory"}},
        {NodeTreeSaveAnnotation, readOnly.path + "/tree.svg",
         {"qgui_NodeTreeSave: Error from qant_LayerNew", readOnly.reason}},
        {NodeTreeSaveAnnotation, "/dev/full",
         {"qgui_NodeTreeSave: Error from qant_LayerNew", "it is a device, not a regular file"}},
        {NodeTreeSaveAnnotation, folder + "/big.svg", {"qgui_NodeTreeSave", "File too large"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        std::string report;
        {
            FileSizeLimit limit(200);  // a disk that fills up during the export
            report = Save(c.save, c.file);
        }
        for (const std::string &e : c.expected) EXPECT_NE(report.find(e), std::string::npos) << report;
        EXPECT_NE(report.find(c.file), std::string::npos) << report;
    }
    EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"readonly"});
    for (const char *name : {"tree.ps", "tree.eps", "tree.svg"})
        EXPECT_FALSE(std::filesystem::exists(readOnly.path + "/" + name)) << name;
}

TEST_F(ViewExport, WriteProtectedFileIsRefusedAndKept)
{
    Show(BuildTree(3));
    for (Export save : {NodeTreeSavePostScript, NodeTreeSaveEncapsulated, NodeTreeSaveAnnotation}) {
        std::string file = folder + "/protected.out";
        std::ofstream(file) << "keep me";
        chmod(file.c_str(), 0444);
        if (access(file.c_str(), W_OK) == 0) GTEST_SKIP() << "root writes write-protected files";
        std::string report = Save(save, file);
        EXPECT_NE(report.find("Permission denied"), std::string::npos) << report;
        EXPECT_EQ(ReadWholeFile(file), "keep me");
        EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"protected.out"});
        std::filesystem::remove(file);
    }
}

TEST_F(ViewExport, ExportIsReproducibleAndReplacesTheFileWhole)
{
    Show(BuildTree(3));
    std::string file = folder + "/kept.ps";
    ASSERT_EQ(Save(NodeTreeSavePostScript, file), "");
    std::string first = ReadWholeFile(file);
    ASSERT_EQ(Save(NodeTreeSavePostScript, file), "");  // replaced whole, no temporary left
    EXPECT_EQ(ReadWholeFile(file), first);
    EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"kept.ps"});
    // Through a symbolic link the link stays and its target gets the picture.
    std::filesystem::create_symlink("kept.ps", folder + "/link.eps");
    ASSERT_EQ(Save(NodeTreeSaveEncapsulated, folder + "/link.eps"), "");
    EXPECT_TRUE(std::filesystem::is_symlink(folder + "/link.eps"));
    EXPECT_EQ(ReadWholeFile(file).rfind("%!PS-Adobe-3.0 EPSF-3.0", 0), 0u);
    EXPECT_EQ(FilesIn(folder), (std::vector<std::string>{"kept.ps", "link.eps"}));
}

}  // namespace
