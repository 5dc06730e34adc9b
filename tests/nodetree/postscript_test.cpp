// PostScript text of each drawing primitive, byte for byte, and Ghostscript
// reading the text operators back.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "nodetree/draw.h"
#include "nodetree/draw_postscript.h"
#include "tests/support/commands.h"

namespace {

// Checks the PostScript that the drawing primitives write when a view is switched from the screen
// to a stream. Each test draws into a temporary file through a zeroed view, then calls Written,
// which closes the stream and returns the text for comparison. The canvas argument is null
// throughout, since nothing is drawn on a widget. Written ends the output, so drawing must come
// before it. The last test hands the finished file to Ghostscript instead of comparing it.
class PostScript : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test's name keep tests that run at the same time from writing to
        // one file.
        path = (std::filesystem::temp_directory_path() /
                ("nodetree_ps_" + std::to_string(getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".ps"))
                   .string();
        QErrReport *error = nullptr;
        view.psStream = qfio_Open(path.c_str(), "w+", &error);
        ASSERT_EQ(error, nullptr);
        view.toPostScript = 1;
        // PostScript's y axis points up, so y is written as this height minus y: 50 becomes 250.
        view.viewHeight = 300;
        view.scaleX = view.scaleY = 1.0;
        view.originX = 55;  // origin and scale play no part in PostScript
        view.originY = 66;
    }
    void TearDown() override { std::filesystem::remove(path); }

    // Closes the stream and returns what was written.
    std::string Written()
    {
        // Closing comes first because buffered text may not have reached the file yet. The pointer
        // is then cleared, so a test can call this only once.
        QErrReport *error = nullptr;
        qfio_Close(view.psStream, &error);
        view.psStream = nullptr;
        EXPECT_EQ(error, nullptr);
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    NodeTreeView view = {};
    std::string path;
    // Only the three middle values appear in the output, as the operands of setrgbcolor. The first
    // and last are given odd values so that they would be noticed there.
    QColour colour = {7, 0.5, 0.25, 1.0, 0.3};
};

TEST_F(PostScript, OnePointPolyline)
{
    // The flip comes before the fraction is cut off: 300 - 10.2 = 289.8 gives 289, whereas cutting
    // first would give 290. A single point yields a moveto and no lineto.
    double xs[] = {10.7}, ys[] = {10.2};
    NodeTreeDrawPolyline(&view, nullptr, xs, ys, 1, 2, &colour, nullptr, 0, 0, 0);
    EXPECT_EQ(Written(), "newpath \n"
                         "0.500000 0.250000 1.000000 setrgbcolor \n"
                         "2 setlinewidth \n"
                         "10 289 moveto \n"
                         "stroke \n"
                         "[] 0 setdash \n");
}

TEST_F(PostScript, DashedPolylineGetsTheDefaultPatternAndAGivenOneIsSigned)
{
    // The last point checks rounding toward zero: x is -0.5 and y is 300 - 300.5 = -0.5, and both
    // are written as 0, not -1.
    double xs[] = {0.0, 100.0, -0.5}, ys[] = {0.0, 50.0, 300.5};
    NodeTreeDrawPolyline(&view, nullptr, xs, ys, 3, 1, &colour, nullptr, 0, 0, 2);
    // The entries are signed chars and are printed as such, so -2 must not turn into 254. The dash
    // setting persists in the PostScript graphics state, hence the reset that ends each polyline.
    const signed char pattern[2] = {6, -2};
    NodeTreeDrawPolyline(&view, nullptr, xs, ys, 2, 1, &colour, pattern, 2, 0, 0);
    EXPECT_EQ(Written(), "newpath \n"
                         "0.500000 0.250000 1.000000 setrgbcolor \n"
                         "1 setlinewidth \n"
                         "[3 3] 0 setdash \n"
                         "0 300 moveto \n"
                         "100 250 lineto \n"
                         "0 0 lineto \n"
                         "stroke \n"
                         "[] 0 setdash \n"
                         "newpath \n"
                         "0.500000 0.250000 1.000000 setrgbcolor \n"
                         "1 setlinewidth \n"
                         "[6 -2] 0 setdash \n"
                         "0 300 moveto \n"
                         "100 250 lineto \n"
                         "stroke \n"
                         "[] 0 setdash \n");
}

// Faces are filled as on the screen; two points enclose nothing and the
// screen's translucent pattern is not written.
TEST_F(PostScript, RectanglesAndPolygonsAreFilledButNotOpacityPatterns)
{
    // The third point becomes 3 and 300 - 30.9 = 269.1, cut to 269. No closepath is expected,
    // because fill closes an open path by itself.
    double xs[] = {1, 20.5, 3}, ys[] = {1, 2, 30.9};
    NodeTreeFillPolygon(&view, nullptr, xs, ys, 3, &colour);
    NodeTreeFillPolygon(&view, nullptr, xs, ys, 2, &colour);
    QguiOpacityFill fill = {0, nullptr, 50, nullptr};
    NodeTreeFillPolygonOpacity(&view, nullptr, xs, ys, 3, &colour, &fill);
    // The arguments are left, top, width and height. The right edge is 10.5 + 30 = 40.5, written
    // as 40, and the bottom is 300 - (20.25 + 40.5) = 239.25, written as 239.
    NodeTreeFillRectangle(&view, nullptr, 10.5, 20.25, 30.0, 40.5, &colour);
    EXPECT_EQ(Written(), "newpath \n"
                         "0.500000 0.250000 1.000000 setrgbcolor \n"
                         "1 299 moveto \n"
                         "20 298 lineto \n"
                         "3 269 lineto \n"
                         "fill \n"
                         "newpath \n"
                         "0.500000 0.250000 1.000000 setrgbcolor \n"
                         "10 279 moveto \n"
                         "40 279 lineto \n"
                         "40 239 lineto \n"
                         "10 239 lineto \n"
                         "fill \n");
}

TEST_F(PostScript, TextInScalableAndFixedFonts)
{
    NodeTreeDrawText(&view, nullptr, "Title", 100.9, 50.0, "helvetica", 10, &colour, 1, 0.0);
    // A fixed font name and a null one both fall back to Times-Roman at 9, whatever size is
    // passed. For centred or right-aligned text the string is duplicated: stringwidth consumes one
    // copy to get the shift to the left, and show draws the other.
    NodeTreeDrawText(&view, nullptr, "left", 5.0, 6.0, "6x12", 10, &colour, 0, 0.0);
    NodeTreeDrawText(&view, nullptr, "right", 5.0, 6.0, nullptr, 10, &colour, 2, 0.0);
    EXPECT_EQ(Written(), "newpath \n"
                         "100 250 moveto \n"
                         "0.500000 0.250000 1.000000 setrgbcolor \n"
                         "/Helvetica 10 epsFont \n"
                         "(Title) dup stringwidth pop 2 div neg 0 rmoveto show\n"
                         "newpath \n"
                         "5 294 moveto \n"
                         "0.500000 0.250000 1.000000 setrgbcolor \n"
                         "/Times-Roman 9 epsFont\n"
                         "(left) show\n"
                         "newpath \n"
                         "5 294 moveto \n"
                         "0.500000 0.250000 1.000000 setrgbcolor \n"
                         "/Times-Roman 9 epsFont\n"
                         "(right) dup stringwidth pop neg 0 rmoveto show\n");
}

TEST_F(PostScript, RotatedTextMovesTheAnchorAndTurnsBack)
{
    struct Case {
        double angle;
        const char *turn;
        const char *back;
    } cases[] = {{90, "270 rotate \n", "-270 rotate \n"},
                 {270, "90 rotate \n", "-90 rotate \n"},
                 {180, "180 rotate \n", "-180 rotate \n"},
                 {45, "45 rotate \n", "-45 rotate \n"},
                 {-30, "-30 rotate \n", "30 rotate \n"}};  // a negative angle still parses when undone
    std::string expected;
    for (const Case &c : cases) {
        // The moveto is written before the rotate, so the anchor is already fixed on the page and
        // the rotation affects only the direction of the text. The turn is undone after each text,
        // since rotations accumulate and would otherwise tilt the next one.
        NodeTreeDrawText(&view, nullptr, "abcd", 10.0, 100.0, "helvetica", 10, &colour, 0, c.angle);
        // y moves down by the length (4) and 20 before the flip: 300 - 124.
        expected += "newpath \n10 176 moveto \n0.500000 0.250000 1.000000 setrgbcolor \n/Helvetica 10 epsFont \n";
        // Angles of 90 and 270 are swapped on output, while the others are written unchanged. The
        // way back is the negation of what was written, not of the angle asked for.
        expected += c.turn;
        expected += "(abcd) show\n";
        expected += c.back;
    }
    EXPECT_EQ(Written(), expected);
}

// A % or a line break inside a string must not start a DSC comment line.
TEST_F(PostScript, StringsEscapeDelimitersControlBytesAndPercent)
{
    NodeTreePsShowText(&view, "a(b\\c)", 0);
    NodeTreePsShowText(&view, "%d %s", 1);
    // Bytes are escaped as three octal digits, the most PostScript reads after a backslash, so a
    // digit that follows in the text cannot be taken into the escape.
    NodeTreePsShowText(&view, "x\n%%EOF\r\t\x7f\xc3\xa9", 2);
    EXPECT_EQ(Written(), "(a\\(b\\\\c\\)) show\n"
                         "(\\045d \\045s) dup stringwidth pop 2 div neg 0 rmoveto show\n"
                         "(x\\012\\045\\045EOF\\015\\011\\177\\303\\251) dup stringwidth pop neg 0 rmoveto show\n");
}

TEST_F(PostScript, LongStringsContinueOnShortLines)
{
    std::string text(1000, 'a');
    NodeTreePsShowText(&view, text.c_str(), 1);
    std::string written = Written(), unbroken;
    size_t start = 0;
    // Only text ended by a line break is collected, so a missing final break would make the
    // comparison below fail too.
    for (size_t end; (end = written.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = written.substr(start, end - start);
        EXPECT_LT(line.size(), 255u);
        // A backslash at the end of a line inside a PostScript string joins it to the next line,
        // and the interpreter drops both characters. The text is all a's, so a trailing backslash
        // can only be such a join.
        unbroken += line.ends_with('\\') ? line.substr(0, line.size() - 1) : line;
    }
    EXPECT_EQ(unbroken, "(" + text + ") dup stringwidth pop 2 div neg 0 rmoveto show");
}

TEST_F(PostScript, AnnotationWinsWhenBothFlagsAreSet)
{
    QErrReport *error = nullptr;
    qant_Init(qint_GetInit(), &error);
    view.annotationInfo = qant_AnnotationInfoCreate(qint_GetInit(), &error);
    ASSERT_NE(view.annotationInfo, nullptr);
    // SetUp has already set toPostScript, so both outputs are now requested. The line must go to
    // the annotation alone: the file stays empty and the element list does not.
    view.toAnnotation = 1;
    double xs[] = {0, 10}, ys[] = {0, 10};
    NodeTreeDrawPolyline(&view, nullptr, xs, ys, 2, 1, &colour, nullptr, 0, 0, 0);
    EXPECT_EQ(Written(), "");
    EXPECT_NE(view.annotationInfo->elements, nullptr);
    qant_AnnotationInfoDelete(view.annotationInfo);
    qerr_DeleteErrorReportEx(&error);
}

// Ghostscript runs the text operators and reads the titles back as written.
TEST_F(PostScript, GhostscriptReadsEscapedTitles)
{
    if (!HaveProgram("gs")) GTEST_SKIP() << "no Ghostscript";
    // The text operators call epsFont, which is not a PostScript operator, so the file has to
    // define it first, here as another name for selectfont. The doubled percent sign is printf's
    // way of writing one.
    qfio_Fprintf(view.psStream, "%%!PS\n/epsFont /selectfont load def \n");
    NodeTreeDrawText(&view, nullptr, "x(1)\\y", 100.0, 100.0, "helvetica", 10, &colour, 1, 0.0);
    NodeTreeDrawText(&view, nullptr, "turned", 100.0, 200.0, "6x12", 10, &colour, 0, 90.0);
    double xs[] = {0.0, 100.0}, ys[] = {0.0, 50.0};
    NodeTreeDrawPolyline(&view, nullptr, xs, ys, 2, 1, &colour, nullptr, 0, 0, 2);
    qfio_Fprintf(view.psStream, "showpage \n");
    // Called for its closing of the stream, so that Ghostscript finds the complete file. The
    // returned text is not needed.
    Written();
    std::string out = path + ".txt";
    // The txtwrite device extracts the page's text rather than painting it, which gives back the
    // title as the interpreter understood it after undoing the escapes.
    std::string command = "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=txtwrite -sOutputFile=" + out + " " + path +
                          " > " + out + ".log 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    // Only the first title is searched for. The rotated text and the dashed line merely have to
    // run without a PostScript error, which would give a nonzero exit status above.
    EXPECT_NE(text.str().find("x(1)\\y"), std::string::npos) << text.str();
    // TearDown removes only the PostScript file, so the two files made by the command are removed
    // here.
    std::filesystem::remove(out);
    std::filesystem::remove(out + ".log");
}

}  // namespace
