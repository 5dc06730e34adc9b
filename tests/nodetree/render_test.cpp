// Rendering through the real toolkit: bevel colours, faces, connection
// shapes, selection bands, and reference images of a detail view and an
// overview.
#include <QImage>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "frame_fixture.h"
#include "nodetree/geometry.h"
#include "nodetree/offscreen.h"
#include "nodetree/draw.h"
#include "nodetree/render.h"
#include "tests/support/image_difference.h"
#include "tests/support/paths.h"

namespace {

// Pixels are read as 0xRRGGBB: red in bits 16 to 23, green in 8 to 15, blue in the low byte.
// Whatever stands above bit 23 is masked away.
int Red(uint32_t p) { return (p >> 16) & 0xff; }
int Green(uint32_t p) { return (p >> 8) & 0xff; }
int Blue(uint32_t p) { return p & 0xff; }

// Within one step of 0..255 of the colour (the toolkit may round either way).
::testing::AssertionResult NearColour(uint32_t pixel, double r, double g, double b)
{
    // A component of 0.74 means 188.7, so 188, 189 and 190 pass and 187 fails; 0.5 means 127.5 and
    // takes 126 to 129.
    auto near = [](int value, double component) { return std::abs(value - component * 255.0) <= 1.5; };
    if (near(Red(pixel), r) && near(Green(pixel), g) && near(Blue(pixel), b))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << std::hex << "pixel 0x" << pixel << " is not (" << r << ", " << g
                                         << ", " << b << ")";
}

// The limit of 180 lies below the default face (0.74, about 189) and the background (0.9, about
// 230), so a black line stands out from both. The default bevel shadow (0.49, about 125) counts as
// dark too, so probes for a line must keep off the right and bottom edges of a box.
bool Dark(uint32_t p) { return Red(p) < 180 && Green(p) < 180 && Blue(p) < 180; }
bool Yellow(uint32_t p) { return Red(p) > 200 && Green(p) > 200 && Blue(p) < 80; }
bool Background(uint32_t p) { return NearColour(p, 0.9, 0.9, 0.9); }

TEST(BevelColours, LightAndShadowOfAFaceColour)
{
    // The expected shadow is half of each component. The expected light is 1.5 times each
    // component, cut at 1.0, with half of what was cut added to the others: 0.9 gives 1.35, the
    // excess is 0.35, so 0.3 becomes 0.45 + 0.175 = 0.625 and 0.2 becomes 0.3 + 0.175 = 0.475.
    struct Case {
        double face[3], light[3], shadow[3];
    } cases[] = {
        {{0.5, 0.5, 0.5}, {0.75, 0.75, 0.75}, {0.25, 0.25, 0.25}},
        {{0.9, 0.3, 0.2}, {1.0, 0.625, 0.475}, {0.45, 0.15, 0.1}},
        {{0.3, 0.9, 0.2}, {0.625, 1.0, 0.475}, {0.15, 0.45, 0.1}},
        {{0.2, 0.3, 0.9}, {0.475, 0.625, 1.0}, {0.1, 0.15, 0.45}},
        {{0.9, 0.9, 0.9}, {1.0, 1.0, 1.0}, {0.45, 0.45, 0.45}},
    };
    for (const Case &c : cases) {
        QColour face = {0, c.face[0], c.face[1], c.face[2], 0.2};
        BevelColours b = BevelColoursOf(&face);
        const double *got[] = {&b.light.red, &b.light.green, &b.light.blue};
        for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(*got[i], c.light[i]) << c.face[0] << " " << i;
        EXPECT_DOUBLE_EQ(b.shadow.red, c.shadow[0]);
        EXPECT_DOUBLE_EQ(b.shadow.blue, c.shadow[2]);
        // The face went in with alpha 0.2, so these two lines require the bevel colours to be
        // opaque whatever alpha the caller gave.
        EXPECT_DOUBLE_EQ(b.face.alpha, 1.0);
        EXPECT_DOUBLE_EQ(b.light.alpha, 1.0);
    }
    // A null face selects the default greys. Their shadow is 0.49, not half of 0.74, so the
    // default does not follow the rule of the cases above.
    BevelColours d = BevelColoursOf(nullptr);
    EXPECT_DOUBLE_EQ(d.face.red, 0.74);
    EXPECT_DOUBLE_EQ(d.light.red, 1.0);
    EXPECT_DOUBLE_EQ(d.shadow.red, 0.49);
}

class Render : public NodeTreeFrame {
protected:
    // One untitled node 60 wide at (20, 20)-(80, 44) in the detail view.
    void ShowBox(bool hasFace, QColour face)
    {
        // The 52 is the node's own width; the box comes out 8 wider, which gives the 60 that the
        // pixel tests count on.
        TestNode *node = tree.Leaf("", 52);
        node->hasFace = hasFace;
        node->face = face;
        ShowTree(node);
        Set(detail, {{"getnodewidth", QGUI_WORD(TestWidth)}});
    }
};

TEST_F(Render, BevelEdgesAndFaceByPixel)
{
    struct Case {
        bool hasFace;
        QColour face;
        double light[3], shadow[3], fill[3];
    } cases[] = {
        {false, {}, {1.0, 1.0, 1.0}, {0.49, 0.49, 0.49}, {0.74, 0.74, 0.74}},
        {true, {0, 0.5, 0.5, 0.5, 1.0}, {0.75, 0.75, 0.75}, {0.25, 0.25, 0.25}, {0.5, 0.5, 0.5}},
        {true, {0, 0.9, 0.3, 0.2, 1.0}, {1.0, 0.625, 0.475}, {0.45, 0.15, 0.1}, {0.9, 0.3, 0.2}},
    };
    for (const Case &c : cases) {
        tree.nodes.clear();
        ShowBox(c.hasFace, c.face);
        // Items are numbered from 1 in these tests, a parent before its children, so the only node
        // is item 1.
        const TreeItem &item = Detail()->items[1];
        // The probes below are fixed pixels, so the layout is asserted first. The item's y is its
        // centre line: 32 with 12 on either side gives the rows 20 to 44.
        ASSERT_EQ(item.x, 20);
        ASSERT_EQ(item.width, 60);
        ASSERT_EQ(item.y, 32);
        struct Probe {
            int x, y;
            const double *colour;
        } probes[] = {
            {20, 30, c.light}, {21, 30, c.light}, {50, 20, c.light}, {50, 21, c.light},
            {80, 30, c.shadow}, {79, 30, c.shadow}, {50, 44, c.shadow}, {50, 43, c.shadow},
            {50, 30, c.fill}, {23, 23, c.fill},
        };
        // The bevel is two pixels deep on each side: columns 20 and 21 and rows 20 and 21 are
        // light, columns 79 and 80 and rows 43 and 44 are shadow. The probe at (23, 23) checks
        // that the fill starts close to the corner.
        for (const Probe &p : probes) {
            uint32_t pixel = ScreenPixel(detail, p.x, p.y);
            EXPECT_TRUE(NearColour(pixel, p.colour[0], p.colour[1], p.colour[2])) << p.x << ", " << p.y;
            // The screen must show exactly what the offscreen buffer holds, with no rounding
            // allowed, unlike the colour check above.
            EXPECT_EQ(pixel, OffscreenPixel(detail, p.x, p.y));
        }
        // Columns 19 and 81 are the first ones outside the box. An unselected node must leave them
        // untouched.
        EXPECT_TRUE(Background(ScreenPixel(detail, 19, 30)));
        EXPECT_TRUE(Background(ScreenPixel(detail, 81, 30)));
    }
}

TEST_F(Render, SelectedNodeHasAYellowFrameOutsideTheBevel)
{
    TestNode *node = tree.Leaf("", 52);
    node->selected = true;
    ShowTree(node);
    Set(detail, {{"getnodewidth", QGUI_WORD(TestWidth)}});
    // With the box at 20 to 80 by 20 to 44, this probes columns 19, 18 and 17 on the left and rows
    // 45, 46 and 47 below.
    for (int d = 1; d <= 3; ++d) {
        EXPECT_TRUE(Yellow(ScreenPixel(detail, 20 - d, 30))) << d;
        EXPECT_TRUE(Yellow(ScreenPixel(detail, 50, 44 + d))) << d;
    }
    EXPECT_TRUE(NearColour(ScreenPixel(detail, 20, 30), 1.0, 1.0, 1.0));  // the bevel covers the inner part
    EXPECT_TRUE(Background(ScreenPixel(detail, 15, 30)));
}

// A root at x 300 over two children: c1 (y 32) and c2 (y 59, box 200..260).
class Connections : public NodeTreeFrame {
protected:
    // Builds the tree afresh and lays it out. Only the x of c1 varies; c2 stays at 200 because the
    // probes in the tests are worked out from its box. A test that calls this more than once
    // clears tree.nodes first.
    void Show(int shape, bool select, int c1x)
    {
        c1 = tree.Leaf("", 52);
        c2 = tree.Leaf("", 52);
        root = tree.Parent("", {c1, c2});
        root->width = 52;
        root->xPosition = 300;
        c1->xPosition = c1x;
        c2->xPosition = 200;
        // Leaves c1 unselected in every case, so the tree holds one connection with both ends
        // selected and one with only the parent selected.
        root->selected = c2->selected = select;
        ShowTree(root);
        Set(detail, {{"getnodewidth", QGUI_WORD(TestWidth)},
                     {"getnodexposition", QGUI_WORD(TestXPosition)},
                     {"connectiondraw", shape}});
        // The root's centre is the middle of its children's, (32 + 59) / 2 = 45.5, cut to 45. A
        // failed ASSERT here only leaves Show, and the calling test goes on.
        ASSERT_EQ(Detail()->items[1].y, 45);
        ASSERT_EQ(Detail()->items[3].y, 59);
    }
    bool DarkAt(int x, int y) { return Dark(ScreenPixel(detail, x, y)); }
    TestNode *root = nullptr, *c1 = nullptr, *c2 = nullptr;
};

TEST_F(Connections, ShapesZeroToThree)
{
    // The connection to c2 joins the root's left edge (300, 45) to the child's right edge (260,
    // 59). Each flag names a route between these points, and each route has probes that the other
    // shapes leave clear.
    struct Case {
        int shape;
        bool diagonal, alongParent, alongChild;
    } cases[] = {
        {0, true, false, false},  // A -> B straight
        {1, false, true, false},  // along the parent's centre line, then down to the item
        {2, false, false, true},  // down at the parent's edge, then along the item's centre line
        {3, false, false, false}, // nothing
    };
    for (const Case &c : cases) {
        tree.nodes.clear();
        Show(c.shape, false, 100);
        // (280, 52) is the midpoint of the straight line from (300, 45) to (260, 59).
        EXPECT_EQ(DarkAt(280, 52), c.diagonal) << c.shape;
        EXPECT_EQ(DarkAt(280, 45), c.alongParent) << c.shape;
        // With shape 1 the line to c1 also runs along y 45, so the probe at (280, 45) cannot tell
        // the two connections apart. This one can: it lies on the drop at x 260, one row above the
        // top of c2's box at 47.
        EXPECT_EQ(DarkAt(260, 46), c.alongParent) << c.shape;
        EXPECT_EQ(DarkAt(280, 59), c.alongChild) << c.shape;
        // The root's box ends at row 57, so row 58 is the first place where the downward segment
        // shows outside it.
        EXPECT_EQ(DarkAt(300, 58), c.alongChild) << c.shape;
    }
}

// With shape 2 a child box spanning the parent's x gets only the vertical
// segment, ending at the child's nearer edge instead of crossing its face.
TEST_F(Connections, ShapeTwoStopsAtAChildSpanningTheParentsEdge)
{
    Show(2, false, 280);  // c1 spans 280..340, bottom 44; the root's centre is at y 45
    // A segment drawn on to c1's centre line at y 32 would pass through (300, 38), and one going
    // on to its right edge at 340 would pass through (320, 32). Both points lie within c1's box
    // and must not be dark.
    EXPECT_FALSE(DarkAt(300, 38));
    EXPECT_FALSE(DarkAt(320, 32));
    EXPECT_TRUE(DarkAt(300, 58));  // c2's ordinary shape-2 connection
}

TEST_F(Connections, BothSelectedGivesAYellowBandUnderTheLine)
{
    // Column 280 lies between c2's box, which ends at 260, and the root's, which starts at 300,
    // and is clear of the three-pixel selection frames of both. Yellow found there can only come
    // from the connection.
    Show(1, true, 100);
    EXPECT_TRUE(DarkAt(280, 45));
    // The band is five rows deep, 43 to 47, and the black line covers its middle row.
    for (int dy : {-2, -1, 1, 2}) EXPECT_TRUE(Yellow(ScreenPixel(detail, 280, 45 + dy))) << dy;
    EXPECT_FALSE(Yellow(ScreenPixel(detail, 280, 40)));
    EXPECT_FALSE(Yellow(ScreenPixel(detail, 280, 50)));
    // c1's parent is selected but c1 is not: a plain line.
    EXPECT_TRUE(DarkAt(180, 45));
    // Only the connection to c1 reaches x 180, since the one to c2 turns down at 260. Row 43 would
    // be yellow if a selected parent alone were enough for a band.
    EXPECT_FALSE(Yellow(ScreenPixel(detail, 180, 43)));
}

TEST_F(Connections, NodesOutsideTheVisibleAreaAreNotDrawn)
{
    Show(1, false, 100);
    // The tree reaches x 360 at most, so scrolling to 1000 puts every box and line to the left of
    // the view.
    ScrollViewTo(detail, 1000, 0);
    EXPECT_EQ(ScreenDiffersFromOffscreen(detail), 0);
    // A step of 7 is enough to hit any box, which is 24 rows high and 60 columns wide.
    for (int y = 0; y < Detail()->viewHeight; y += 7)
        for (int x = 0; x < Detail()->viewWidth; x += 7) ASSERT_TRUE(Background(ScreenPixel(detail, x, y))) << x << ", " << y;
}

// ---- Reference images -----------------------------------------------------

// Next to this file, wherever the build runs the test from.
std::string DataPath(const std::string &name)
{
    return SourceDir() + "/tests/nodetree/data/" + name;
}

class Reference : public NodeTreeFrame {};

// Tolerance: at most 1 % of the pixels may differ by more than 48 in a channel
// (room for font rasterisation), checked separately for each view.
TEST_F(Reference, DetailAndOverviewOfASmallTree)
{
    TestNode *a = tree.Leaf("alpha"), *b = tree.Leaf("beta"), *c = tree.Leaf("gamma");
    TestNode *ab = tree.Parent("ab", {a, b});
    TestNode *root = tree.Parent("root", {ab, c});
    // Selecting both ends of one connection brings the yellow band into the reference images along
    // with the two frames.
    b->selected = ab->selected = true;
    a->hasFace = true;
    a->face = {0, 0.3, 0.5, 0.9, 1.0};
    // Leaves at the left, merges to their right, as a dendrogram places them.
    a->xPosition = b->xPosition = c->xPosition = 20;
    ab->xPosition = 140;
    root->xPosition = 250;
    ShowTree(root);
    std::vector<QKeywordPair> settings = {{"getnodexposition", QGUI_WORD(TestXPosition)}, {"connectiondraw", 1}};
    Set(overview, settings);  // the overview first: the detail view's redraw then outlines itself on it
    Set(detail, settings);
    for (QguiPart *part : {detail, overview}) {
        std::string name = part == detail ? "small_detail.png" : "small_overview.png";
        std::string actual = TempPath(name);
        ASSERT_EQ(qgut_CanvasSavePng(Canvas(part), actual.c_str(), nullptr), 0);
        // Setting this variable replaces the stored image before it is loaded below. The
        // comparison is then between an image and its own copy, so such a run renews the
        // references but tests nothing about the drawing.
        if (std::getenv("NODETREE_WRITE_REFERENCE") != nullptr)
            std::filesystem::copy_file(actual, DataPath(name), std::filesystem::copy_options::overwrite_existing);
        QImage expected(QString::fromStdString(DataPath(name)));
        // QImage reports a missing or unreadable file only as a null image, so it must be caught
        // before the comparison.
        ASSERT_FALSE(expected.isNull()) << DataPath(name);
        QImage got(QString::fromStdString(actual));
        // Both images are brought to one 32-bit format first, so a difference in how the PNG files
        // store their pixels does not count as a difference in the picture.
        EXPECT_LE(DifferentShare(expected.convertToFormat(QImage::Format_RGB32), got.convertToFormat(QImage::Format_RGB32)),
                  0.01)
            << name;
    }
}

}  // namespace

namespace {

// The callbacks below return pointers to these objects, so they live at namespace scope and
// outlast every view that may still ask for them.
QColour blue = {0, 0.0, 0.0, 1.0, 1.0};
QColour green = {0, 0.0, 1.0, 0.0, 1.0};
QColour red = {0, 1.0, 0.0, 0.0, 1.0};
QguiOpacityFill redChecker = {0, &red, 100, nullptr};
// Null except while the icon test runs. The callbacks are plain functions without captures, so the
// icon has to reach TestIcon through a global.
QguiIcon *testIcon = nullptr;

// The node argument is ignored, so every node of the tree gets the same answer. That puts both
// ends of the connection on the path in the test below.
QColour *BluePath(void *) { return &blue; }
QguiOpacityFill *RedStipple(void *) { return &redChecker; }
QguiIcon *TestIcon(void *) { return testIcon; }
QColour *GreenIcon(void *) { return &green; }
int HideIcon(void *) { return 0; }

class Marks : public NodeTreeFrame {};

TEST_F(Marks, InPathFramesAndBandInTheirColour)
{
    TestNode *leaf = tree.Leaf("", 52);
    leaf->xPosition = 20;
    TestNode *root = tree.Parent("", {leaf});
    root->width = 52;
    root->xPosition = 200;
    ShowTree(root);
    Set(detail, {{"getnodewidth", QGUI_WORD(TestWidth)},
                 {"getnodexposition", QGUI_WORD(TestXPosition)},
                 {"getinpathmode", QGUI_WORD(BluePath)},
                 {"connectiondraw", 0}});
    const TreeItem &l = Detail()->items[2];
    // The probes are on the left of the leaf, at columns 17 to 19, because the connection meets it
    // on the right.
    for (int d = 1; d <= 3; ++d) EXPECT_TRUE(NearColour(ScreenPixel(detail, l.x - d, l.y), 0, 0, 1)) << d;
    EXPECT_TRUE(Background(ScreenPixel(detail, l.x - 4, l.y)));
    // Connection (200, 32) -> (80, 32): a 5-wide blue band under the black line.
    EXPECT_TRUE(Dark(ScreenPixel(detail, 140, 32)));
    // The band covers rows 30 to 34 around the line at 32, and row 36 must be background again.
    EXPECT_TRUE(NearColour(ScreenPixel(detail, 140, 30), 0, 0, 1));
    EXPECT_TRUE(NearColour(ScreenPixel(detail, 140, 34), 0, 0, 1));
    EXPECT_TRUE(Background(ScreenPixel(detail, 140, 36)));
}

TEST_F(Marks, StippleIsLaidOverTheFace)
{
    TestNode *node = tree.Leaf("", 52);
    ShowTree(node);
    Set(detail, {{"getnodewidth", QGUI_WORD(TestWidth)}, {"getnodefacestipple", QGUI_WORD(RedStipple)}});
    int reds = 0, greys = 0;
    // Eight pixels in a row inside the face. Counting the colours instead of fixing their places
    // keeps the test independent of which pixel the checker starts on, while 4 + 4 leaves no room
    // for a third colour.
    for (int x = 30; x < 38; ++x) {
        uint32_t p = ScreenPixel(detail, x, 30);
        if (NearColour(p, 1, 0, 0)) ++reds;
        if (NearColour(p, 0.74, 0.74, 0.74)) ++greys;
    }
    EXPECT_EQ(reds, 4);  // a checker: every other pixel
    EXPECT_EQ(greys, 4);
}

TEST_F(Marks, FaceIconWidensTheNodeAndFillsItsAreaWithTheIconColour)
{
    QErrReport *error = nullptr;
    testIcon = qgui_IconLoad("working.icon", &error);
    if (testIcon == nullptr) {
        // A failed load may leave a report in the slot, and it must be released before the skip
        // leaves the test.
        qerr_DeleteErrorReportEx(&error);
        GTEST_SKIP() << "no icon on the data path";
    }
    int iconWidth = 0, iconHeight = 0;
    qgui_IconDimensionsGet(testIcon, &iconWidth, &iconHeight, &error);
    TestNode *node = tree.Leaf("", 52);
    ShowTree(node);
    Set(detail, {{"getnodewidth", QGUI_WORD(TestWidth)},
                 {"getnodefaceicon", QGUI_WORD(TestIcon)},
                 {"getnodefaceiconcolor", QGUI_WORD(GreenIcon)},
                 {"getshownodeicon", QGUI_WORD(HideIcon)},
                 {"rootnode", QGUI_WORD(node)}});
    const TreeItem &item = Detail()->items[1];
    // The icon adds its own width and a gap of 5 to the usual 52 + 8, so an icon 16 wide would
    // make the box 81 wide.
    EXPECT_EQ(item.width, 52 + iconWidth + 5 + 8);
    // The icon's area starts 5 inside the left edge and is centred on the item's y. HideIcon keeps
    // the picture itself away, so the probes can expect the plain colour in the corners.
    int px = item.x + 5, py = item.y - iconHeight / 2;
    EXPECT_TRUE(NearColour(ScreenPixel(detail, px, py), 0, 1, 0));
    EXPECT_TRUE(NearColour(ScreenPixel(detail, px + iconWidth - 1, py + iconHeight - 1), 0, 1, 0));
    // One column past the area must not be green, which pins its width to that of the icon.
    EXPECT_FALSE(NearColour(ScreenPixel(detail, px + iconWidth, py), 0, 1, 0));
    qgui_IconFree(testIcon);
    // Cleared so that TestIcon cannot hand out the freed icon.
    testIcon = nullptr;
}

TEST_F(Marks, RotatedScreenTextRunsDownFromItsAnchor)
{
    // With no tree and a cleared buffer, any dark pixel found below belongs to the text.
    ShowTree(nullptr);
    NodeTreeView *v = Detail();
    ClearOffscreen(v, v->offscreenContext);
    QColour black = {0, 0, 0, 0, 1};
    NodeTreeDrawText(v, v->offscreenContext, "HELLO", 100.0, 100.0, "helvetica", 10, &black, 0, 90.0);
    // The start values lie outside any view, so the first dark pixel replaces all four. If there
    // is none, maxX stays -1 and the assertion after the loop stops the test.
    int minX = 1 << 20, maxX = -1, minY = 1 << 20, maxY = -1;
    for (int y = 0; y < v->viewHeight; ++y)
        for (int x = 0; x < v->viewWidth; ++x)
            if (Dark(OffscreenPixel(detail, x, y))) {
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
    ASSERT_GE(maxX, 0) << "no text drawn";
    EXPECT_GE(minX, 100);
    EXPECT_GE(minY, 100);
    // Unturned, the five letters would be wider than tall, so this fails if the angle of 90 is
    // ignored.
    EXPECT_GT(maxY - minY, 2 * (maxX - minX));  // turned: taller than wide
}

}  // namespace
