// The picture `sigarbor render` draws as a user reads it: clusters of a cut
// in their own colours, class colours, and pages that fit what is drawn.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/commands.h"
#include "tests/support/paths.h"

namespace {

std::string Render(const std::string &arguments)
{
    return SigarborBinary() + " render " + arguments;
}

// The cut's palette, as 0xRRGGBB.
const unsigned kPalette[] = {0xe69f00, 0x56b4e9, 0x009e73, 0x0072b2, 0xd55e00, 0xcc79a7};

// The palette entry a pixel shows (within one step per channel), or -1.
int PaletteIndex(QRgb pixel)
{
    for (int i = 0; i < 6; ++i) {
        unsigned c = kPalette[i];
        if (std::abs(qRed(pixel) - int(c >> 16)) <= 1 && std::abs(qGreen(pixel) - int((c >> 8) & 0xff)) <= 1 &&
            std::abs(qBlue(pixel) - int(c & 0xff)) <= 1)
            return i;
    }
    return -1;
}

// Clusters of `cluster --cut-count` with two leaves or more: those whose
// merges below the cut draw connections in the cluster's colour.
int ClustersWithConnections(const std::string &sample, int k)
{
    std::istringstream csv(CommandOutput(SigarborBinary() + " cluster " + sample + " --linkage ward --cut-count " +
                                         std::to_string(k)));
    std::string line;
    std::getline(csv, line);
    std::map<int, int> sizes;
    while (std::getline(csv, line)) ++sizes[std::stoi(line.substr(line.rfind(',') + 1))];
    int withConnections = 0;
    for (auto [cluster, size] : sizes) withConnections += size >= 2 ? 1 : 0;
    return withConnections;
}

TEST(Picture, ClustersOfACutHaveTheirOwnColours)
{
    std::string out = TempDir(), sample = SamplePath("landcover-40.qsig"), error;
    for (int k : {2, 3, 5}) {
        std::string png = out + "/cut" + std::to_string(k) + ".png";
        ASSERT_EQ(RunCommand(Render(sample + " --linkage ward --size 900x1400 --cut-count " + std::to_string(k) +
                                    " --png " + png),
                             &error),
                  0)
            << error;
        QImage image(QString::fromStdString(png));
        ASSERT_FALSE(image.isNull());
        std::set<int> seen;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                int i = PaletteIndex(image.pixel(x, y));
                if (i >= 0) seen.insert(i);
            }
        EXPECT_EQ((int)seen.size(), ClustersWithConnections(sample, k)) << k << " clusters";
    }
    std::string png = out + "/none.png";
    ASSERT_EQ(RunCommand(Render(sample + " --linkage ward --png " + png), &error), 0) << error;
    QImage image(QString::fromStdString(png));
    int coloured = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) coloured += PaletteIndex(image.pixel(x, y)) >= 0;
    EXPECT_EQ(coloured, 0) << "no cut, no cluster colours";
}

// Pixels of the colour 0xRRGGBB (within one step per channel).
int PixelsOf(const QImage &image, unsigned colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            QRgb p = image.pixel(x, y);
            count += std::abs(qRed(p) - int(colour >> 16)) <= 1 && std::abs(qGreen(p) - int((colour >> 8) & 0xff)) <= 1 &&
                     std::abs(qBlue(p) - int(colour & 0xff)) <= 1;
        }
    return count;
}

// The 40-class sample's first class, water_deep, has the colour 0.12 0.35 0.85.
TEST(Picture, ClassColoursFillTheLeavesWhenAskedFor)
{
    std::string out = TempDir(), sample = SamplePath("landcover-40.qsig"), error;
    ASSERT_EQ(RunCommand(Render(sample + " --class-colours --png " + out + "/on.png"), &error), 0) << error;
    ASSERT_EQ(RunCommand(Render(sample + " --png " + out + "/off.png"), &error), 0) << error;
    unsigned water = (31u << 16) | (89u << 8) | 217u;
    EXPECT_GT(PixelsOf(QImage(QString::fromStdString(out + "/on.png")), water), 100);
    EXPECT_EQ(PixelsOf(QImage(QString::fromStdString(out + "/off.png")), water), 0);
}

TEST(Picture, CutOptionsAreCheckedAsTheMenuChecksThem)
{
    std::string out = TempDir(), sample = SamplePath("landcover-40.qsig");
    struct Case {
        const char *options, *message;
    } cases[] = {
        {"--cut-count 0", "The number of clusters must be a whole number from 1 to 40, not '0'"},
        {"--cut-height tall", "The height of the cut must be a number, not 'tall'"},
        {"--cut-count 2 --cut-height 3", "give --cut-count or --cut-height, not both"},
        {"--class-colours=1", "--class-colours"},
    };
    for (const Case &c : cases) {
        std::string error;
        EXPECT_EQ(RunCommand(Render(sample + " " + c.options + " --png " + out + "/x.png"), &error), 2) << c.options;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

}  // namespace

namespace {

// The four numbers of a "%%BoundingBox:" line of text, or all -1.
std::vector<double> BoundingBox(const std::string &text)
{
    std::vector<double> box(4, -1);
    size_t at = text.find("%%BoundingBox:");
    if (at != std::string::npos)
        std::sscanf(text.c_str() + at, "%%%%BoundingBox: %lf %lf %lf %lf", &box[0], &box[1], &box[2], &box[3]);
    return box;
}

// What Ghostscript's bbox device measures of what a file draws.
std::vector<double> MeasuredBox(const std::string &file)
{
    return BoundingBox(CommandOutput("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=bbox " + file + " 2>&1"));
}

class PictureSample : public ::testing::TestWithParam<const char *> {};

// Everything drawn stays inside the EPS's declared box and on the page of
// the PostScript (scaled down to fit when the view is larger than the page).
TEST_P(PictureSample, PostScriptAndEpsHoldWhatTheyDraw)
{
    if (!HaveProgram("gs")) GTEST_SKIP() << "Ghostscript is not installed";
    std::string out = TempDir(), sample = SamplePath(GetParam()), error;
    struct Case {
        const char *options;
        double pageWidth, pageHeight;
    } cases[] = {{"", 612, 792}, {"--paper a4", 595, 842}, {"--size 1400x1100 --paper letter", 612, 792}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.options);
        ASSERT_EQ(RunCommand(Render(sample + " --linkage ward --cut-count 3 " + c.options + " --ps " + out +
                                    "/t.ps --eps " + out + "/t.eps"),
                             &error),
                  0)
            << error;
        std::vector<double> declared = BoundingBox(ReadWholeFile(out + "/t.eps"));
        std::vector<double> drawn = MeasuredBox(out + "/t.eps");
        ASSERT_GE(drawn[2], 0) << "nothing drawn";
        EXPECT_GE(drawn[0], declared[0]);
        EXPECT_GE(drawn[1], declared[1]);
        EXPECT_LE(drawn[2], declared[2]);
        EXPECT_LE(drawn[3], declared[3]);
        std::vector<double> page = MeasuredBox(out + "/t.ps");
        ASSERT_GE(page[2], 0) << "nothing drawn";
        EXPECT_GE(page[0], 0);
        EXPECT_GE(page[1], 0);
        EXPECT_LE(page[2], c.pageWidth);
        EXPECT_LE(page[3], c.pageHeight);
        std::string ps = ReadWholeFile(out + "/t.ps");
        EXPECT_NE(ps.find("<< /PageSize [" + std::to_string((int)c.pageWidth) + " " +
                          std::to_string((int)c.pageHeight) + "] >> setpagedevice"),
                  std::string::npos);
        // The caption reaches the page as text.
        std::string text = CommandOutput("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=txtwrite -o - " + out + "/t.ps");
        EXPECT_NE(text.find("Euclidean, Ward"), std::string::npos) << text;
        EXPECT_NE(text.find("s minimum variance"), std::string::npos);
    }
}

// Every "%%HiResBoundingBox:" line of Ghostscript's bbox device: one a page.
std::vector<std::vector<double>> PageBoxes(const std::string &file)
{
    std::istringstream lines(CommandOutput("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=bbox " + file + " 2>&1"));
    std::vector<std::vector<double>> boxes;
    for (std::string line; std::getline(lines, line);) {
        std::vector<double> box(4);
        if (std::sscanf(line.c_str(), "%%%%HiResBoundingBox: %lf %lf %lf %lf", &box[0], &box[1], &box[2], &box[3]) == 4)
            boxes.push_back(box);
    }
    return boxes;
}

// Sizes of the pages as pdfinfo gives them.
std::vector<std::pair<double, double>> PageSizes(const std::string &file)
{
    std::istringstream info(CommandOutput("pdfinfo -f 1 -l 1000 " + file));
    std::vector<std::pair<double, double>> sizes;
    for (std::string line; std::getline(info, line);) {
        double w = 0, h = 0;
        size_t size = line.find("size:");
        if (line.rfind("Page", 0) == 0 && size != std::string::npos &&
            std::sscanf(line.c_str() + size, "size: %lf x %lf", &w, &h) == 2)
            sizes.push_back({w, h});
    }
    return sizes;
}

// The blank an image leaves around its ink (every pixel not white), on the
// left, top, right and bottom.
std::vector<int> BlankAround(const QImage &image)
{
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xffffff) != 0xffffff) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    return {left, top, image.width() - 1 - right, image.height() - 1 - bottom};
}

// The layer's page leaves this much blank on every side of what is drawn.
constexpr double kLayerMargin = 10;

// The pages end where the drawing ends: around the tree, its titles, the
// axis and its caption the same margin on every side, in the SVG as an
// independent renderer draws it and on the PDF's pages as Ghostscript
// measures them; a PDF too tall for common readers is split into pages
// within 14400 units that together are the SVG's page.
TEST_P(PictureSample, SvgAndPdfPagesEndWithTheDrawingAndTheSameMarginAllRound)
{
    std::string out = TempDir(), sample = SamplePath(GetParam()), error;
    ASSERT_EQ(RunCommand(Render(sample + " --linkage ward --svg " + out + "/t.svg --pdf " + out + "/t.pdf"), &error),
              0)
        << error;
    std::string svg = ReadWholeFile(out + "/t.svg");
    double width = 0, height = 0;
    size_t box = svg.find("viewBox=\"0 0 ");
    ASSERT_NE(box, std::string::npos);
    std::sscanf(svg.c_str() + box, "viewBox=\"0 0 %lf %lf", &width, &height);
    EXPECT_NE(svg.find(">Euclidean, Ward's minimum variance</text>"), std::string::npos);
    EXPECT_EQ(svg.find("></text>"), std::string::npos) << "an empty text";
    bool small = std::string(GetParam()) != "large-2048.qsig";  // 65,000 pixels tall: the PDF is measured
    if (small && HaveProgram("rsvg-convert")) {
        ASSERT_EQ(RunCommand("rsvg-convert --dpi-x 72 --dpi-y 72 --background-color white -o " + out + "/t.png " +
                                 out + "/t.svg",
                             &error),
                  0)
            << error;
        QImage image(QString::fromStdString(out + "/t.png"));
        ASSERT_EQ(image.size(), QSize(int(width), int(height)));
        std::vector<int> blank = BlankAround(image);
        const char *side[] = {"left", "top", "right", "bottom"};
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(blank[k], kLayerMargin, 1) << side[k] << " of the SVG";
    }
    if (!HaveProgram("pdfinfo") || !HaveProgram("pdftotext") || !HaveProgram("gs"))
        GTEST_SKIP() << "poppler-utils or Ghostscript missing";
    std::vector<std::pair<double, double>> pages = PageSizes(out + "/t.pdf");
    ASSERT_GE(pages.size(), 1u);
    EXPECT_EQ(pages.size() > 1, !small) << "only the tallest drawing needs more than one page";
    double total = 0;
    for (auto [w, h] : pages) {
        total += h;
        EXPECT_LE(h, 14400);
        EXPECT_EQ(w, width);  // the layer gives its size in points
    }
    EXPECT_NEAR(total, height, pages.size()) << "the pages together are the drawing";
    // Ghostscript's boxes have y up: the first page's top and the last one's
    // bottom are the drawing's; every page has its left and right margins
    // (the root's connections reach the right on one of them).
    std::vector<std::vector<double>> inks = PageBoxes(out + "/t.pdf");
    ASSERT_EQ(inks.size(), pages.size());
    double right = width;
    for (size_t k = 0; k < inks.size(); ++k) {
        EXPECT_NEAR(inks[k][0], kLayerMargin, 1) << "left of page " << k + 1;
        right = std::min(right, pages[k].first - inks[k][2]);
    }
    EXPECT_NEAR(right, kLayerMargin, 1) << "right";
    EXPECT_NEAR(pages.front().second - inks.front()[3], kLayerMargin, 1) << "top";
    EXPECT_NEAR(inks.back()[1], kLayerMargin, 1) << "bottom";
    std::string text = CommandOutput("pdftotext " + out + "/t.pdf -");
    EXPECT_NE(text.find("minimum variance"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Bundled, PictureSample,
                         ::testing::Values("landcover-6.qsig", "landcover-40.qsig", "large-2048.qsig"),
                         [](const auto &info) { return SampleTestName(info.param); });

}  // namespace
