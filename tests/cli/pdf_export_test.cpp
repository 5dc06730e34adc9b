// PDF from an SVG drawing, read back by poppler: page size in points, the
// class titles extractable as text, no raster images, and a rendering that
// is not blank.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <QtGui/QImage>

#include "apps/cli/pdf_export.h"
#include "tests/support/commands.h"
#include "tests/support/paths.h"

namespace {

namespace fs = std::filesystem;

// A two-leaf dendrogram in the manner of the annotation layer.
const char dendrogramSvg[] = R"svg(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" version="1.2" baseProfile="tiny" width="%s" height="%s" viewBox="0 0 300 200">
  <rect x="0" y="0" width="300" height="200" fill="#ffffff"/>
  <text x="10" y="60" font-family="Helvetica" font-size="14" fill="#000000">water</text>
  <text xml:space="preserve" x="10" y="140" font-family="Helvetica, 'Nimbus Sans', Arial, sans-serif" font-size="14" fill="rgb(0,0,0)">bare soil</text>
  <polyline points="80,55 200,55 200,135 80,135" fill="none" stroke="#000000" stroke-width="4"/>
  <line x1="200" y1="95" x2="290" y2="95" stroke="#000000" stroke-width="4"/>
</svg>
)svg";

bool HavePoppler()
{
    return HaveProgram("pdfinfo") && HaveProgram("pdftotext") && HaveProgram("pdftoppm") && HaveProgram("pdfimages");
}

class PdfExport : public testing::Test {
protected:
    void SetUp() override
    {
        if (!HavePoppler()) GTEST_SKIP() << "poppler-utils not installed";
        dir = fs::temp_directory_path() / ("sigarbor_pdf_" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        if (!dir.empty()) fs::remove_all(dir);
    }
    fs::path WriteSvg(const char *width, const char *height)
    {
        char text[2048];
        std::snprintf(text, sizeof text, dendrogramSvg, width, height);
        fs::path svg = dir / "tree.svg";
        std::ofstream(svg) << text;
        return svg;
    }
    // "Page size:      300 x 200 pts" -> {300, 200}
    std::pair<double, double> PageSize(const fs::path &pdf)
    {
        std::string info = CommandOutput("pdfinfo '" + pdf.string() + "'");
        double w = 0, h = 0;
        size_t at = info.find("Page size:");
        if (at != std::string::npos) std::sscanf(info.c_str() + at, "Page size: %lf x %lf", &w, &h);
        return {w, h};
    }
    fs::path dir;
};

struct SizeCase {
    const char *width, *height;
    double points[2];
};

// PDF pages here are whole points: the page is the drawing's size rounded up.
TEST_F(PdfExport, PageTakesTheDrawingsSizeInPoints)
{
    const SizeCase cases[] = {
        {"300pt", "200pt", {300, 200}},
        {"400px", "250", {300, 188}},  // CSS pixels, 96 per inch: 300 x 187.5
        {"100mm", "2in", {284, 144}},    // 283.46 x 144
    };
    for (const SizeCase &c : cases) {
        fs::path pdf = dir / "tree.pdf";
        std::string error;
        ASSERT_TRUE(WriteSvgAsPdf(WriteSvg(c.width, c.height).string(), pdf.string(), &error)) << error;
        auto [w, h] = PageSize(pdf);
        EXPECT_NEAR(w, c.points[0], 0.01) << c.width;
        EXPECT_NEAR(h, c.points[1], 0.01) << c.height;
    }
}

TEST_F(PdfExport, TitlesStayTextAndLinesStayVectors)
{
    fs::path pdf = dir / "tree.pdf";
    std::string error;
    ASSERT_TRUE(WriteSvgAsPdf(WriteSvg("300pt", "200pt").string(), pdf.string(), &error)) << error;
    std::string text = CommandOutput("pdftotext '" + pdf.string() + "' -");
    EXPECT_NE(text.find("water"), std::string::npos) << text;
    EXPECT_NE(text.find("bare soil"), std::string::npos) << text;
    // pdfimages lists a two-line header and then one line per raster image.
    std::string images = CommandOutput("pdfimages -list '" + pdf.string() + "'");
    EXPECT_EQ(std::count(images.begin(), images.end(), '\n'), 2) << images;

    ASSERT_EQ(std::system(("pdftoppm -r 72 -png -singlefile '" + pdf.string() + "' '" + (dir / "page").string() + "'").c_str()), 0);
    QImage page((dir / "page.png").string().c_str());
    ASSERT_FALSE(page.isNull());
    EXPECT_EQ(page.size(), QSize(300, 200));
    EXPECT_LT(qGray(page.pixel(240, 95)), 64);   // the root's stem
    EXPECT_LT(qGray(page.pixel(200, 120)), 64);  // the vertical joining both leaves
    EXPECT_GT(qGray(page.pixel(150, 20)), 250);  // background
}

TEST_F(PdfExport, FailuresSayWhatWentWrong)
{
    std::string error;
    EXPECT_FALSE(WriteSvgAsPdf((dir / "missing.svg").string(), (dir / "x.pdf").string(), &error));
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
    std::ofstream(dir / "broken.svg") << "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect";
    EXPECT_FALSE(WriteSvgAsPdf((dir / "broken.svg").string(), (dir / "x.pdf").string(), &error));
    EXPECT_NE(error.find("not an SVG drawing"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(dir / "x.pdf"));
    fs::path svg = WriteSvg("300pt", "200pt");
    EXPECT_FALSE(WriteSvgAsPdf(svg.string(), (dir / "no" / "such" / "dir.pdf").string(), &error));
    EXPECT_NE(error.find("Cannot open '" + (dir / "no" / "such" / "dir.pdf").string() + "' for writing"),
              std::string::npos)
        << error;
}

// A drawing taller than a page is cut into pages, and each page is given only
// the shapes that reach it: a shape inside one page shows on that page
// alone, one across a page break on both, one down the whole drawing on
// every page, and a text on the page of its baseline.
TEST_F(PdfExport, TallDrawingsShowEachShapeOnThePagesItReaches)
{
    fs::path svg = dir / "tall.svg", pdf = dir / "tall.pdf";
    std::ofstream(svg) << R"svg(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="300pt" height="30000pt" viewBox="0 0 300 30000">
  <rect x="0" y="0" width="300" height="30000" fill="#ffffff"/>
  <g>
    <polyline points="0,5000 300,5000" fill="none" stroke="#000000" stroke-width="20"/>
    <polygon points="200,22990 280,22990 280,23010 200,23010" fill="#000000" stroke="none"/>
    <line x1="150" y1="100" x2="150" y2="29900" stroke="#000000" stroke-width="20"/>
    <polyline points="50,9900 50,10100" fill="none" stroke="#000000" stroke-width="40"/>
    <text x="10" y="15000" font-family="Helvetica" font-size="14" fill="#000000">middle page</text>
  </g>
</svg>
)svg";
    std::string error;
    ASSERT_TRUE(WriteSvgAsPdf(svg.string(), pdf.string(), &error)) << error;
    ASSERT_EQ(std::system(("pdftoppm -r 7.2 -png '" + pdf.string() + "' '" + (dir / "page").string() + "'").c_str()), 0);
    auto dark = [](const QImage &page, int x, int y) { return qGray(page.pixel(x, y)) < 128; };
    QImage pages[3];
    for (int k = 0; k < 3; ++k) {
        pages[k].load((dir / ("page-" + std::to_string(k + 1) + ".png")).string().c_str());
        ASSERT_EQ(pages[k].size(), QSize(30, 1000)) << "page " << k + 1;
        EXPECT_TRUE(dark(pages[k], 15, 500)) << "the line down the drawing on page " << k + 1;
    }
    EXPECT_TRUE(dark(pages[0], 5, 500));    // the line of page 1 ...
    EXPECT_FALSE(dark(pages[1], 5, 500));   // ... there alone
    EXPECT_FALSE(dark(pages[2], 5, 500));
    EXPECT_TRUE(dark(pages[2], 24, 300));   // the box of page 3 ...
    EXPECT_FALSE(dark(pages[0], 24, 300));  // ... there alone
    EXPECT_FALSE(dark(pages[1], 24, 300));
    EXPECT_TRUE(dark(pages[0], 5, 995));    // across the first page break: on both sides
    EXPECT_TRUE(dark(pages[1], 5, 5));
    EXPECT_FALSE(dark(pages[1], 5, 50));
    for (int k = 1; k <= 3; ++k) {
        std::string text = CommandOutput("pdftotext -f " + std::to_string(k) + " -l " + std::to_string(k) + " '" +
                                         pdf.string() + "' -");
        EXPECT_EQ(text.find("middle page") != std::string::npos, k == 2) << "page " << k << ": " << text;
    }
}

// The annotation layers we write are read and painted here; any other SVG
// goes through Qt's SVG renderer. A real tree's layer (class colours, a
// dashed cut) must come out the same both ways: the same pixels and the
// same text. One attribute this reader does not take sends the second copy
// to Qt's renderer.
TEST_F(PdfExport, OurLayersLookAsQtsRendererDrawsThem)
{
    fs::path ours = dir / "ours.svg", qts = dir / "qts.svg";
    std::string output = CommandOutput(SigarborBinary() + " render " + ShellQuote(SamplePath("landcover-40.qsig")) +
                                       " --cut-count 5 --class-colours --annotation " + ShellQuote(ours.string()) + " 2>&1");
    std::ifstream in(ours);
    std::string svg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_NE(svg.find("stroke-dasharray"), std::string::npos) << output;
    size_t root = svg.find("<svg ");
    ASSERT_NE(root, std::string::npos);
    std::ofstream(qts) << svg.substr(0, root + 5) + "data-copy=\"qt\" " + svg.substr(root + 5);
    std::string error;
    for (const fs::path &file : {ours, qts}) {
        fs::path pdf = fs::path(file).replace_extension(".pdf");
        ASSERT_TRUE(WriteSvgAsPdf(file.string(), pdf.string(), &error)) << error;
        ASSERT_EQ(std::system(("pdftoppm -r 144 -png '" + pdf.string() + "' '" + fs::path(file).replace_extension("").string() +
                               "'").c_str()),
                  0);
    }
    EXPECT_EQ(PageSize(dir / "ours.pdf"), PageSize(dir / "qts.pdf"));
    EXPECT_EQ(CommandOutput("pdftotext '" + (dir / "ours.pdf").string() + "' -"),
              CommandOutput("pdftotext '" + (dir / "qts.pdf").string() + "' -"));
    int pages = 0;
    for (int k = 1; fs::exists(dir / ("qts-" + std::to_string(k) + ".png")); ++k, ++pages) {
        QImage a((dir / ("ours-" + std::to_string(k) + ".png")).string().c_str());
        QImage b((dir / ("qts-" + std::to_string(k) + ".png")).string().c_str());
        ASSERT_FALSE(b.isNull());
        EXPECT_TRUE(a == b) << "page " << k;
    }
    EXPECT_EQ(pages, 1);
}

// The whole chain: the annotation layer of a real tree, as `sigarbor render`
// writes it, keeps every class title as text.
TEST_F(PdfExport, RenderedTreeKeepsItsClassTitlesAsText)
{
    fs::path pdf = dir / "landcover.pdf";
    std::string command = SigarborBinary() + " render " + ShellQuote(SamplePath("landcover-6.qsig")) + " --pdf " +
                          ShellQuote(pdf.string()) + " 2>&1";
    std::string output = CommandOutput(command);
    ASSERT_TRUE(fs::exists(pdf)) << output;
    std::string text = CommandOutput("pdftotext '" + pdf.string() + "' -");
    for (const char *title : {"water", "forest", "grassland", "urban", "bare soil", "cropland"})
        EXPECT_NE(text.find(title), std::string::npos) << title << " in:\n" << text;
    std::string images = CommandOutput("pdfimages -list '" + pdf.string() + "'");
    EXPECT_EQ(std::count(images.begin(), images.end(), '\n'), 2) << images;
}

}  // namespace
