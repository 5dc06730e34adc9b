// Annotation layer files: the SVG document orvix writes for an annotation,
// read back by xmllint and rsvg-convert, and every way creating or writing
// the file can fail.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/full_disk.h"
#include "export_support.h"
#include "orvix.h"
#include "orvix_ant_detail.h"

namespace {

// Builds small annotations by hand, writes them as SVG layer files and checks the text, the
// rendered pixels or the error reports. The style helpers put entries into the info's library and
// return ids, which the element helpers refer to, so a colour must exist before its fill and a
// fill before its text style. Elements go onto the chain in info, which WriteLayer hands over to a
// layer. The tests share one error report, and TearDown fails a test that leaves a report untaken
// or a heap block alive.
class LayerFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = MakeScratchFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Counted before the info and the conversion are made, so both must be gone again when
        // TearDown compares.
        blocksBefore = qmsc_HeapLiveBlocks();
        info = qant_AnnotationInfoCreate(qint_GetInit(), &err);
        conversion = qant_CoordSysConversionSetValues(nullptr, 1, 1, 1, 1, 0, 0, "points", "other", &err);
    }
    void TearDown() override
    {
        qant_AnnotationInfoDelete(info);  // null once a layer took it
        qant_CoordSysConversionFree(&conversion);
        // A test that expects an error has to take the report itself; what is left here counts as
        // a failure. It is also taken before the heap count, so that the report is not mistaken
        // for a leak.
        EXPECT_EQ(TakeReport(&err), "");
        EXPECT_EQ(qmsc_HeapLiveBlocks(), blocksBefore) << "heap blocks leaked";
        RemoveScratchFolder(folder);
    }

    int Colour(int r, int g, int b)
    {
        // The numbers are a list of tags, each followed by its values, and the closing 0 ends the
        // list. A missing 0 would let the call read on past its arguments.
        QAntStyle *s = qant_ColorSetValues(qint_GetInit(), info->library, nullptr, &err, 25, r, g, b, 0);
        return qant_ColorAddToLibrary(s, info->library, 1, &err);
    }
    int Fill(int colourId)
    {
        QAntStyle *s = qant_FillStyleSetValues(qint_GetInit(), info->library, nullptr, &err, 12, 1, colourId, 0);
        return qant_FillStyleAddToLibrary(s, info->library, 1, &err);
    }
    void Append(QAntElement *element)
    {
        // This returns from Append only, not from the test that called it; the null element is
        // just never linked.
        ASSERT_NE(element, nullptr);
        if (!info->elements) {
            // An empty chain has no element to append behind, so the first one becomes the head
            // directly.
            info->elements = element;
            return;
        }
        qllm_Add(info->elements, QLLM_AT_END, element);
    }
    void AddText(const char *text, double x, double y, const char *font, double angle, int justification)
    {
        // Each text gets a colour, a fill and a text style of its own. The inner call runs first,
        // so the colour id is known when the fill is made.
        int fill = Fill(Colour(0, 0, 0));
        QAntStyle *s = qant_TextStyleSetValues(qint_GetInit(), info->library, nullptr, &err, 14, 4, "points", 15,
                                               font, 16, 0.0, 20, fill, 21, 0, 2.2, 0);
        int style = qant_TextStyleAddToLibrary(s, info->library, 1, &err);
        Append(qant_TextElementSetValues(info, nullptr, conversion, &err, 6, 3, "other", 5, 3, "other", 9, style,
                                         26, x, y, 28, 10.0, 27, angle, 29, justification, 2, 30, 0, text, 0));
    }
    void AddLine(double x1, double y1, double x2, double y2, double on, double off)
    {
        int colour = Colour(0, 0, 255);
        QAntStyle *s = qant_LineStyleSetValues(qint_GetInit(), info->library, nullptr, &err, 4, 3, "other", 5, 0,
                                               2.0, colour, 6, 0, on, off, 0);
        int style = qant_LineStyleAddToLibrary(s, info->library, 1, &err);
        QCoordBlock *block = qfga_BaseCoordBlockCreate(2, 2, 1, 10, &err);
        // Two points as x, y pairs in one flat run of four doubles, the layout the 2 by 2 block is
        // filled with.
        double points[] = {x1, y1, x2, y2};
        std::copy(points, points + 4, block->data);
        Append(qant_PolylineElementSetValues(info, nullptr, conversion, &err, 5, 3, "other", 6, 3, "other", 7,
                                             style, 20, 0, block, 0));
        // The block goes away before the layer is written, so the element must not depend on it
        // for its points.
        qfga_CoordBlockDelete(block, &err);
    }
    void Group()
    {
        // The result needs no owner here: a group made from info's own chain belongs to info. It
        // wraps what the chain holds at this moment, so the tests call it after adding their last
        // element.
        qant_GroupElementSetValues(info, nullptr, conversion, &err, 1, "Graph", 2, "GraphGroup", 39,
                                   info->elements, 0);
    }
    void SetPage(double w, double h)
    {
        // The origin is fixed at 0, 0, so width and height are also the far corner. The height is
        // what the SVG output flips y against.
        QBbox box{0, 0, w, h};
        qant_SetAntBoundingBox(info, &box, &err);
    }
    // Creates, writes and closes the layer; returns the reports of the three calls.
    std::string WriteLayer(const std::string &file)
    {
        QVgrColor white{255, 255, 255};
        // The suffix names the layer and is no part of the path: the file on disk and the path in
        // error reports go without it.
        std::string name = file + "(:Annotation)";
        QAntLayer *layer = qant_LayerNew(qint_GetInit(), qvgr_Init(&err), name.c_str(), info, &white, &err);
        // No layer was made, so info still belongs to the fixture and is deleted later by the test
        // or by TearDown.
        if (!layer) return TakeReport(&err);
        info = nullptr;  // the layer deletes it
        qant_AnnotationWrite(layer, &err);
        // Runs even if the write failed, since the layer and the info it took must be freed either
        // way. Both calls add to the same report, which is taken once at the end.
        qant_LayerClose(layer, &err);
        return TakeReport(&err);
    }

    std::string folder;
    long blocksBefore = 0;
    QErrReport *err = nullptr;
    QAnnotationInfo *info = nullptr;
    QAntCoordConv *conversion = nullptr;
};

TEST_F(LayerFile, DocumentIsWellFormedWithHostileTitles)
{
    const char *titles[] = {"a < b & c > \"d\" 'e'", "bad \xff\xfe utf-8 \xc3", "ctrl \x01\x08 chars",
                            "]]> <!-- --> &amp; <![CDATA[", "tab\tnew\nline", "ümlaut ✓ 𝄞"};
    double y = 10;
    // The texts are added in the order of the titles, which is how the check below pairs them with
    // expected. y runs from 25 to 100 and stays on the page of height 120.
    for (const char *title : titles) AddText(title, 20, y += 15, "sans.otl", 0.0, 0);
    Group();
    SetPage(200, 120);
    std::string file = folder + "/hostile.svg";
    ASSERT_EQ(WriteLayer(file), "");
    // The skip comes after the write, so a failing write is still noticed on a machine without
    // xmllint.
    if (!HaveProgram("xmllint")) GTEST_SKIP() << "xmllint is not installed";
    CommandRun lint = RunAndCapture("xmllint --noout " + ShellQuote(file) + " 2>&1");
    EXPECT_EQ(lint.status, 0) << lint.out;
    // Every text reads back as its title, with U+FFFD where the input was no valid text.
    const std::string fffd = "\xef\xbf\xbd";
    // Each bad byte and each forbidden control character is replaced on its own: three marks for
    // the second title, two for the third. Tab and line break are legal in XML and must survive
    // unchanged.
    const std::string expected[] = {titles[0], "bad " + fffd + fffd + " utf-8 " + fffd,
                                    "ctrl " + fffd + fffd + " chars", titles[3], titles[4], titles[5]};
    for (size_t i = 0; i < std::size(expected); ++i) {
        // SVG elements live in a namespace, so a plain 'text' would match nothing in XPath;
        // local-name() gets around that. XPath counts from 1, hence i + 1.
        CommandRun text = RunAndCapture("xmllint --xpath \"string((//*[local-name()='text'])[" +
                                        std::to_string(i + 1) + "])\" " + ShellQuote(file) + " 2>&1");
        EXPECT_EQ(text.out, expected[i] + "\n");  // xmllint ends its answer with a line break
    }
}

TEST_F(LayerFile, LayerGroupStylesAndFlippedCoordinates)
{
    AddLine(10, 20, 110, 20, 1.0, 0.0);
    AddLine(10, 40, 110, 40, 3.0, 3.0);
    int fill = Fill(Colour(127, 63, 255));
    Append(qant_RectangleElementSetValues(info, nullptr, conversion, &err, 6, 3, "other", 5, 3, "other", 8, fill,
                                          13, 25.0, 60.0, 14, 30.0, 40.0, 15, 0.0, 0));
    AddText("Mono", 50, 90, "school.otl", 3 * M_PI / 2, 1);
    Group();
    SetPage(150, 100);
    // All the elements lie inside the page, so the box must stay at 150 by 100.
    qant_ComputeAntBoundingBox(info, conversion, &err);
    std::string file = folder + "/layer.svg";
    ASSERT_EQ(WriteLayer(file), "");
    std::string svg = ReadWholeFile(file);
    EXPECT_NE(svg.find("width=\"150pt\" height=\"100pt\" viewBox=\"0 0 150 100\""), std::string::npos) << svg;
    EXPECT_NE(svg.find("inkscape:groupmode=\"layer\" inkscape:label=\"Annotation\""), std::string::npos);
    EXPECT_NE(svg.find("<g id=\"Graph\" inkscape:label=\"Graph\">"), std::string::npos);
    EXPECT_NE(svg.find("<desc>GraphGroup</desc>"), std::string::npos);
    // y up becomes y down: annotation y 20 is SVG y 80 on a page 100 high.
    EXPECT_NE(svg.find("points=\"10,80 110,80\" fill=\"none\" stroke=\"rgb(0,0,255)\" stroke-width=\"2\"/>"),
              std::string::npos);
    EXPECT_NE(svg.find("stroke-dasharray=\"3 3\""), std::string::npos);
    // Centre (25, 60) with size 30 by 40 reaches from y 40 to 80, so the left edge is 25 - 15 = 10
    // and the top edge is 100 - 80 = 20.
    EXPECT_NE(svg.find("<rect x=\"10\" y=\"20\" width=\"30\" height=\"40\" fill=\"rgb(127,63,255)\"/>"),
              std::string::npos);
    EXPECT_NE(svg.find("font-family=\"Courier"), std::string::npos);
    // 3π/2 turns into -270 degrees, as SVG rotates the other way, about the flipped anchor (50,
    // 100 - 90). Justification 1 is the middle anchor.
    EXPECT_NE(svg.find("text-anchor=\"middle\" transform=\"rotate(-270 50 10)\">Mono</text>"), std::string::npos);
    if (!HaveProgram("rsvg-convert")) GTEST_SKIP() << "rsvg-convert is not installed";
    std::string png = folder + "/layer.png";
    CommandRun render = RenderSvg(file, png);
    ASSERT_EQ(render.status, 0) << render.out;
    QImage image(QString::fromStdString(png));
    ASSERT_EQ(image.size(), QSize(150, 100));
    // The line is 2 wide around y 80, so pixel row 80 is fully covered and free of antialiasing.
    // The mask drops the alpha byte.
    EXPECT_EQ(image.pixel(60, 80) & 0xffffff, 0x0000ffu);  // the solid line
    EXPECT_EQ(image.pixel(25, 40) & 0xffffff, 0x7f3fffu);  // inside the rectangle
}

TEST_F(LayerFile, BoundingBoxGrowsToHoldElementsButKeepsThePage)
{
    SetPage(100, 50);
    // Crosses the page on two sides only: x1 goes from 0 to -10 and y2 from 50 to 70, while y1 and
    // x2 keep the page's values. The line width of 2 is not added to the box.
    AddLine(-10, 5, 20, 70, 1, 0);
    qant_ComputeAntBoundingBox(info, conversion, &err);
    EXPECT_EQ(info->boundingBox.x1, -10);
    EXPECT_EQ(info->boundingBox.y1, 0);
    EXPECT_EQ(info->boundingBox.x2, 100);
    EXPECT_EQ(info->boundingBox.y2, 70);
}

TEST_F(LayerFile, FailuresSayWhyAndLeaveNothingBehind)
{
    ReadOnlyFolder readOnly = MakeReadOnlyFolder(folder);
    if (readOnly.path.empty()) GTEST_SKIP() << "no folder here refuses new files";
    struct Case {
        std::string file;
        std::string reason;
    } cases[] = {
        {folder + "/missing/layer.svg", "No such file or directory"},
        {readOnly.path + "/layer.svg", readOnly.reason},
        {folder, "it is a folder, not a regular file"},
        {"/dev/full", "it is a device, not a regular file"},
        {folder + "/big.svg", "File too large"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        // After a failed creation info is still set, after a failed write it is null; both states
        // are fine to delete. Each case then starts with a fresh info.
        qant_AnnotationInfoDelete(info);
        info = qant_AnnotationInfoCreate(qint_GetInit(), &err);
        AddText("t", 1, 1, "sans.otl", 0, 0);
        std::string report;
        {
            // In force for every case, but only big.svg gets far enough to meet it. It ends with
            // this block, before the checks run.
            FileSizeLimit limit(100);  // a disk that fills up while the layer is written
            report = WriteLayer(c.file);
        }
        EXPECT_NE(report.find(c.reason), std::string::npos) << report;
        // The path has to appear in quotes and without the layer suffix, so the user can see which
        // file failed.
        EXPECT_NE(report.find("'" + c.file + "'"), std::string::npos) << report;
    }
    // Only the folder made for the second case is left, so the half-written big.svg has been
    // removed.
    EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"readonly"});
    EXPECT_FALSE(std::filesystem::exists("/sys/layer.svg"));
}

TEST_F(LayerFile, ReplacesAnExistingFileWhole)
{
    std::string file = folder + "/old.svg";
    std::ofstream(file) << "old content that is much longer than nothing at all";
    // Unlike the usual mode of a new file, so the check below shows that the old file's
    // permissions were carried over.
    chmod(file.c_str(), 0640);
    AddText("new", 1, 1, "sans.otl", 0, 0);
    SetPage(10, 10);
    ASSERT_EQ(WriteLayer(file), "");
    EXPECT_EQ(ReadWholeFile(file).find("old content"), std::string::npos);
    EXPECT_NE(ReadWholeFile(file).find(">new</text>"), std::string::npos);
    struct stat st {};
    stat(file.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // A second name here would be a temporary file left behind by the replacement.
    EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"old.svg"});
}

TEST_F(LayerFile, SymbolicLinkStaysALink)
{
    std::string target = folder + "/target.svg", link = folder + "/link.svg";
    std::ofstream(target) << "old";
    // The link is relative and resolves against its own folder. Renaming a new file onto the
    // link's path would replace the link itself and leave the target with its old content.
    std::filesystem::create_symlink("target.svg", link);
    AddText("through the link", 1, 1, "sans.otl", 0, 0);
    ASSERT_EQ(WriteLayer(link), "");
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_NE(ReadWholeFile(target).find(">through the link</text>"), std::string::npos);
    EXPECT_EQ(FilesIn(folder), (std::vector<std::string>{"link.svg", "target.svg"}));
}

TEST_F(LayerFile, UnknownTagIsReportedAndNothingIsMade)
{
    // Tag 9 with its value 1 is accepted before 77 is met, so an element already partly filled
    // must be freed again; the heap count in TearDown checks that.
    QAntElement *element = qant_TextElementSetValues(info, nullptr, conversion, &err, 9, 1, 77, 1.0, 0);
    EXPECT_EQ(element, nullptr);
    // Taking the report here keeps the first error out of the second check and leaves TearDown an
    // empty one.
    std::string report = TakeReport(&err);
    EXPECT_NE(report.find("qant_TextElementSetValues"), std::string::npos);
    EXPECT_NE(report.find("Unknown tag 77"), std::string::npos);
    QAntStyle *style = qant_ColorSetValues(qint_GetInit(), info->library, nullptr, &err, 24, 0);
    EXPECT_EQ(style, nullptr);
    EXPECT_NE(TakeReport(&err).find("Unknown tag 24"), std::string::npos);
}

TEST_F(LayerFile, LayerNameWithoutSuffixAndGroupOfForeignChain)
{
    // A group of elements that are not info's chain stays the caller's.
    AddText("kept", 1, 1, "sans.otl", 0, 0);
    // Made but never appended, so it is no part of info's chain, which holds only the "kept" text.
    QAntElement *loose = qant_TextElementSetValues(info, nullptr, conversion, &err, 30, 0, "loose", 0);
    QAntElement *group = qant_GroupElementSetValues(info, nullptr, conversion, &err, 1, "G", 39, loose, 0);
    ASSERT_NE(group, nullptr);
    EXPECT_NE(info->elements, group);
    // Deleting the group is the caller's job here, and it must free the loose element inside as
    // well, or the heap count would not come out even.
    qant_ElementDelete(group);
    std::string file = folder + "/plain.svg";
    // With no suffix the whole name is the path and the label falls back to "Annotation". A null
    // background colour is accepted too.
    QAntLayer *layer = qant_LayerNew(qint_GetInit(), qvgr_Init(&err), file.c_str(), info, nullptr, &err);
    ASSERT_NE(layer, nullptr);
    info = nullptr;
    qant_LayerClose(layer, &err);  // never written: the layer still gets its file
    EXPECT_NE(ReadWholeFile(file).find("inkscape:label=\"Annotation\""), std::string::npos);
}

}  // namespace
