// The picture `sigarbor render` draws as a user reads it: clusters of a cut
// in their own colours, class colours, and pages that fit what is drawn.
#include <gtest/gtest.h>

#include <QImage>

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
