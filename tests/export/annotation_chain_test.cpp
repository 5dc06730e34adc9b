// The annotation output of the drawing primitives, checked on the element
// chain and the style library that a view in annotation mode builds.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "nodetree/draw.h"
#include "nodetree/draw_annotation.h"
#include "orvix.h"
#include "orvix_ant_detail.h"

namespace {

// A bare view in annotation mode: no canvas, no part, just what the
// annotation branch reads.
class AnnotationView : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The same info must outlive the whole test: Chain() and Style() hand out pointers into
        // it, and TearDown frees whatever view.annotationInfo points to at the end. A test that
        // swaps the info must therefore leave a valid one behind.
        QErrReport *err = nullptr;
        view.annotationInfo = qant_AnnotationInfoCreate(qint_GetInit(), &err);
        ASSERT_NE(view.annotationInfo, nullptr);
        view.coordConversion =
            qant_CoordSysConversionSetValues(nullptr, 1.0, 1.0, 1.0, 1.0, 0.0, 0.0, "points", "other", &err);
        ASSERT_EQ(err, nullptr);
        // Heights are flipped as 500 - y, so every expected y in these tests follows from this
        // value: a drawing y of 6 becomes 494.
        view.viewHeight = 500;
        view.toAnnotation = 1;
        view.scaleX = view.scaleY = 3.0;  // origin and scale must play no part
        view.originX = 7;
        view.originY = 11;
    }
    void TearDown() override
    {
        qant_AnnotationInfoDelete(view.annotationInfo);
        qant_CoordSysConversionFree(&view.coordConversion);
    }

    // Walks the chain from its head by the next links and collects borrowed pointers. They stay
    // owned by the annotation info and dangle once it is deleted.
    std::vector<const QAntElement *> Chain() const
    {
        std::vector<const QAntElement *> elements;
        for (const QAntElement *e = view.annotationInfo->elements; e; e = e->next) elements.push_back(e);
        return elements;
    }
    const QAntStyle *Style(int id, int kind) const
    {
        return qant_StyleLibraryFind(view.annotationInfo->library, id, kind);
    }
    // A fill style holds no colour itself, only the id of a colour style in the same library, so
    // two lookups are needed: fill id to fill, then its colourId to the colour.
    const QAntColorStyle &ColourOfFill(int fillId) const
    {
        const QAntStyle *fill = Style(fillId, QANT_STYLE_FILL);
        EXPECT_NE(fill, nullptr);
        const QAntStyle *colour = Style(fill->u.fill.colourId, QANT_STYLE_COLOR);
        EXPECT_NE(colour, nullptr);
        return colour->u.colour;
    }
    // Ties the lookup to a chain of exactly one element, so a test that draws several texts has to
    // go through Chain() instead.
    const QAntTextDetail &OnlyText() const
    {
        auto chain = Chain();
        EXPECT_EQ(chain.size(), 1u);
        EXPECT_EQ(chain[0]->kind, QANT_TEXT);
        return *static_cast<const QAntTextDetail *>(chain[0]->detail);
    }
    const QAntTextStyle &TextStyleOf(const QAntTextDetail &t) const
    {
        return Style(t.textStyleId, QANT_STYLE_TEXT)->u.text;
    }

    // Value-initialised, so each field SetUp leaves alone is zero or null. The PostScript test
    // depends on that for its null stream.
    NodeTreeView view{};
    // Three different channel values, so that swapped channels show up: 0.5, 0.25 and 1.0 come out
    // as 127, 63 and 255.
    QColour colour{0, 0.5, 0.25, 1.0, 1.0};
};

TEST_F(AnnotationView, ColoursAreTruncatedTo255Steps)
{
    NodeTreeDrawText(&view, nullptr, "t", 1, 2, "helvetica", 10, &colour, 1, 0.0);
    const QAntColorStyle &c = ColourOfFill(TextStyleOf(OnlyText()).fillStyleId);
    // 0.5 * 255 is 127.5 and 0.25 * 255 is 63.75. Rounding to nearest would give 128 and 64, so
    // these two values pin the truncation.
    EXPECT_EQ(c.red, 127);
    EXPECT_EQ(c.green, 63);
    EXPECT_EQ(c.blue, 255);
}

TEST_F(AnnotationView, LineDashValuesAndWidth)
{
    double xs[] = {1.5, 10, 20}, ys[] = {2.5, 30, 40};
    const signed char pattern[2] = {4, 2};
    struct Case {
        const signed char *pattern;
        int style;
        // Without a pattern the line style decides: 0 gives a solid line, written as 1 on and 0
        // off, and 2 gives dashes of 3 and 3. A pattern wins over the style, which is why the last
        // two cases expect the same 4 and 2.
        double on, off;
    } cases[] = {{nullptr, 0, 1.0, 0.0}, {nullptr, 2, 3.0, 3.0}, {pattern, 0, 4.0, 2.0}, {pattern, 2, 4.0, 2.0}};
    for (const Case &c : cases)
        NodeTreeDrawPolyline(&view, nullptr, xs, ys, 3, 5, &colour, c.pattern, 0, 0, c.style);
    auto chain = Chain();
    // The later loop indexes cases by chain position, so one element per call, in call order, has
    // to hold before anything else is compared.
    ASSERT_EQ(chain.size(), 4u);
    for (size_t i = 0; i < chain.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(chain[i]->kind, QANT_POLYLINE);
        auto *path = static_cast<const QAntPathDetail *>(chain[i]->detail);
        const QAntLineStyle &line = Style(path->styleId, QANT_STYLE_LINE)->u.line;
        EXPECT_EQ(line.dashOn, cases[i].on);
        EXPECT_EQ(line.dashOff, cases[i].off);
        EXPECT_EQ(line.width, 5.0);
        EXPECT_EQ(Style(line.colourId, QANT_STYLE_COLOR)->u.colour.red, 127);
        ASSERT_EQ(path->count, 3);
        // x unchanged, y flipped against the view height; origin and scale ignored.
        EXPECT_EQ(path->points[0], 1.5);
        // Points lie flat as x, y pairs, so index 1 is the first y, 500 - 2.5, and indexes 4 and 5
        // are the third point, (20, 500 - 40).
        EXPECT_EQ(path->points[1], 497.5);
        EXPECT_EQ(path->points[4], 20.0);
        EXPECT_EQ(path->points[5], 460.0);
    }
}

TEST_F(AnnotationView, FontsAndSizes)
{
    struct Case {
        const char *font;
        int size;
        const char *file;
        // Helvetica and times keep the requested size and share one font file. The 6x12 font and a
        // null font name both give school.otl at size 9, whatever size was asked for, even 20.
        double elementSize;
    } cases[] = {{"helvetica", 10, "sans.otl", 10.0},
                 {"times", 14, "sans.otl", 14.0},
                 {"6x12", 10, "school.otl", 9.0},
                 {nullptr, 20, "school.otl", 9.0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        // OnlyText() expects a single element, so each case starts with an empty chain. The
        // conversion in the view is kept and serves the new info as well.
        qant_AnnotationInfoDelete(view.annotationInfo);
        QErrReport *err = nullptr;
        view.annotationInfo = qant_AnnotationInfoCreate(qint_GetInit(), &err);
        NodeTreeDrawText(&view, nullptr, "Leaf", 5, 6, c.font, c.size, &colour, 1, 0.0);
        const QAntTextDetail &t = OnlyText();
        EXPECT_STREQ(TextStyleOf(t).fontFile, c.file);
        EXPECT_EQ(t.size, c.elementSize);
        EXPECT_STREQ(t.text, "Leaf");
        EXPECT_EQ(t.x, 5.0);
        EXPECT_EQ(t.y, 494.0);
    }
}

TEST_F(AnnotationView, RectangleBecomesCentreAndSize)
{
    NodeTreeFillRectangle(&view, nullptr, 10, 20, 30, 40, &colour);
    auto chain = Chain();
    ASSERT_EQ(chain.size(), 1u);
    ASSERT_EQ(chain[0]->kind, QANT_RECTANGLE);
    auto *r = static_cast<const QAntRectangleDetail *>(chain[0]->detail);
    // The drawing call takes a corner and a size, the element stores a centre. x is 10 + 30 / 2 =
    // 25; y is 20 + 40 / 2 = 40, flipped to 500 - 40 = 460.
    EXPECT_EQ(r->centreX, 25.0);
    EXPECT_EQ(r->centreY, 460.0);
    EXPECT_EQ(r->width, 30.0);
    EXPECT_EQ(r->height, 40.0);
    EXPECT_EQ(ColourOfFill(r->fillStyleId).green, 63);
}

TEST_F(AnnotationView, RotatedTextAnchorsAndAngles)
{
    struct Case {
        double degrees;
        double x, y;  // expected anchor for text "abcd" at (100, 50)
        double radians;
        // Angles turn the other way once y is flipped: 90 degrees becomes 3π/2 and 270 becomes
        // π/2. 45 degrees is no quarter turn and falls back to angle 0, yet its anchor still moves
        // to 426 like the other rotated cases. Only 270 shifts x, by 10.
        int justification;
    } cases[] = {
        {0.0, 100, 450, 0.0, 0},
        {90.0, 100, 500 - (50 + 4 + 20), 4.71238898038469, 2},
        {180.0, 100, 500 - 74, 3.141592653589793, 1},
        {270.0, 110, 500 - 74, 1.5707963267948966, 1},
        {45.0, 100, 500 - 74, 0.0, 1},
    };
    // Runs parallel to cases, so a new case needs an entry here too. 0, 1 and 2 pass through; 7
    // and -1 are out of range and are expected to become 1.
    int justifications[] = {0, 2, 1, 7, -1};
    for (size_t i = 0; i < std::size(cases); ++i)
        NodeTreeDrawText(&view, nullptr, "abcd", 100, 50, "helvetica", 10, &colour, justifications[i],
                         cases[i].degrees);
    auto chain = Chain();
    ASSERT_EQ(chain.size(), std::size(cases));
    for (size_t i = 0; i < chain.size(); ++i) {
        SCOPED_TRACE(cases[i].degrees);
        auto *t = static_cast<const QAntTextDetail *>(chain[i]->detail);
        EXPECT_EQ(t->x, cases[i].x);
        EXPECT_EQ(t->y, cases[i].y);
        // Compared exactly, not within a tolerance, so reordering the floating-point steps of the
        // conversion can break this check.
        EXPECT_EQ(t->angle, cases[i].radians);
        EXPECT_EQ(t->justification, cases[i].justification);
        EXPECT_EQ(t->vertical, 2);
    }
}

TEST_F(AnnotationView, ElementsInDrawingOrderEachWithItsOwnStyles)
{
    double xs[] = {0, 10, 10}, ys[] = {0, 0, 10};
    // A null opacity fill must still give an ordinary polygon element, the fourth kind in the list
    // below.
    QguiOpacityFill *fill = nullptr;
    NodeTreeDrawPolyline(&view, nullptr, xs, ys, 3, 1, &colour, nullptr, 0, 0, 0);
    NodeTreeFillPolygon(&view, nullptr, xs, ys, 3, &colour);
    NodeTreeFillRectangle(&view, nullptr, 0, 0, 5, 5, &colour);
    NodeTreeFillPolygonOpacity(&view, nullptr, xs, ys, 3, &colour, fill);
    NodeTreeDrawText(&view, nullptr, "x", 0, 0, "helvetica", 10, &colour, 1, 0.0);
    // A single point draws no visible segment, but the element is still expected, with a count of
    // 1.
    NodeTreeDrawPolyline(&view, nullptr, xs, ys, 1, 1, &colour, nullptr, 0, 0, 0);
    auto chain = Chain();
    std::vector<int> kinds;
    for (const QAntElement *e : chain) kinds.push_back(e->kind);
    EXPECT_EQ(kinds, (std::vector<int>{QANT_POLYLINE, QANT_POLYGON, QANT_RECTANGLE, QANT_POLYGON, QANT_TEXT,
                                       QANT_POLYLINE}));
    // The chain is linked both ways; checking previous catches an append that sets only the next
    // link.
    for (size_t i = 1; i < chain.size(); ++i) EXPECT_EQ(chain[i]->previous, chain[i - 1]);
    // colour+line, colour+fill, colour+fill, colour+fill, colour+fill+text, colour+line: nothing is shared.
    EXPECT_EQ(qant_StyleLibraryCount(view.annotationInfo->library), 2 + 2 + 2 + 2 + 3 + 2);
    EXPECT_EQ(static_cast<const QAntPathDetail *>(chain[5]->detail)->count, 1);
}

TEST_F(AnnotationView, AnnotationWinsOverPostScriptAndNeedsNoStream)
{
    view.toPostScript = 1;  // psStream is null: a PostScript write would crash
    double xs[] = {0, 1}, ys[] = {0, 1};
    NodeTreeDrawPolyline(&view, nullptr, xs, ys, 2, 1, &colour, nullptr, 0, 0, 0);
    // The element in the chain shows that the call went to the annotation branch although both
    // output flags are set.
    EXPECT_EQ(Chain().size(), 1u);
}

TEST_F(AnnotationView, AddElementIgnoresAbsentViewOrElement)
{
    NodeTreeAddElement(nullptr, nullptr);
    NodeTreeAddElement(&view, nullptr);
    EXPECT_EQ(view.annotationInfo->elements, nullptr);
}

TEST_F(AnnotationView, ManyElementsKeepTheirOrder)
{
    // Large enough to expose an append that walks the chain from its head each time: that would
    // take about 200 million steps here.
    const int count = 20000;
    for (int i = 0; i < count; ++i) NodeTreeFillRectangle(&view, nullptr, i, 0, 1, 1, &colour);
    int index = 0;
    // Each rectangle is 1 wide and starts at x = i, so its centre is i + 0.5 and tells which call
    // made it. The final count then proves that none was dropped or added.
    for (const QAntElement *e = view.annotationInfo->elements; e; e = e->next, ++index)
        ASSERT_EQ(static_cast<const QAntRectangleDetail *>(e->detail)->centreX, index + 0.5);
    EXPECT_EQ(index, count);
}

}  // namespace
