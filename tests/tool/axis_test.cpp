// The distance axis of the detail view: round ticks, placed by the scale
// that places the merges, so that a merge at a round height sits on its
// tick, in the window and in the SVG; the caption in the user's words.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "nodetree/view.h"
#include "tool/axis.h"
#include "tool_fixture.h"

namespace {

TEST(NiceTicks, RoundStepsBetweenTheEnds)
{
    struct Case {
        double lo, hi, pixels;
        std::vector<double> ticks;
    } cases[] = {
        {0, 20, 360, {0, 5, 10, 15, 20}},
        {0, 51.3, 700, {0, 10, 20, 30, 40, 50}},
        {2.5, 9.7, 650, {3, 4, 5, 6, 7, 8, 9}},
        {0, 0.37, 400, {0, 0.1, 0.2, 0.3}},
        {1200, 4100, 300, {2000, 3000, 4000}},
        {5, 5, 300, {}},
        {0, std::nan(""), 300, {}},
    };
    for (const Case &c : cases) {
        std::vector<double> got = NiceTicks(c.lo, c.hi, c.pixels, 90.0);
        ASSERT_EQ(got.size(), c.ticks.size()) << c.lo << " " << c.hi;
        for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.ticks[i], 1e-12) << c.lo << " " << c.hi;
    }
    struct Text {
        double value, step;
        const char *text;
    } texts[] = {{0.30000000000000004, 0.1, "0.3"}, {-1e-17, 0.1, "0.0"}, {15, 5, "15"}, {0.025, 0.005, "0.025"},
                 {3e8, 1e8, "3e+08"}};
    for (const Text &t : texts) {
        char text[24];
        FormatTick(t.value, t.step, text, sizeof text);
        EXPECT_STREQ(text, t.text);
    }
}

class AxisTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartToolkit();
        tool = ToolInit();
        ASSERT_NE(tool->frame, nullptr);
        // On one band, single linkage joins a and b at 10 and c at 20.
        QSignatureSet *set = MakeSet({"a", "b", "c"}, {{0}, {10}, {30}});
        ToolLoadSignatures(tool, set, nullptr);
        DeleteSet(set);
        qgut_ProcessEvents();
    }
    void TearDown() override { DestroyTool(tool); }
    // x of the tick labelled text, or -1.
    int TickX(const char *text)
    {
        for (int i = 0; i < tool->axis.axis.tickCount; ++i)
            if (std::string(tool->axis.axis.tickLabels[i]) == text) return tool->axis.axis.tickX[i];
        return -1;
    }
    ClusterNode *MergeAt10() { return tool->root->firstChild->signature ? tool->root->firstChild->next : tool->root->firstChild; }
    ToolState *tool = nullptr;
};

bool Dark(uint32_t pixel)
{
    return ((pixel >> 16) & 0xff) < 80 && ((pixel >> 8) & 0xff) < 80 && (pixel & 0xff) < 80;
}

TEST_F(AxisTest, AMergeAtARoundHeightSitsOnItsTick)
{
    struct Case {
        const char *origin, *label;
        bool root;  // the merge at 20; else the one at 10
    } cases[] = {{"originzero", "10", false}, {"originzero", "20", true}, {"originminimum", "20", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.origin) + " at " + c.label);
        Invoke(tool, "setorigin", c.origin);
        qgut_ProcessEvents();
        ClusterNode *merge = c.root ? tool->root : MergeAt10();
        ASSERT_EQ(merge->mergeDistance, std::stod(c.label));
        int tick = TickX(c.label);
        ASSERT_GE(tick, 0);
        EXPECT_LE(std::abs(tick - merge->x), 1);
        EXPECT_EQ(TickX(std::string(c.origin) == "originzero" ? "0" : "10"), tool->axis.axis.lineFrom);
        // The tick in the band and the merge's vertical connection above it, on the screen, in one column.
        QguiCanvas *canvas = qgut_PartCanvas(tool->detailPart);
        int bandTop = ViewOfPart(tool->detailPart)->extentHeight - AxisBandHeight;
        int tickRows = 0, lineRows = 0;
        for (int y = 0; y < bandTop + AxisBandHeight; ++y) {
            bool dark = false;
            for (int dx = -1; dx <= 1; ++dx) dark = dark || Dark(qgut_CanvasPixel(canvas, tick + dx, y));
            (y >= bandTop ? tickRows : lineRows) += dark ? 1 : 0;
        }
        EXPECT_GE(tickRows, 5) << "the tick";
        EXPECT_GE(lineRows, 20) << "the merge's connection";
        // The same in the SVG: the number's text and a vertical black segment at its x.
        std::string file = testing::TempDir() + "axis.svg";
        Invoke(tool, "savetoannotation", file.c_str());
        std::stringstream svg;
        svg << std::ifstream(file).rdbuf();
        std::string text = svg.str();
        std::smatch m;
        ASSERT_TRUE(std::regex_search(text, m, std::regex(std::string("x=\"([0-9.]+)\"[^>]*>") + c.label + "</text>")));
        EXPECT_LE(std::abs(std::stod(m[1]) - merge->x), 1.0);
        bool vertical = false;
        std::regex segment("points=\"([0-9.]+),([0-9.]+) ([0-9.]+),([0-9.]+)[^\"]*\" fill=\"none\" stroke=\"rgb\\(0,0,0\\)\"");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), segment); it != std::sregex_iterator(); ++it) {
            double x0 = std::stod((*it)[1]), x1 = std::stod((*it)[3]);
            if (x0 == x1 && std::abs(x0 - merge->x) <= 1 && std::abs(std::stod((*it)[2]) - std::stod((*it)[4])) > 10)
                vertical = true;
        }
        EXPECT_TRUE(vertical);
        EXPECT_NE(text.find(">Euclidean, Single linkage</text>"), std::string::npos);
    }
}

TEST_F(AxisTest, CaptionNamesTheMeasureAndTheLinkage)
{
    struct Case {
        const char *measure, *linkage, *caption;
    } cases[] = {
        {"disteuclidean", "agglomsimple", "Euclidean, Single linkage"},
        {"distdivergence", "agglomwards", "Divergence, Ward's minimum variance"},
        {"distnormalmean", "agglomcentroid", "Normalised mean, Centroid"},
        {"distscaledmean", "agglomaverage", "Scaled mean, Group average"},
    };
    for (const Case &c : cases) {
        Invoke(tool, "setdistance", c.measure);
        Invoke(tool, "setagglomeration", c.linkage);
        EXPECT_STREQ(tool->axis.axis.caption, c.caption);
    }
}

}  // namespace
