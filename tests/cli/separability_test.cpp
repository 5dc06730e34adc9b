// `sigarbor separability` on real files: the CSV against the reference
// table, the marks of the people's table, n/a for a singular class, and the
// usage errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/analysis/separability_reference.h"
#include "tests/support/commands.h"
#include "tests/support/paths.h"

namespace {

namespace fs = std::filesystem;

// One fresh folder per run of this executable, removed at exit.
fs::path ScratchDir()
{
    // The static is initialised on the first call only, so TempDir() runs once and every later
    // call returns a copy of the same path.
    static const fs::path dir = TempDir();
    return dir;
}

// The arguments are joined to the command as they stand, so a caller puts its own single quotes
// around a path.
CommandRun Separability(const std::string &arguments)
{
    return RunAndCapture(SigarborBinary() + " separability " + arguments);
}

// The newline at the end of the text adds no empty last line: "a\nb\n" gives two entries. An empty
// line in the middle is kept as an empty string.
std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A plain split at each comma, with no handling of quotes, which is enough because the class names
// used here hold no commas. An empty field at the end of a line is not returned: "a,b," gives two
// fields.
std::vector<std::string> SplitCsv(const std::string &line)
{
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
    return fields;
}

TEST(SeparabilityCommand, CsvAgreesWithTheReferenceTable)
{
    CommandRun run = Separability("'" + SharedDataDir() + sampleSig + "' --format csv");
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> lines = Lines(run.out);
    // Six classes give 6 * 5 / 2 = 15 pairs, and the header makes 16 lines. The check is fatal
    // because the lines are indexed below.
    ASSERT_EQ(lines.size(), 16u) << run.out;
    EXPECT_EQ(lines[0], "index_a,name_a,index_b,name_b,divergence,transformed_divergence,bhattacharyya,jeffries_matusita");
    std::vector<ReferenceRow> reference = ReadReference(SharedDataDir() + sampleReference);
    for (size_t r = 0; r < reference.size(); ++r) {
        std::vector<std::string> f = SplitCsv(lines[r + 1]);
        // Fatal, because fields up to f[7] are read next.
        ASSERT_EQ(f.size(), 8u) << lines[r + 1];
        EXPECT_EQ(std::stoi(f[0]), reference[r].i - 1);  // the reference counts from 1
        EXPECT_EQ(std::stoi(f[2]), reference[r].j - 1);
        ExpectRelative(std::stod(f[4]), reference[r].d, lines[r + 1]);
        ExpectRelative(std::stod(f[5]), reference[r].td, lines[r + 1]);
        ExpectRelative(std::stod(f[6]), reference[r].b, lines[r + 1]);
        ExpectRelative(std::stod(f[7]), reference[r].jm, lines[r + 1]);
    }
    EXPECT_EQ(lines[13].substr(0, 26), "3,urban,4,bare soil,1.9446");
}

TEST(SeparabilityCommand, TableMarksThePoorlySeparablePairs)
{
    CommandRun run = Separability("'" + SharedDataDir() + sampleSig + "' --measure transformed-divergence");
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> marked;
    // A marked row is a star, a space and then a class number. The legend "* transformed
    // divergence below 1700" also starts with a star and a space, but a letter follows, so it is
    // not counted.
    for (const std::string &line : Lines(run.out))
        if (line.size() > 2 && line[0] == '*' && line[1] == ' ' && std::isdigit(static_cast<unsigned char>(line[2])))
            marked.push_back(line);
    // TD below 1700 in the reference: 1-2, 2-3, 3-6, 4-5, 4-6 (counted from 1).
    ASSERT_EQ(marked.size(), 5u) << run.out;
    // Index 3 is the fourth marked pair, 4-5 in the reference; the command counts classes from 0
    // and so prints it as 3 and 4.
    EXPECT_NE(marked[3].find("3 urban"), std::string::npos);
    EXPECT_NE(marked[3].find("4 bare soil"), std::string::npos);
    EXPECT_NE(marked[3].find("431.6"), std::string::npos);
    EXPECT_NE(run.out.find("* transformed divergence below 1700"), std::string::npos);
    // Asking for one measure must leave the others out of the table.
    EXPECT_EQ(run.out.find("Bhattacharyya"), std::string::npos);
}

// A GRASS-format file whose class "shadow" has identical bands 1 and 2.
const char singularFile[] =
    "1\n#\nb1 b2 b3 \n"
    "#water\n100\n10 20 30 \n4 \n1 3 \n0 0.5 2 \n"
    "#shadow\n100\n5 5 9 \n1 \n1 1 \n0 0 2 \n"
    "#forest\n100\n40 50 20 \n5 \n1 4 \n1 0.5 3 \n";

// The covariance of "shadow" starts with the block 1 1 / 1 1, whose determinant is 1 * 1 - 1 * 1 =
// 0, so it has no inverse. Both pairs with that class must show n/a, while water-forest still gets
// numbers.
TEST(SeparabilityCommand, SingularClassPrintsNotAvailableWithANote)
{
    fs::path file = ScratchDir() / "singular.sig";
    // The temporary stream is closed at the end of this statement, so the whole file is on disk
    // before the command reads it.
    std::ofstream(file) << singularFile;
    CommandRun run = Separability("'" + file.string() + "' --format csv");
    // A singular class is not a failure: the status stays 0 and the note goes to standard error,
    // which leaves the CSV on standard output clean to parse.
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 4u) << run.out;
    EXPECT_EQ(lines[1], "0,water,1,shadow,n/a,n/a,n/a,n/a");
    EXPECT_EQ(lines[3], "1,shadow,2,forest,n/a,n/a,n/a,n/a");
    EXPECT_EQ(lines[2].find("n/a"), std::string::npos) << lines[2];
    EXPECT_NE(run.err.find("class 1 'shadow' has a singular covariance"), std::string::npos) << run.err;
}

struct UsageCase {
    const char *arguments;
    int status;
    const char *stderrText;  // a part of standard error, or "" for none expected
};

// Help is the only case that exits with 0. Nothing in this test creates a.sig, so the cases that
// name it expect the complaint about the arguments without needing a readable file.
const UsageCase usageCases[] = {
    {"--help", 0, ""},
    {"", 2, "no signature file given"},
    {"a.sig --measure distance", 2, "--measure: expected divergence, transformed-divergence, bhattacharyya, jeffries-matusita or all, not 'distance'"},
    {"a.sig --format xml", 2, "--format: expected table or csv, not 'xml'"},
    {"a.sig --measure", 2, "option '--measure' needs a value"},
    {"a.sig --frobnicate", 2, "unknown option '--frobnicate'"},
    {"a.sig b.sig", 2, "unexpected argument 'b.sig'"},
    {"/nonexistent/file.sig", 2, "cannot read '/nonexistent/file.sig'"},
};

// The checks do not stop the loop, so one failing case still lets the rest run; each message
// carries the arguments to tell them apart.
TEST(SeparabilityCommand, UsageAndErrors)
{
    for (const UsageCase &c : usageCases) {
        CommandRun run = Separability(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments;
        EXPECT_NE(run.err.find(c.stderrText), std::string::npos) << c.arguments << ": " << run.err;
        if (c.status == 0) {
            EXPECT_NE(run.out.find("usage: sigarbor separability FILE"), std::string::npos);
        }
    }
}

}  // namespace
