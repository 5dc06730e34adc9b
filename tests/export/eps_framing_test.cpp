// EPS framing of orvix: the DSC structure, Ghostscript rendering it alone,
// and another PostScript document embedding it.
#include <gtest/gtest.h>

#include <QImage>
#include <fstream>
#include <sstream>

#include "export_support.h"
#include "orvix.h"

namespace {

// The kind of picture the tree view writes between setup and trailer.
const char *const Picture =
    "5 5 translate \n"
    "newpath \n0.000000 0.000000 1.000000 setrgbcolor \n4 setlinewidth \n10 10 moveto \n190 10 lineto \nstroke \n"
    "[] 0 setdash \n"
    "newpath \n10 90 moveto \n0.000000 0.000000 0.000000 setrgbcolor \n/Helvetica 10 epsFont \n"
    "(Title \\(x\\)) dup stringwidth pop 2 div neg 0 rmoveto show\n"
    "newpath \n10 60 moveto \n/Times-Roman 9 epsFont\n(fixed) show\n";

class EpsFraming : public ::testing::Test {
protected:
    void SetUp() override { folder = MakeScratchFolder("eps"); }
    void TearDown() override { RemoveScratchFolder(folder); }

    std::string WriteEps(const QBbox &box, const char *creator = "ZEPHARI Chart Tool", int flags = 1)
    {
        std::string file = folder + "/picture.eps";
        QErrReport *err = nullptr;
        QFile *stream = qfio_Open(file.c_str(), "w+", &err);
        EXPECT_NE(stream, nullptr);
        qeps_HeaderNoBind(stream, creator, "ZEPHARI Chart Tool", &box, flags);
        qfio_Fprintf(stream, "/epsFont /selectfont load def \n");
        qeps_Setup(stream);
        qfio_Fprintf(stream, "%s", Picture);
        qeps_Trailer(stream);
        EXPECT_EQ(qfio_Close(stream, &err), 0);
        EXPECT_EQ(TakeReport(&err), "");
        return file;
    }

    std::string folder;
};

std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST_F(EpsFraming, ConformingStructureWithoutDate)
{
    std::string text = ReadWholeFile(WriteEps(QBbox{0, 0, 200, 100.25}, "Creator\nwith a second line"));
    std::vector<std::string> lines = Lines(text);
    ASSERT_GT(lines.size(), 8u);
    EXPECT_EQ(lines[0], "%!PS-Adobe-3.0 EPSF-3.0");
    EXPECT_EQ(lines[1], "%%BoundingBox: 0 0 200 101");
    EXPECT_EQ(lines[2], "%%HiResBoundingBox: 0.000 0.000 200.000 100.250");
    EXPECT_EQ(lines[3], "%%Creator: Creator");  // a comment line cannot hold a line break
    EXPECT_EQ(lines[4], "%%Title: ZEPHARI Chart Tool");
    EXPECT_EQ(lines.back(), "%%EOF");
    EXPECT_EQ(text.find("CreationDate"), std::string::npos);
    for (const std::string &line : Lines(ReadWholeFile(WriteEps(QBbox{0, 0, 1, 1}, std::string(600, 'c').c_str()))))
        EXPECT_LT(line.size(), 255u);  // the DSC line limit holds for a long creator too
    // Comments end before the first line that is no comment; the prolog holds epsFont.
    size_t endComments = text.find("%%EndComments\n"), prolog = text.find("%%BeginProlog\n");
    size_t epsFont = text.find("/epsFont /selectfont load def \n"), endProlog = text.find("%%EndProlog\n");
    size_t picture = text.find("5 5 translate"), trailer = text.find("%%Trailer\n");
    EXPECT_LT(endComments, prolog);
    EXPECT_LT(prolog, epsFont);
    EXPECT_LT(epsFont, endProlog);
    EXPECT_LT(endProlog, picture);
    EXPECT_LT(picture, trailer);
    for (size_t i = 1; lines[i] != "%%EndComments"; ++i) EXPECT_EQ(lines[i].rfind("%%", 0), 0u) << lines[i];
    // Equal pictures give equal files.
    EXPECT_EQ(ReadWholeFile(WriteEps(QBbox{0, 0, 200, 100.25}, "Creator\nwith a second line")), text);
}

TEST_F(EpsFraming, CreationDateOnlyWhenAskedFor)
{
    setenv("SOURCE_DATE_EPOCH", "86400", 1);
    std::string text = ReadWholeFile(WriteEps(QBbox{0, 0, 10, 10}, "c", 1 | QEPS_CREATION_DATE));
    unsetenv("SOURCE_DATE_EPOCH");
    EXPECT_NE(text.find("\n%%CreationDate: 1970-01-02T00:00:00Z\n"), std::string::npos) << text;
    EXPECT_LT(text.find("%%CreationDate"), text.find("%%EndComments"));
}

TEST_F(EpsFraming, GhostscriptRendersItCroppedToTheBox)
{
    if (!HaveProgram("gs")) GTEST_SKIP() << "Ghostscript is not installed";
    std::string png = folder + "/picture.png";
    CommandRun result = RenderPostScript(WriteEps(QBbox{0, 0, 200, 100}), png, true);
    ASSERT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(result.out, "");
    QImage image(QString::fromStdString(png));
    ASSERT_EQ(image.size(), QSize(200, 100));
    // The blue line at PostScript y 15 (10 + 5) lies 85 rows from the top.
    EXPECT_EQ(image.pixel(100, 85) & 0xffffff, 0x0000ffu);
    EXPECT_EQ(image.pixel(100, 50) & 0xffffff, 0xffffffu);
}

// An including document redefines showpage, places the EPS and keeps
// drawing: the EPS must give it back its graphics state and dictionary.
TEST_F(EpsFraming, EmbeddedInAnotherDocument)
{
    if (!HaveProgram("gs")) GTEST_SKIP() << "Ghostscript is not installed";
    std::string eps = ReadWholeFile(WriteEps(QBbox{0, 0, 200, 100}));
    std::string host = folder + "/host.ps";
    std::ofstream(host) << "%!PS-Adobe-3.0\n%%Pages: 1\n%%EndComments\n%%Page: 1 1\n"
                        << "/hostState save def /showpage {} def\n"
                        << "100 300 translate\n%%BeginDocument: picture.eps\n"
                        << eps << "%%EndDocument\nhostState restore\n"
                        << "1 0 0 setrgbcolor newpath 0 0 moveto 50 0 lineto 50 50 lineto 0 50 lineto fill\n"
                        << "showpage\n%%EOF\n";
    std::string png = folder + "/host-%d.png";
    CommandRun result = RunAndCapture("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r72 -g300x500 "
                                      "-sOutputFile=" + ShellQuote(png) + " " + ShellQuote(host) + " 2>&1");
    ASSERT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(FilesIn(folder), (std::vector<std::string>{"host-1.png", "host.ps", "picture.eps"}));
    QImage image(QString::fromStdString(folder + "/host-1.png"));
    ASSERT_EQ(image.size(), QSize(300, 500));
    EXPECT_EQ(image.pixel(200, 500 - 315) & 0xffffff, 0x0000ffu);  // the EPS's line, placed at 100 300
    EXPECT_EQ(image.pixel(25, 500 - 25) & 0xffffff, 0xff0000u);   // the host's red square after it
}

}  // namespace
