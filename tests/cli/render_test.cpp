// `sigarbor render` as a user runs it: every bundled sample to PostScript,
// EPS, SVG and PNG that other programs read; every failure with its
// message, exit status 2 and nothing left behind.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <QImage>

#include <string>
#include <vector>

#include "tests/support/commands.h"
#include "tests/support/paths.h"

namespace {

// Builds shell command lines around the program's render subcommand, runs them through RunCommand,
// and judges the exit status, the captured error text and the files in a temporary folder. Render
// supplies the shared prefix, and FolderEntries lists what a run left, so an intermediate file
// shows up as an extra name. The failure table passes through Substitute, which puts real paths
// into the arguments and the expected message alike. Checks that need Ghostscript, rsvg-convert,
// xmllint or pdftotext depend on HaveProgram, so a machine without them still runs the rest.
std::vector<std::string> FolderEntries(const std::string &folder)
{
    std::vector<std::string> names;
    DIR *dir = opendir(folder.c_str());
    // A folder that cannot be opened gives the same empty list as an empty one.
    if (!dir) return names;
    // The name is copied into a string because a later readdir may overwrite the entry. The order
    // of entries is unspecified, so callers should rely on the count or on emptiness, not on
    // positions.
    while (dirent *entry = readdir(dir))
        if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") names.push_back(entry->d_name);
    closedir(dir);
    return names;
}

// The arguments are pasted in unquoted: the shell splits them, and a redirection such as the one
// in the help test works. A path with spaces would have to be quoted by the caller.
std::string Render(const std::string &arguments)
{
    return SigarborBinary() + " render " + arguments;
}

class RenderSample : public ::testing::TestWithParam<const char *> {};

TEST_P(RenderSample, WritesFilesThatOtherProgramsRead)
{
    std::string out = TempDir();
    std::string input = SamplePath(GetParam());
    std::string error;
    ASSERT_EQ(RunCommand(Render(input + " --ps " + out + "/t.ps --eps " + out + "/t.eps --annotation " + out +
                                "/t.svg --png " + out + "/t.png"),
                         &error),
              0)
        << error;
    // One run was asked for four outputs. The count has to come before the converters below, since
    // they add gs.png and svg.png to the same folder.
    EXPECT_EQ(FolderEntries(out).size(), 4u) << "temporary files left behind";
    if (HaveProgram("gs")) {
        // Both conversions write the same gs.png; the exit status is what counts, not the picture.
        for (const char *file : {"/t.ps", "/t.eps"})
            EXPECT_EQ(RunCommand("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -o " + out + "/gs.png " + out + file,
                                 &error),
                      0)
                << file << ": " << error;
    }
    if (HaveProgram("rsvg-convert")) {  // zoomed: rsvg refuses images above 32767 pixels
        // At this zoom a drawing 65,000 pixels tall comes out at about 16,250, within the limit.
        EXPECT_EQ(RunCommand("rsvg-convert --zoom 0.25 -o " + out + "/svg.png " + out + "/t.svg", &error), 0) << error;
    }
    if (HaveProgram("xmllint")) {
        EXPECT_EQ(RunCommand("xmllint --noout " + out + "/t.svg", &error), 0) << error;
    }
    QImage window(QString::fromStdString(out + "/t.png"));
    ASSERT_FALSE(window.isNull()) << "the PNG does not read back";
    // Without --size the program picks the dimensions, so only lower bounds are tested here.
    EXPECT_GE(window.width(), 400);
    EXPECT_GE(window.height(), 300);
}

// GoogleTest allows only letters, digits and underscores in these names, so the file names, with
// their hyphens and dots, go through SampleTestName.
INSTANTIATE_TEST_SUITE_P(Bundled, RenderSample,
                         ::testing::Values("landcover-6.qsig", "landcover-40.qsig", "singular-8.qsig",
                                           "large-2048.qsig"),
                         [](const auto &info) { return SampleTestName(info.param); });

// Exit status 0 shows that the options are accepted together; the effect measured is the exact
// size of the PNG.
TEST(Render, OptionsReachTheWindowAndTheSizeTheSnapshot)
{
    std::string out = TempDir();
    std::string error;
    ASSERT_EQ(RunCommand(Render(SamplePath("landcover-40.qsig") +
                                " --distance divergence --linkage agglomwards --origin originminimum"
                                " --width 12.5 --select 0,3,5 --select-names forest_conifer --size 900x700"
                                " --png " + out + "/w.png --eps " + out + "/w.eps"),
                         &error),
              0)
        << error;
    QImage window(QString::fromStdString(out + "/w.png"));
    EXPECT_EQ(window.size(), QSize(900, 700));
}

TEST(Render, PdfIsAVectorDocumentWithTheTitlesAsText)
{
    if (!HaveProgram("pdftotext")) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    std::string out = TempDir();
    std::string error;
    ASSERT_EQ(RunCommand(Render(SamplePath("landcover-6.qsig") + " --pdf " + out + "/t.pdf"), &error), 0) << error;
    EXPECT_EQ(FolderEntries(out).size(), 1u) << "the intermediate SVG was left behind";
    // The shell reports the status of the last command in a pipe, so 0 means that grep found the
    // title.
    EXPECT_EQ(RunCommand("pdftotext " + out + "/t.pdf - | grep -q cropland"), 0);
}

TEST(Render, HelpListsEveryOptionWithItsDefault)
{
    std::string help = TempDir() + "/help.txt";
    ASSERT_EQ(RunCommand(Render("--help >" + help)), 0);
    FILE *file = std::fopen(help.c_str(), "r");
    ASSERT_NE(file, nullptr);
    std::string text;
    char buffer[4096];
    // The buffer is not null-terminated, so the length goes with each append; help longer than
    // 4096 bytes is joined from several reads.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
    std::fclose(file);
    for (const char *option : {"--distance", "--linkage", "--origin", "--width", "--select", "--select-names",
                               "--size", "--ps", "--eps", "--annotation", "--png", "--pdf", "--help"})
        EXPECT_NE(text.find(option), std::string::npos) << option;
    EXPECT_NE(text.find("disteuclidean, euclidean (default)"), std::string::npos);
    EXPECT_EQ(RunCommand(SigarborBinary() + " --version | grep -q '^sigarbor [0-9]'"), 0);
}

struct FailureCase {
    const char *arguments;  // after "render"; OUT is replaced by the output folder, SAMPLES by samples/
    const char *message;    // part of the message on standard error
};

// Some rows sit just past a limit: index 6 with six signatures, whose last index is 5, or a budget
// of 100 bytes where 120 are needed. Rows that ask for a PostScript file as well as a PNG check
// that a failure leaves neither output behind.
const FailureCase failures[] = {
    {"SAMPLES/landcover-6.qsig --distance bogus --png OUT/a.png", "--distance: expected a distance measure (disteuclidean, "},
    {"SAMPLES/landcover-6.qsig --linkage fastest --png OUT/a.png", "--linkage: expected a linkage (agglomsimple, "},
    {"SAMPLES/landcover-6.qsig --origin nowhere --png OUT/a.png", "--origin: expected an origin (originzero, originminimum, or a short name), not 'nowhere'"},
    {"SAMPLES/landcover-6.qsig --width wide --png OUT/a.png", "--width: expected a number from 2 to 1000, not 'wide'"},
    {"SAMPLES/landcover-6.qsig --width 0 --png OUT/a.png", "--width: expected a number from 2 to 1000, not '0'"},
    {"SAMPLES/landcover-6.qsig --size 10x10 --png OUT/a.png", "--size: expected WxH, each from 100 to 10000 pixels, e.g. 800x600, not '10x10'"},
    {"SAMPLES/landcover-6.qsig --frobnicate --png OUT/a.png", "unknown option '--frobnicate'"},
    {"SAMPLES/landcover-6.qsig --png", "option '--png' needs a value"},
    {"SAMPLES/landcover-6.qsig", "nothing to write"},
    {"OUT/missing.qsig --png OUT/a.png", "cannot read 'OUT/missing.qsig'"},
    {"SAMPLES/README.md --png OUT/a.png", "cannot read 'SAMPLES/README.md'"},
    {"SAMPLES/landcover-6.qsig --png /nonexistent/a.png", "Cannot open '/nonexistent/a.png' for writing: No such file or directory"},
    {"SAMPLES/landcover-6.qsig --ps OUT/a.ps --png /nonexistent/a.png",
     "Cannot open '/nonexistent/a.png' for writing: No such file or directory"},
    {"SAMPLES/landcover-6.qsig --png OUT", "Cannot open 'OUT' for writing: it is a folder, not a regular file"},
    {"SAMPLES/landcover-6.qsig --select 6 --png OUT/a.png", "--select '6': expected an index from 0 to 5"},
    {"SAMPLES/landcover-6.qsig --select-names water,lava --png OUT/a.png", "no signature is named 'lava'"},
    {"SAMPLES/singular-8.qsig --distance distdivergence --ps OUT/a.ps --png OUT/a.png",
     "Divergence requires all signatures to have inverse covariance"},
    {"SAMPLES/landcover-6.qsig --memory 100 --ps OUT/a.ps --png OUT/a.png",
     "6 signatures need 120 bytes for the distance matrix; the memory budget is 100 bytes"},
    {"SAMPLES/landcover-6.qsig --threads 0 --png OUT/a.png", "--threads: expected a whole number from 1 to 4096, not '0'"},
};

std::string Substitute(std::string text, const std::string &out)
{
    // Each round searches from the start again, so the replacement must not itself contain the
    // placeholder, or the loop would not end. "OUT/missing.qsig --png OUT/a.png" takes two rounds.
    // The second loop also scans the folder name just inserted.
    for (size_t at; (at = text.find("OUT")) != std::string::npos;) text.replace(at, 3, out);
    for (size_t at; (at = text.find("SAMPLES")) != std::string::npos;) text.replace(at, 7, SourceDir() + "/samples");
    return text;
}

TEST(Render, FailuresNameTheProblemExitWith2AndLeaveNothing)
{
    for (const FailureCase &c : failures) {
        std::string out = TempDir();
        std::string error;
        EXPECT_EQ(RunCommand(Render(Substitute(c.arguments, out)), &error), 2) << c.arguments;
        EXPECT_NE(error.find(Substitute(c.message, out)), std::string::npos) << c.arguments << "\n" << error;
        // The message is evaluated only when the check fails, which is when the list has an entry,
        // so front() is not called on an empty list.
        EXPECT_TRUE(FolderEntries(out).empty()) << c.arguments << ": left " << FolderEntries(out).front();
    }
}

// A FIFO stands in for /dev/null and /dev/full, which a failing test run as
// root would otherwise replace with a plain file. The window's own save
// refuses it in the same words.
TEST(Render, SpecialFileIsRefusedAndLeftInPlace)
{
    std::string out = TempDir();
    std::string fifo = out + "/pipe.png";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The same pipe serves all five options, so it must survive each run. A blocking open for
    // writing would wait for a reader, and there is none here, so the refusal has to come before
    // such an open.
    for (const char *option : {"--png", "--ps", "--eps", "--annotation", "--pdf"}) {
        std::string error;
        EXPECT_EQ(RunCommand(Render(std::string(option) + " " + fifo), &error), 2) << option;
        EXPECT_NE(error.find("Cannot open '" + fifo + "' for writing: it is a named pipe, not a regular file"), std::string::npos) << error;
        struct stat info;
        ASSERT_EQ(stat(fifo.c_str(), &info), 0);
        // A plain file put in the pipe's place would pass stat but fail here; the count after it
        // catches temporary files left beside the pipe.
        EXPECT_TRUE(S_ISFIFO(info.st_mode)) << option;
        EXPECT_EQ(FolderEntries(out).size(), 1u) << option;
    }
}

TEST(Render, MissingPluginIsNamedAndNothingIsWritten)
{
    std::string out = TempDir();
    std::string error;
    // The assignment in front of the command sets the variable for this one run and leaves the
    // test's own environment unchanged.
    EXPECT_EQ(RunCommand("SIGARBOR_PLUGIN=/nonexistent/libsigarbor.so " + Render("--png " + out + "/a.png"), &error), 2);
    EXPECT_NE(error.find("/nonexistent/libsigarbor.so"), std::string::npos) << error;
    EXPECT_TRUE(FolderEntries(out).empty());
}

}  // namespace
