/*
 * draw_test.cpp: drawing on off-screen canvases: exact pixels of figures
 * and dashes, the invert mode, copies, rotation, fonts and extents, opacity
 * fills, icons, and the PostScript page helpers read by Ghostscript.
 */
#include "orvui_support.h"
#include "tests/support/commands.h"

#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <random>

using namespace orvui_test;

namespace {

// Pixel values are 0xAARRGGBB, as Qt's QRgb. Opaque black is therefore not 0, which stands for a
// pixel outside the canvas or a transparent one.
constexpr uint32_t kWhite = 0xffffffffu, kBlack = 0xff000000u;

// An off-screen canvas with one context for the length of a test. It owns both and must not be
// copied, since each copy would delete them again.
struct Surface {
    QguiCanvas *canvas;
    QguiContext *context;
    Surface(int w, int h) {
        // Has to come before the canvas is made, because the toolkit's root is asked for in the
        // same step.
        StartToolkit();
        canvas = qgui_CanvasCreateOffScreen(qgui_GetTheRoot(), w, h, 0, nullptr);
        context = qgui_CanvasContextCreate(canvas, nullptr);
    }
    ~Surface() {
        // The context goes first because it refers to the canvas; the other order leaves a context
        // that only reports errors.
        qgui_CanvasContextDelete(context, nullptr);
        qgui_CanvasDelete(canvas, nullptr);
    }
    void Colour(double r, double g, double b) {
        QColour c{0, r, g, b, 1.0};
        qgui_CanvasContextSetForeground(context, &c, nullptr);
    }
    // Reads the canvas back pixel by pixel into an RGB32 image, so that two pictures can be
    // compared whole with ==.
    QImage Image() {
        int w, h;
        qgui_CanvasGetDimensions(canvas, &w, &h, nullptr);
        QImage image(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) image.setPixel(x, y, qgut_CanvasPixel(canvas, x, y));
        return image;
    }
    /* Bounding box of pixels that are not white. */
    QRect Inked() {
        QImage image = Image();
        // Starts as a null rectangle, which a union ignores: the first inked pixel becomes the
        // box, and an all-white canvas gives back the null rectangle.
        QRect box;
        for (int y = 0; y < image.height(); y++)
            for (int x = 0; x < image.width(); x++)
                if (image.pixel(x, y) != kWhite) box |= QRect(x, y, 1, 1);
        return box;
    }
};

TEST(Draw, OffScreenCanvasStartsWhiteAndFillsExactly) {
    Surface s(40, 30);
    EXPECT_EQ(qgut_CanvasPixel(s.canvas, 0, 0), kWhite);
    EXPECT_EQ(qgut_CanvasPixel(s.canvas, 40, 0), 0u); /* outside */
    s.Colour(0, 0, 0);
    qgui_CanvasFillRectangle(s.context, 0, 0, 5, 6, 10, 4, nullptr);
    EXPECT_EQ(s.Inked(), QRect(5, 6, 10, 4));
    // From x 2 to 30 the line covers pixels 2 to 29: its length is the difference of the ends and
    // the end point itself stays white. The rows above and below are checked too, so it must be
    // one pixel thick.
    QguiPoint line[] = {{2, 20}, {30, 20}};
    qgui_CanvasDrawPolyline(s.context, 0, 0, line, 2, nullptr);
    EXPECT_EQ(qgut_CanvasPixel(s.canvas, 2, 20), kBlack);
    EXPECT_EQ(qgut_CanvasPixel(s.canvas, 29, 20), kBlack);
    EXPECT_EQ(qgut_CanvasPixel(s.canvas, 30, 20), kWhite); /* flat end, as PostScript's butt cap */
    EXPECT_EQ(qgut_CanvasPixel(s.canvas, 16, 19), kWhite);
    EXPECT_EQ(qgut_CanvasPixel(s.canvas, 16, 21), kWhite);
}

/* A noisy picture, figures of every kind drawn twice in invert mode: the
 * picture comes back bit for bit. Drawn once, a figure shows its colour on white. */
TEST(Draw, InvertModeTwiceRestoresEveryPixel) {
    Surface s(120, 80);
    QImage before(120, 80, QImage::Format_RGB32);
    // A fixed seed gives the same noise on every run, so a failure can be repeated.
    QRandomGenerator random(7);
    for (int y = 0; y < 80; y++)
        for (int x = 0; x < 120; x++) before.setPixel(x, y, 0xff000000u | (random.generate() & 0xffffff));
    QImage white(120, 80, QImage::Format_RGB32);
    white.fill(Qt::white);
    // The noise is painted as 9600 single-pixel fills on a second canvas and then copied over. A
    // channel divided by 255 must round back to the same byte, which the ASSERT after the copy
    // confirms before the invert mode is tried.
    QguiCanvas *noise = qgui_CanvasCreateOffScreen(qgui_GetTheRoot(), 120, 80, 0, nullptr);
    QguiContext *nc = qgui_CanvasContextCreate(noise, nullptr);
    for (int y = 0; y < 80; y++)
        for (int x = 0; x < 120; x++) {
            QRgb p = before.pixel(x, y);
            QColour c{0, qRed(p) / 255.0, qGreen(p) / 255.0, qBlue(p) / 255.0, 1.0};
            qgui_CanvasContextSetForeground(nc, &c, nullptr);
            qgui_CanvasFillRectangle(nc, 0, 0, x, y, 1, 1, nullptr);
        }
    qgui_CanvasCopyArea(s.context, noise, 0, 0, 120, 80, 0, 0, nullptr);
    // The copy is complete when the call returns, so the source canvas can go before the result is
    // read.
    qgui_CanvasContextDelete(nc, nullptr);
    qgui_CanvasDelete(noise, nullptr);
    ASSERT_EQ(s.Image(), before);
    // Both passes have to draw exactly the same figures in the same order. The box returns to its
    // first corner with a 3-pixel pen, the triangle has slanted edges and the text has soft ones:
    // places where touching a pixel unevenly would leave a trace.
    auto figures = [&] {
        QguiPoint box[] = {{10, 10}, {60, 10}, {60, 40}, {10, 40}, {10, 10}};
        QguiPoint tri[] = {{70, 5}, {110, 30}, {75, 60}};
        qgui_CanvasContextSetLineWidth(s.context, 3, nullptr);
        qgui_CanvasDrawPolyline(s.context, 0, 0, box, 5, nullptr);
        qgui_CanvasFillPolygon(s.context, 0, 0, tri, 3, nullptr);
        qgui_CanvasFillRectangle(s.context, 0, 0, 20, 50, 30, 20, nullptr);
        qgui_CanvasDrawText(s.context, "Invert", 5, 75, nullptr);
    };
    s.Colour(1, 0, 0);
    // Value 9 selects the invert mode; the colour set before it stays in force.
    qgui_CanvasContextSetDrawMode(s.context, 9, nullptr);
    figures();
    // Without this check a mode that drew nothing at all would pass the test.
    EXPECT_NE(s.Image(), before);
    figures();
    EXPECT_EQ(s.Image(), before);
    Surface plain(120, 80);
    plain.Colour(1, 0, 0);
    qgui_CanvasContextSetDrawMode(plain.context, 9, nullptr);
    qgui_CanvasFillRectangle(plain.context, 0, 0, 20, 50, 30, 20, nullptr);
    // Pixel (25, 55) lies inside the rectangle at (20, 50). Inverting with red on white shows pure
    // red, as a normal fill would.
    EXPECT_EQ(qgut_CanvasPixel(plain.canvas, 25, 55), 0xffff0000u);
}

TEST(Draw, DashesAreExactPixelsWithFlatCaps) {
    Surface s(60, 10);
    s.Colour(0, 0, 0);
    qgui_CanvasContextSetLineStyle(s.context, 2, nullptr);
    const signed char pattern[] = {4, 2};
    // The arguments after the context are the offset into the pattern, the lengths and their
    // number. With 4 on and 2 off a period takes 6 pixels, so the 30-pixel line holds exactly
    // five.
    qgui_CanvasContextSetDashes(s.context, 0, pattern, 2, nullptr);
    QguiPoint line[] = {{0, 5}, {30, 5}};
    qgui_CanvasDrawPolyline(s.context, 0, 0, line, 2, nullptr);
    std::string row;
    // Only full black counts as '#', so a grey, half-covered pixel at the end of a dash shows up
    // as an error.
    for (int x = 0; x < 30; x++) row += qgut_CanvasPixel(s.canvas, x, 5) == kBlack ? '#' : '.';
    EXPECT_EQ(row, "####..####..####..####..####..");
    Surface wide(60, 20); /* a wider pen keeps the pixel lengths */
    wide.Colour(0, 0, 0);
    qgui_CanvasContextSetLineStyle(wide.context, 2, nullptr);
    qgui_CanvasContextSetLineWidth(wide.context, 3, nullptr);
    // Qt measures dashes in pen widths. Passed on unscaled, 4 and 2 would become 12 and 6 pixels
    // with this pen of 3, so the lengths have to be divided by the width first.
    qgui_CanvasContextSetDashes(wide.context, 0, pattern, 2, nullptr);
    QguiPoint line2[] = {{0, 10}, {30, 10}};
    qgui_CanvasDrawPolyline(wide.context, 0, 0, line2, 2, nullptr);
    row.clear();
    for (int x = 0; x < 30; x++) row += qgut_CanvasPixel(wide.canvas, x, 10) == kBlack ? '#' : '.';
    EXPECT_EQ(row, "####..####..####..####..####..");
    Surface plain(60, 10); /* style 2 without a pattern: 3 on, 3 off */
    plain.Colour(0, 0, 0);
    qgui_CanvasContextSetLineStyle(plain.context, 2, nullptr);
    qgui_CanvasDrawPolyline(plain.context, 0, 0, line, 2, nullptr);
    row.clear();
    for (int x = 0; x < 12; x++) row += qgut_CanvasPixel(plain.canvas, x, 5) == kBlack ? '#' : '.';
    EXPECT_EQ(row, "###...###...");
}

/* Horizontal and vertical lines and 1-pixel rectangles are set straight
 * into the image; every one must set exactly the pixels Qt's own stroker
 * sets, over a picture already there, clipped at the edges, on both kinds
 * of image, in colours that round differently. */
TEST(Draw, AxisFiguresSetThePixelsQtDraws) {
    // This test makes its canvases directly, without Surface, and so has to start the toolkit
    // itself.
    StartToolkit();
    struct Figure {
        std::vector<QguiPoint> points;
        int width;
    };
    std::vector<Figure> figures;
    // Odd and even widths are both needed because an even pen cannot lie centred on a pixel row.
    // Length 0 is a line with equal ends. The starting points put lines inside, across the left
    // edge, past the right and bottom edges and on the last pixel (31, 23) of the 32 x 24 image.
    for (int width : {1, 2, 3, 4, 5})
        for (int length : {0, 1, 2, 9})
            for (QPoint at : {QPoint(12, 9), QPoint(-3, 1), QPoint(27, 18), QPoint(0, 0), QPoint(31, 23)}) {
                int x = at.x(), y = at.y();
                // Each line is drawn in both directions, since swapping the ends must not shift it
                // by a pixel.
                figures.push_back({{{x, y}, {x + length, y}}, width});
                figures.push_back({{{x + length, y}, {x, y}}, width});
                figures.push_back({{{x, y}, {x, y + length}}, width});
                figures.push_back({{{x, y + length}, {x, y}}, width});
            }
    // The boxes include ones with no width, no height or neither. At (25, 19) the 6 x 4 box ends
    // exactly on the last pixel, 25 + 6 = 31 and 19 + 4 = 23; at (29, 21) it runs over the edge.
    for (QSize size : {QSize(0, 0), QSize(0, 3), QSize(4, 0), QSize(1, 1), QSize(6, 4)})
        for (QPoint at : {QPoint(10, 8), QPoint(-2, -1), QPoint(29, 21), QPoint(25, 19), QPoint(0, 0)}) {
            int l = at.x(), t = at.y(), r = l + size.width(), b = t + size.height();
            // The same box goes round both ways and from two opposite corners, so its recognition
            // cannot depend on where the points begin.
            figures.push_back({{{l, t}, {r, t}, {r, b}, {l, b}, {l, t}}, 1});
            figures.push_back({{{l, t}, {l, b}, {r, b}, {r, t}, {l, t}}, 1});
            figures.push_back({{{r, b}, {l, b}, {l, t}, {r, t}, {r, b}}, 1});
            figures.push_back({{{r, t}, {r, b}, {l, b}, {l, t}, {r, t}}, 3}); /* Qt's path: a wide rectangle */
        }
    // A fraction has to become the same byte as in QColor. For instance 0.3 * 255 = 76.5 falls
    // between two bytes, so a different way of rounding is off by one.
    const QColour colours[] = {{0, 0.74, 0.74, 0.74, 1}, {0, 1, 1, 0, 1}, {0, 0.49, 0.3, 0.91, 1}, {0, 0, 0, 0, 1}};
    // Flag 0 gives an opaque white canvas and flag 1 a transparent one. With 400 lines, 100 boxes
    // and 4 colours each flag makes 2000 canvases, a new one each time so that no figure hides
    // another's error.
    for (int flags : {0, 1})
        for (const Figure &f : figures)
            for (const QColour &colour : colours) {
                QguiCanvas *canvas = qgui_CanvasCreateOffScreen(qgui_GetTheRoot(), 32, 24, flags, nullptr);
                QguiContext *context = qgui_CanvasContextCreate(canvas, nullptr);
                QColour under{0, 0.2, 0.6, 0.4, 1};
                qgui_CanvasContextSetForeground(context, &under, nullptr);
                // This patch covers only the middle of the canvas, so a figure can cross both
                // painted and untouched pixels.
                qgui_CanvasFillRectangle(context, 0, 0, 8, 6, 16, 12, nullptr);
                QImage expected(32, 24, flags ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
                expected.fill(flags ? Qt::transparent : Qt::white);
                QPolygon polygon;
                for (const QguiPoint &p : f.points) polygon << QPoint(p.x, p.y);
                {
                    // The painter lives in a block of its own, so that it has finished before the
                    // expected image is read.
                    QPainter p(&expected);
                    p.fillRect(QRect(8, 6, 16, 12), QColor::fromRgbF(0.2, 0.6, 0.4));
                    QColor c = QColor::fromRgbF(colour.red, colour.green, colour.blue);
                    // These are the pen settings the canvas has to match: flat caps end a line at
                    // its length, and mitre joins keep the corners of the wide box square.
                    p.setPen(QPen(c, f.width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
                    p.drawPolyline(polygon);
                }
                qgui_CanvasContextSetForeground(context, &colour, nullptr);
                qgui_CanvasContextSetLineWidth(context, f.width, nullptr);
                qgui_CanvasDrawPolyline(context, 0, 0, f.points.data(), (int)f.points.size(), nullptr);
                // Counts the differing pixels first, so a bad figure gives one message that names
                // it and not up to 768.
                int wrong = 0;
                for (int y = 0; y < 24; y++)
                    for (int x = 0; x < 32; x++) wrong += qgut_CanvasPixel(canvas, x, y) != expected.pixel(x, y);
                EXPECT_EQ(wrong, 0) << "flags " << flags << ", width " << f.width << ", " << f.points.size()
                                    << " points from (" << f.points[0].x << ", " << f.points[0].y << ") to ("
                                    << f.points[1].x << ", " << f.points[1].y << "), colour " << colour.red;
                qgui_CanvasContextDelete(context, nullptr);
                qgui_CanvasDelete(canvas, nullptr);
            }
}

/* Pixels set straight into the image skip what a row already holds in the
 * same colour; long runs of overlapping lines, rectangles and fills in a
 * few colours, with figures Qt draws in between and pixel reads that end
 * the painter, must still give Qt's own picture of the whole sequence. */
TEST(Draw, OverlappingFiguresInAnyOrderGiveQtsPicture) {
    StartToolkit();
    const QColour colours[] = {{0, 0, 0, 0, 1}, {0, 1, 1, 0, 1}, {0, 0.49, 0.3, 0.91, 1}};
    // One generator serves all the runs: the seed makes the sequence repeatable, while every run
    // still draws something different.
    std::mt19937 random(7);
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    for (int flags : {0, 1})
        for (int run = 0; run < 6; run++) {
            QguiCanvas *canvas = qgui_CanvasCreateOffScreen(qgui_GetTheRoot(), 48, 32, flags, nullptr);
            QguiContext *context = qgui_CanvasContextCreate(canvas, nullptr);
            QImage expected(48, 32, flags ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
            expected.fill(flags ? Qt::transparent : Qt::white);
            for (int step = 0; step < 400; step++) {
                // The first three runs use two colours, the others three. With fewer colours a row
                // more often already holds the colour being drawn, which is when pixels are
                // skipped.
                const QColour &colour = colours[pick(0, run < 3 ? 1 : 2)];
                QColor qcolour = QColor::fromRgbF(colour.red, colour.green, colour.blue);
                qgui_CanvasContextSetForeground(context, &colour, nullptr);
                // Positions start a little outside the 48 x 32 canvas and end a little beyond it,
                // so that clipped figures take part in the overlaps.
                int kind = pick(0, 29), x = pick(-4, 50), y = pick(-3, 34), width = pick(1, 5);
                // Kind 0 and the kinds from 6 to 29 vary only x and give horizontal lines; kind 1
                // varies only y and gives a vertical one. So 25 of 30 steps are horizontal lines,
                // which pile up on the same rows.
                int x2 = kind == 0 || kind > 5 ? pick(-4, 52) : x, y2 = kind == 1 ? pick(-3, 35) : y;
                // A new painter for each step is finished when the step ends, while the canvas
                // keeps its own state from step to step; only the resulting pixels are compared.
                QPainter p(&expected);
                if (kind == 2) { /* a box */
                    int r = x + pick(0, 12), b = y + pick(0, 6);
                    QguiPoint box[] = {{x, y}, {r, y}, {r, b}, {x, b}, {x, y}};
                    // The width is set anew because the context still has the one from an earlier
                    // line, which may be up to 5.
                    qgui_CanvasContextSetLineWidth(context, 1, nullptr);
                    qgui_CanvasDrawPolyline(context, 0, 0, box, 5, nullptr);
                    p.setPen(QPen(qcolour, 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
                    p.drawPolyline(QPolygon({QPoint(x, y), QPoint(r, y), QPoint(r, b), QPoint(x, b), QPoint(x, y)}));
                } else if (kind == 3) { /* a fill */
                    int w = pick(1, 20), h = pick(1, 9);
                    qgui_CanvasFillRectangle(context, 0, 0, x, y, w, h, nullptr);
                    p.fillRect(QRect(x, y, w, h), qcolour);
                } else if (kind == 4) { /* a diagonal, which Qt draws */
                    QguiPoint line[] = {{x, y}, {x + 9, y + 5}};
                    qgui_CanvasContextSetLineWidth(context, 1, nullptr);
                    qgui_CanvasDrawPolyline(context, 0, 0, line, 2, nullptr);
                    p.setPen(QPen(qcolour, 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
                    p.drawPolyline(QPolygon({QPoint(x, y), QPoint(x + 9, y + 5)}));
                } else if (kind == 5) { /* a read, which ends the painter */
                    // Ends the painter on the expected image, so that both pictures are complete
                    // when the pixel is read.
                    p.end();
                    int rx = pick(0, 47), ry = pick(0, 31);
                    // Checking in the middle of the sequence also catches an error that later
                    // figures would cover before the final comparison.
                    EXPECT_EQ(qgut_CanvasPixel(canvas, rx, ry), expected.pixel(rx, ry));
                } else { /* a horizontal or vertical line */
                    QguiPoint line[] = {{x, y}, {x2, y2}};
                    qgui_CanvasContextSetLineWidth(context, width, nullptr);
                    qgui_CanvasDrawPolyline(context, 0, 0, line, 2, nullptr);
                    p.setPen(QPen(qcolour, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
                    p.drawPolyline(QPolygon({QPoint(x, y), QPoint(x2, y2)}));
                }
            }
            int wrong = 0;
            for (int y = 0; y < 32; y++)
                for (int x = 0; x < 48; x++) wrong += qgut_CanvasPixel(canvas, x, y) != expected.pixel(x, y);
            EXPECT_EQ(wrong, 0) << "flags " << flags << ", run " << run;
            qgui_CanvasContextDelete(context, nullptr);
            qgui_CanvasDelete(canvas, nullptr);
        }
}

/* A figure that repeats the last one is not drawn again; one that repeats
 * an earlier one, or repeats in the invert mode, is. */
TEST(Draw, RepeatedFiguresKeepTheirOrderAndTheInvertMode) {
    Surface s(20, 10);
    QguiPoint line[] = {{2, 5}, {15, 5}};
    QguiPoint cross[] = {{8, 1}, {8, 9}};
    s.Colour(0, 0, 0);
    // Draws black, then red across it, then the first line once more. That line equals an earlier
    // figure but not the last one, so (8, 5) must turn from red back to black; skipping it would
    // leave the red.
    qgui_CanvasDrawPolyline(s.context, 0, 0, line, 2, nullptr);
    s.Colour(1, 0, 0);
    qgui_CanvasDrawPolyline(s.context, 0, 0, cross, 2, nullptr);
    EXPECT_EQ(qgut_CanvasPixel(s.canvas, 8, 5), 0xffff0000u);
    s.Colour(0, 0, 0);
    qgui_CanvasDrawPolyline(s.context, 0, 0, line, 2, nullptr);
    EXPECT_EQ(qgut_CanvasPixel(s.canvas, 8, 5), kBlack);
    qgui_CanvasContextSetDrawMode(s.context, 9, nullptr);
    // Same points and colour as the figure just drawn, but now inverting: black on black gives
    // white. The next call repeats even the mode and must return the pixel to black, so a repeat
    // cannot be skipped here.
    qgui_CanvasDrawPolyline(s.context, 0, 0, line, 2, nullptr);
    EXPECT_EQ(qgut_CanvasPixel(s.canvas, 3, 5), kWhite);
    qgui_CanvasDrawPolyline(s.context, 0, 0, line, 2, nullptr);
    EXPECT_EQ(qgut_CanvasPixel(s.canvas, 3, 5), kBlack);
}

TEST(Draw, CopyAreaAndRotationAreExact) {
    Surface s(30, 20);
    s.Colour(0.2, 0.4, 0.6);
    // The marks are not symmetrical, so a copy or turn that is mirrored or off by one cannot pass
    // as correct.
    qgui_CanvasFillRectangle(s.context, 0, 0, 0, 0, 3, 2, nullptr);
    s.Colour(1, 0, 0);
    qgui_CanvasFillRectangle(s.context, 0, 0, 29, 0, 1, 1, nullptr); /* top-right corner */
    QImage source = s.Image();
    Surface d(30, 20);
    qgui_CanvasCopyArea(d.context, s.canvas, 0, 0, 30, 20, 0, 0, nullptr);
    EXPECT_EQ(d.Image(), source);
    // Source and target are the same canvas here, with areas that do not overlap: 0 to 4 is copied
    // to 10 to 14.
    qgui_CanvasCopyArea(d.context, d.canvas, 0, 0, 5, 5, 10, 10, nullptr); /* within one canvas */
    EXPECT_EQ(d.Image().copy(10, 10, 5, 5), source.copy(0, 0, 5, 5));
    // The red corner starts at (29, 0) on a 30 x 20 canvas. A quarter turn exchanges the sides and
    // maps (x, y) to (y, 29 - x), so it lands on (0, 0); the half turn takes it to (0, 19). A full
    // turn is accepted and changes nothing.
    struct Row { int degrees, w, h; QPoint corner; } rows[] = {
        {90, 20, 30, {0, 0}}, {180, 30, 20, {0, 19}}, {270, 20, 30, {19, 29}}, {360, 30, 20, {29, 0}}};
    for (const Row &r : rows) { /* counter-clockwise: the top-right corner goes to the top-left at 90 */
        QguiCanvas *turned = qgui_CanvasRotate(s.canvas, r.degrees, nullptr);
        ASSERT_NE(turned, nullptr);
        int w, h;
        qgui_CanvasGetDimensions(turned, &w, &h, nullptr);
        EXPECT_EQ(QSize(w, h), QSize(r.w, r.h)) << r.degrees;
        EXPECT_EQ(qgut_CanvasPixel(turned, r.corner.x(), r.corner.y()), 0xffff0000u) << r.degrees;
        // Each rotation returns a new canvas that the caller has to delete; the source stays as it
        // was for the next row.
        qgui_CanvasDelete(turned, nullptr);
    }
    QErrReport *slot = nullptr;
    // An angle that is no quarter turn gives nullptr and a message, not a canvas.
    EXPECT_EQ(qgui_CanvasRotate(s.canvas, 45, &slot), nullptr);
    EXPECT_EQ(TakeError(&slot), "cannot rotate by 45 degrees (0, 90, 180 or 270)");
}

TEST(Draw, FontsResolveAsNamed) {
    Surface s(10, 10);
    QErrReport *slot = nullptr;
    // The name has no size; the width checked below shows that it stands for 10 units.
    qgui_CanvasContextSetFont(s.context, "helvetica", &slot);
    EXPECT_EQ(slot, nullptr);
    int l, r, t, b;
    qgui_CanvasContextGetStringExtents(s.context, "Hello", &l, &r, &t, &b, nullptr);
    EXPECT_EQ(r - l, 23); /* Helvetica's widths at 10 units: (722+556+222+222+556)/100 = 22.8 */
    // Three names for cells 6 pixels wide: ten characters must give 10 * 6 = 60, whichever is
    // used.
    for (const char *cell : {"6x12", "6x13", "fixed"}) {
        qgui_CanvasContextSetFont(s.context, cell, &slot);
        EXPECT_EQ(slot, nullptr) << cell;
        qgui_CanvasContextGetStringExtents(s.context, "0000000000", &l, &r, &t, &b, nullptr);
        EXPECT_EQ(r - l, 60) << cell;
    }
    qgui_CanvasContextSetFont(s.context, "no-such-font-face", &slot);
    EXPECT_EQ(TakeError(&slot), "unknown font 'no-such-font-face'");
    // The last font that could be set was "fixed", so a single zero is still 6 wide after the
    // failed call.
    qgui_CanvasContextGetStringExtents(s.context, "0", &l, &r, &t, &b, nullptr);
    EXPECT_EQ(r - l, 6); /* the font in use is unchanged */
}

/* Extents hold the drawn ink for every justification, and the width follows
 * the justification's anchor. */
TEST(Draw, ExtentsContainTheDrawnText) {
    for (int justification : {0, 1, 2}) {
        Surface s(200, 40);
        s.Colour(0, 0, 0);
        qgui_CanvasContextSetJustification(s.context, justification, nullptr);
        int l, r, t, b;
        qgui_CanvasContextGetStringExtents(s.context, "Dendrogram Wg", &l, &r, &t, &b, nullptr);
        // The anchor is the left end, the middle or the right end of the text for 0, 1 and 2. The
        // minus applies before the division, which drops the fraction towards zero: a width of 83
        // gives -41.
        int expectedLeft[] = {0, -(r - l) / 2, -(r - l)};
        EXPECT_EQ(l, expectedLeft[justification]);
        qgui_CanvasDrawText(s.context, "Dendrogram Wg", 100, 25, nullptr);
        QRect ink = s.Inked();
        // The extents count from the anchor, so the drawing position (100, 25) is added to compare
        // them with the ink.
        QRect extent(100 + l, 25 + t, r - l, b - t);
        // One pixel of slack is allowed at the sides for soft edges, but none above or below.
        EXPECT_TRUE(extent.adjusted(-1, 0, 1, 0).contains(ink)) << justification;
        // The opposite bound: an extent that is far too wide would contain the ink as well.
        EXPECT_GE(ink.width(), (r - l) - 3) << justification; /* side bearings only */
    }
}

TEST(Draw, OpacityFillLaysAStipple) {
    Surface s(16, 16);
    s.Colour(0, 0, 0);
    QguiPoint square[] = {{0, 0}, {16, 0}, {16, 16}, {0, 16}};
    // No colour and no pattern are given, so the fill takes the context's foreground and the
    // built-in checker, at full opacity.
    QguiOpacityFill fill{0, nullptr, 100, nullptr};
    EXPECT_EQ(qgui_CanvasFillPolygonOpacity(s.context, 0, 0, square, 4, &fill, nullptr), nullptr);
    EXPECT_EQ(qgut_CanvasPixel(s.canvas, 0, 0), kBlack); /* 50 % checker, bit 7 leftmost */
    EXPECT_EQ(qgut_CanvasPixel(s.canvas, 1, 0), kWhite);
    EXPECT_EQ(qgut_CanvasPixel(s.canvas, 0, 1), kWhite);
    EXPECT_EQ(qgut_CanvasPixel(s.canvas, 1, 1), kBlack);
    Surface half(8, 8);
    QColour blue{0, 0, 0, 1, 1};
    // One byte per row and one bit per pixel: only row 0 is set, so the rows below must keep their
    // white although the polygon covers them.
    const uint8_t rows[8] = {0xff, 0, 0, 0, 0, 0, 0, 0};
    QguiOpacityFill fill2{0, &blue, 50, rows};
    // The polygon is 16 x 16 and the canvas 8 x 8, so the fill is also clipped at the edges.
    qgui_CanvasFillPolygonOpacity(half.context, 0, 0, square, 4, &fill2, nullptr);
    uint32_t p = qgut_CanvasPixel(half.canvas, 3, 0);
    // Half of blue over white leaves half of the red, 255 / 2 = 127.5, while blue remains 255. The
    // tolerance of 2 allows for rounding.
    EXPECT_NEAR(qRed(p), 128, 2);
    EXPECT_EQ(qBlue(p), 255);
    EXPECT_EQ(qgut_CanvasPixel(half.canvas, 3, 1), kWhite);
}

TEST(Draw, IconsComeFromTheDataPath) {
    Surface s(20, 20);
    QErrReport *slot = nullptr;
    QguiIcon *icon = qgui_IconLoad("working.icon", &slot);
    ASSERT_NE(icon, nullptr) << TakeError(&slot);
    int w, h;
    qgui_IconDimensionsGet(icon, &w, &h, nullptr);
    EXPECT_EQ(QSize(w, h), QSize(16, 16));
    QColour green{0, 0, 1, 0, 1};
    qgui_CanvasDrawIcon(s.context, icon, 2, 2, &green, nullptr);
    // The icon is placed at (2, 2), so this is its top-left bit, and (3, 3) is the one diagonally
    // next to it.
    EXPECT_EQ(qgut_CanvasPixel(s.canvas, 2, 2), 0xff00ff00u); /* set bit in the colour given */
    EXPECT_EQ(qgut_CanvasPixel(s.canvas, 3, 3), kWhite);      /* clear bit leaves the canvas */
    qgui_IconFree(icon);
    EXPECT_EQ(qgui_IconLoad("no-such.icon", &slot), nullptr);
    // A search from position 0 that must return 0 tests the start of the message; the path after
    // the bracket differs between machines and is not compared.
    EXPECT_EQ(TakeError(&slot).rfind("cannot find icon 'no-such.icon' on the data path (", 0), 0u);
}

TEST(Draw, ContextOfADeletedCanvasReportsAndDrawsNothing) {
    StartToolkit();
    QguiCanvas *canvas = qgui_CanvasCreateOffScreen(qgui_GetTheRoot(), 4, 4, 0, nullptr);
    QguiContext *ctx = qgui_CanvasContextCreate(canvas, nullptr);
    // Deletes in the opposite order to Surface: the context outlives its canvas. It must notice
    // that and report it when used, and it still has to be deleted on its own.
    qgui_CanvasDelete(canvas, nullptr);
    QErrReport *slot = nullptr;
    qgui_CanvasFillRectangle(ctx, 0, 0, 0, 0, 2, 2, &slot);
    EXPECT_EQ(TakeError(&slot), "the context's canvas was deleted");
    qgui_CanvasContextDelete(ctx, nullptr);
}

/* The header and page set-up written around the drawing operators that the
 * tree export uses; Ghostscript renders a black line and the text. */
TEST(PostScript, GhostscriptRendersHeaderPageAndOperators) {
    if (!HaveProgram("gs")) GTEST_SKIP() << "Ghostscript (gs) is not installed";
    QTemporaryDir dir;
    std::string ps = dir.path().toStdString() + "/page.ps", png = dir.path().toStdString() + "/page.png";
    QErrReport *slot = nullptr;
    QFile *f = qfio_Open(ps.c_str(), "w+", &slot);
    ASSERT_NE(f, nullptr) << TakeError(&slot);
    // The order is fixed: the header opens the file, the page set-up follows, and the drawing
    // operators come after both. epsFont is not a PostScript operator, so it has to be defined by
    // what these calls write.
    qgui_PSWritePostScriptHeader(f);
    // In a printf format %% stands for one percent sign, so this writes the two that begin a
    // structure comment.
    qfio_Fprintf(f, "%%%%Package: test. \n");
    qgui_PSPrepareAPage(f);
    // Moves the origin, so everything below is shifted by (188, 346): the line from (10, 10) to
    // (190, 10) ends up at x 198 to 378, y 356.
    qfio_Fprintf(f, "%d %d translate \n", 188, 346);
    qfio_Fprintf(f, "newpath \n0.0 0.0 0.0 setrgbcolor \n3 setlinewidth \n[3 3] 0 setdash \n10 10 moveto \n190 10 lineto \nstroke \n[] 0 setdash \n");
    // Half of the string's width is taken off the starting x, which centres the text on 188 + 100
    // = 288. The double backslashes leave a single one in the file, which makes the inner brackets
    // part of the string.
    qfio_Fprintf(f, "newpath \n100 50 moveto \n0.0 0.0 0.0 setrgbcolor \n/Helvetica 10 epsFont \n(Centred \\(x\\)) dup stringwidth pop 2 div neg 0 rmoveto show\n");
    // The second rotate undoes the first, so that later operators see the page upright again.
    qfio_Fprintf(f, "newpath \n20 70 moveto \n/Times-Roman 9 epsFont\n90 rotate \n(up) show\n-90 rotate \n");
    qfio_Fprintf(f, "/#copies 1 def \nshowpage \n%%%%Trailer\n");
    // The file must be closed before it is read back and handed to Ghostscript, so that all
    // buffered text is in it.
    ASSERT_EQ(qfio_Close(f, &slot), 0);
    std::string text;
    {
        QFile in(QString::fromStdString(ps));
        in.open(QIODevice::ReadOnly);
        text = in.readAll().toStdString();
    }
    EXPECT_EQ(text.rfind("%!PS-Adobe-3.0\n", 0), 0u);
    EXPECT_NE(text.find("%%Page: 1 1\n"), std::string::npos);
    QProcess gs;
    // At 72 dots per inch one PostScript unit is one pixel, which lets the checks below use page
    // coordinates directly; 612 x 792 is the Letter size. -dBATCH makes the program exit after the
    // page and -dNOPAUSE keeps it from waiting for a key.
    gs.start("gs", {"-dSAFER", "-dBATCH", "-dNOPAUSE", "-q", "-sDEVICE=pnggray", "-r72", "-sOutputFile=" + QString::fromStdString(png),
                    QString::fromStdString(ps)});
    ASSERT_TRUE(gs.waitForFinished(60000));
    EXPECT_EQ(gs.exitCode(), 0) << gs.readAllStandardError().toStdString();
    QImage page(QString::fromStdString(png));
    ASSERT_FALSE(page.isNull());
    EXPECT_EQ(page.size(), QSize(612, 792));
    /* The line runs at PostScript y = 356, image row 792 - 356 = 436, from x 198 to 378. */
    EXPECT_LT(qGray(page.pixel(200, 436)), 64);
    EXPECT_GT(qGray(page.pixel(201, 436)) + qGray(page.pixel(203, 436)), 128); /* dashed: a gap within 3 pixels */
    int dark = 0; /* the centred text around x 288, baseline 396 */
    for (int y = 385; y < 398; y++)
        for (int x = 250; x < 326; x++) dark += qGray(page.pixel(x, y)) < 128;
    // Only asks that some text is there, more than 40 dark pixels out of 13 * 76 = 988, since the
    // exact shapes depend on the fonts Ghostscript finds.
    EXPECT_GT(dark, 40);
}

}  // namespace
