// `sigarbor cluster` run as a user runs it: output equal to the engine's
// merges, the Newick and cut forms, and the exit status of every error.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tool/cluster.h"
#include "tool/measures.h"
#include "tests/support/commands.h"
#include "tests/support/paths.h"
#include "tests/tool/tool_fixture.h"

namespace {

// The arguments are passed to a shell as they stand, so callers may add a redirection such as "<
// file". The result keeps exit status, standard output and standard error apart.
CommandRun RunCluster(const std::string &arguments)
{
    return RunAndCapture(SigarborBinary() + " cluster " + arguments);
}

// Builds the text the command should print for these merges. n items give n - 1 merges, so the
// six-class sample gives a header and five rows. %.17g writes enough digits to tell any two
// different finite doubles apart, so comparing the text compares the distances exactly.
std::string Csv(const MergeRecord *merges, int n)
{
    std::string s = "lo,hi,distance\n";
    char line[96];
    for (int m = 0; m + 1 < n; ++m) {
        std::snprintf(line, sizeof line, "%d,%d,%.17g\n", merges[m].lo, merges[m].hi, merges[m].distance);
        s += line;
    }
    return s;
}

TEST(ClusterCommand, SignatureFileGivesTheEngineMerges)
{
    QSignatureSet *set = ReadSet(GrassSample());
    ASSERT_NE(set, nullptr);
    std::vector<QSignature *> rows;
    // The rows are pointers obtained from the set, so the set is deleted only after the last case
    // has used them.
    for (int i = 0; i < set->count; ++i) rows.push_back(qsig_SignatureAt(set, i));
    // Pairs the command's options with the numbers the engine takes for the same choice. Empty
    // options go with 0 and 0, which pins the defaults.
    struct Case {
        const char *options;
        int measure;
        int32_t linkage;
    };
    const Case cases[] = {
        {"", 0, 0},
        {"--distance distsam --linkage agglomwards", 5, 6},
        {"--distance divergence --linkage average", 4, 3},
        {"--distance normalmean --linkage centroid", 1, 4},
    };
    for (const Case &c : cases) {
        // The expected merges come from the engine's own functions, so this test shows that the
        // command passes on the right options, rows and format, not that the engine's numbers are
        // right.
        double *matrix = ComputeMeasureMatrix(c.measure, rows.data(), set->count, set->bandCount);
        MergeRecord *merges = ClusterMatrix(matrix, set->count, c.linkage);
        CommandRun r = RunCluster(std::string(GrassSample()) + " " + c.options);
        EXPECT_EQ(r.status, 0) << c.options;
        EXPECT_EQ(r.out, Csv(merges, set->count)) << c.options;
        // The matrix and the merges are made anew for each case and have to be released with
        // qmsc_HeapFree, not free or delete.
        qmsc_HeapFree(matrix);
        qmsc_HeapFree(merges);
    }
    DeleteSet(set);
}

TEST(ClusterCommand, MatrixFile)
{
    const int n = 40;
    // One double for each pair of items: 40 * 39 / 2 = 780. The file holds these values and
    // nothing else, so the number of items must come from --count.
    std::vector<double> packed((size_t)n * (n - 1) / 2);
    std::mt19937_64 random(3);
    // Only seven different values spread over 780 pairs, so the merges depend on how ties are
    // broken, and the command must break them as the direct call does. The fixed seed gives the
    // same matrix on every run.
    for (double &d : packed) d = (double)(random() % 7 + 1);  // many ties
    std::string path = TempDir() + "/matrix.bin";
    FILE *f = std::fopen(path.c_str(), "wb");
    std::fwrite(packed.data(), sizeof(double), packed.size(), f);
    std::fclose(f);
    // Every short name of every linkage, and both grammars of a value.
    for (int32_t linkage = LINKAGE_FIRST; linkage <= LINKAGE_LAST; ++linkage) {
        // Each linkage gets a fresh copy, so whatever ClusterMatrix does to its input cannot reach
        // the next linkage or the values already written to the file.
        std::vector<double> copy = packed;
        MergeRecord *merges = ClusterMatrix(copy.data(), n, linkage);
        // The linkage number is used directly as the row index, so the table must stay in the
        // order of the linkage constants.
        const Choice &row = linkageChoices.rows[linkage];
        for (const char *name : row.shortNames) {
            // A row may have fewer short names than slots; the unused ones are null.
            if (!name) continue;
            for (const char *joint : {" ", "="}) {
                CommandRun r = RunCluster("--matrix " + path + " --count 40 --linkage" + joint + name);
                EXPECT_EQ(r.status, 0) << name;
                EXPECT_EQ(r.out, Csv(merges, n)) << name << joint;
            }
        }
        qmsc_HeapFree(merges);
    }
    // 41 items would need 41 * 40 / 2 = 820 doubles and the file holds 780. The mismatch must end
    // in an error with nothing on standard output, not in a partial result.
    CommandRun wrong = RunCluster("--matrix " + path + " --count 41");
    EXPECT_EQ(wrong.status, 2);
    EXPECT_EQ(wrong.out, "");
    std::remove(path.c_str());
}

TEST(ClusterCommand, NewickCutsAndCophenetic)
{
    CommandRun newick = RunCluster(std::string(GrassSample()) + " --format newick");
    EXPECT_EQ(newick.status, 0);
    // A branch length is the height of the merge above minus the height of the node below, with
    // leaves at 0. Water and forest join at 7.036; adding 1.299 gives 8.335, the branch of
    // grassland, which joins there. Both sides of the root add up to about 17.858. The name 'bare
    // soil' is quoted because of its space.
    EXPECT_EQ(newick.out,
              "((((water:7.0359594761482258,forest:7.0359594761482258):1.2986063403775505,grassland:"
              "8.3345658165257763):2.3308238528674625,cropland:10.665389669393239):7.1929388934930429,"
              "(urban:5.454574859693464,'bare soil':5.454574859693464):12.403753703192818);\n");
    CommandRun cut = RunCluster(std::string(GrassSample()) + " --cut-count 3 --cophenetic");
    EXPECT_EQ(cut.status, 0);
    // Three clusters from six classes means that the first three merges are applied: urban with
    // bare soil, water with forest, then grassland with those two. Clusters are numbered from 1 in
    // the order of their first member.
    EXPECT_EQ(cut.out.substr(0, cut.out.find("# cophenetic")),
              "index,name,cluster\n0,water,1\n1,forest,1\n2,grassland,1\n3,urban,2\n4,bare soil,2\n5,cropland,3\n");
    // Only the first decimal is checked, so this line does not pin the exact correlation.
    EXPECT_NE(cut.out.find("# cophenetic correlation: 0.8"), std::string::npos) << cut.out;
    // Only the merge at 5.45 lies below 6. The next one, at 7.04, is above it, so five clusters
    // remain.
    CommandRun height = RunCluster(std::string(GrassSample()) + " --cut-height 6");
    EXPECT_EQ(height.out, "index,name,cluster\n0,water,1\n1,forest,2\n2,grassland,3\n3,urban,4\n4,bare soil,4\n"
                          "5,cropland,5\n");
    CommandRun plain = RunCluster(std::string(GrassSample()) + " --cophenetic");
    EXPECT_NE(plain.out.find("lo,hi,distance\n3,4,5.454574859693464\n"), std::string::npos);
    EXPECT_EQ(RunCluster("--help").status, 0);
}

// A matrix over the memory budget (from --memory or the environment) is
// refused before anything is allocated, with the sizes in the message; the
// thread count changes nothing in the output.
TEST(ClusterCommand, MemoryBudgetAndThreads)
{
    const int n = 700;  // 244,650 pairs: 1.96 MB
    std::vector<double> packed((size_t)n * (n - 1) / 2);
    std::mt19937_64 random(9);
    for (double &d : packed) d = (double)(random() % 50 + 1);
    std::string path = TempDir() + "/budget.bin";
    FILE *f = std::fopen(path.c_str(), "wb");
    std::fwrite(packed.data(), sizeof(double), packed.size(), f);
    std::fclose(f);
    const std::string sigarbor = SigarborBinary() + " cluster --matrix " + path + " --count 700";
    const std::string refusal =
        "sigarbor cluster: 700 signatures need 2.0 MB for the distance matrix; the memory budget is 1.5 MB";
    // The option with a space, the option with '=' and the environment variable must all give the
    // same refusal, with or without --cophenetic.
    for (const std::string &command : {sigarbor + " --memory 1.5M", "SIGARBOR_MEMORY_BUDGET=1.5M " + sigarbor,
                                       sigarbor + " --cophenetic --memory=1.5M"}) {
        CommandRun run = RunAndCapture(command);
        EXPECT_EQ(run.status, 2) << command;
        // Only the beginning of the message is compared; what follows the budget is left open.
        EXPECT_EQ(run.err.rfind(refusal, 0), 0u) << command << "\n" << run.err;
    }
    // The same budget, in the same words, bounds what a reader builds: a
    // 100 KB library declaring 100,000 spectra is refused before it is sized.
    const std::string folder = TempDir(), library = folder + "/many.sli";
    // One byte for each of the 100,000 lines of one sample in the header below, so the data has
    // the length the header declares and the budget is what stops the read.
    std::ofstream(library) << std::string(100000, '\1');
    std::ofstream(folder + "/many.hdr") << "ENVI\nsamples = 1\nlines = 100000\ndata type = 1\n"
                                         "file type = ENVI Spectral Library\n";
    const std::string bomb = "100,000 signatures of 1 band need 36 MB in memory; the memory budget is 1.5 MB";
    for (const std::string &command : {SigarborBinary() + " cluster " + library + " --memory 1.5M",
                                       "SIGARBOR_MEMORY_BUDGET=1.5M " + SigarborBinary() + " cluster " + library}) {
        CommandRun run = RunAndCapture(command);
        EXPECT_EQ(run.status, 2) << command;
        EXPECT_NE(run.err.find(bomb), std::string::npos) << command << "\n" << run.err;
    }
    // With 100 MB the 36 MB of signatures fit, but the matrix does not: 100,000 * 99,999 / 2 pairs
    // of 8 bytes are about 40 GB. The message shows that this second check was reached.
    CommandRun read = RunAndCapture("SIGARBOR_MEMORY_BUDGET=100M " + SigarborBinary() + " cluster " + library);
    EXPECT_EQ(read.status, 2);  // read within 100 MB, then refused for its matrix
    EXPECT_EQ(read.err.rfind("sigarbor cluster: 100,000 signatures need 40 GB for the distance matrix; the memory "
                             "budget is 100 MB",
                             0),
              0u)
        << read.err;
    // The run with one thread is the reference for the runs with 2 and 7 threads.
    CommandRun one = RunCluster("--matrix " + path + " --count 700 --linkage average --threads 1 --cophenetic");
    EXPECT_EQ(one.status, 0);
    for (const char *threads : {"2", "7"}) {
        // 3 MB is enough for the 2.0 MB matrix, so these runs also show that a budget that
        // suffices leaves the output unchanged.
        CommandRun many = RunCluster("--matrix " + path + " --count 700 --linkage average --cophenetic --memory 3M --threads " +
                                 std::string(threads));
        EXPECT_EQ(many.status, 0);
        // Compared as a plain condition, so a mismatch reports the thread count instead of
        // printing both outputs of several hundred rows.
        EXPECT_TRUE(many.out == one.out) << threads;
    }
    EXPECT_EQ(RunCluster("--matrix " + path + " --count 700 --threads 0").status, 2);
    std::remove(path.c_str());
}

TEST(ClusterCommand, ErrorsExitWithStatusTwo)
{
    const std::string grass = GrassSample();
    const char *bad[] = {
        "",
        "/nonexistent/file.sig",
        "--linkage nonsense",
        "--distance nonsense",
        "--matrix /nonexistent/m.bin --count 3",
        "--matrix /dev/null",
        "--count 0 --matrix /dev/null",
        "--format xml",
        "--cut-count 0",
        "--cut-count 7",
        "--frobnicate",
        "--distance",
    };
    for (const char *arguments : bad) {
        // The sample is put in front only where a row has neither a matrix nor a file of its own.
        // The empty row stays without any input, which is the error it tests. "--cut-count 7" thus
        // runs on six classes and asks for one cluster too many.
        bool needsFile = std::string(arguments).find("--matrix") == std::string::npos &&
                         std::string(arguments).find("/nonexistent") == std::string::npos && *arguments;
        CommandRun r = RunCluster((needsFile ? grass + " " : std::string()) + arguments);
        EXPECT_EQ(r.status, 2) << arguments;
        EXPECT_EQ(r.out, "") << arguments;
    }
    // Divergence needs every inverse covariance.
    QSignatureSet *set = MakeSet({"a", "b"}, {{1, 2}, {3, 4}}, false);
    std::string path = TempDir() + "/noinverse.sig";
    QErrReport *slot = nullptr;
    ASSERT_EQ(qsig_SignatureArrayWrite(set, path.c_str(), &slot), 0);
    DeleteSet(set);
    EXPECT_EQ(RunCluster(path + " --distance divergence").status, 2);
    // The same file clusters with the default distance, so the refusal above belongs to divergence
    // and not to reading the file.
    EXPECT_EQ(RunCluster(path).status, 0);
    // A singular covariance without an 'inverse none' line: found when the
    // inverses are computed for divergence, with the same refusal.
    const std::string refusal = "sigarbor cluster: divergence requires all signatures to have inverse covariance\n";
    for (const std::string &file : {path, TempDir() + "/flat.qsig"}) {
        // The first file was written above; the second is created here, when its turn comes.
        if (file != path) std::ofstream(file) << CovarianceFileText(3, {"water", "flat", "soil"}, "flat");
        CommandRun refused = RunCluster(file + " --distance divergence");
        EXPECT_EQ(refused.status, 2) << file;
        EXPECT_EQ(refused.err, refusal) << file;
        EXPECT_EQ(RunCluster(file).status, 0) << file;
        std::remove(file.c_str());
    }
}

// A dissimilarity below zero is refused with the pair that holds it; an
// undefined (NaN) or infinite one is a pair at no finite distance.
TEST(ClusterCommand, NegativeDistancesAreRefused)
{
    const double nan = std::nan(""), inf = HUGE_VAL;
    struct Case {
        std::vector<double> packed;  // 4 items: (0,1) (0,2) (0,3) (1,2) (1,3) (2,3)
        int status;
        const char *message;  // standard error after the file name, or "" for none
    };
    // The position of a value gives its pair: index 3 is (1, 2) and index 5 is (2, 3). Negative
    // infinity counts as below zero and is refused, while positive infinity and NaN are accepted.
    // Zero is the lowest value allowed, so a matrix of zeros passes.
    const Case cases[] = {
        {{1, 2, 3, 4, 5, 6}, 0, ""},
        {{1, 2, 3, -0.5, 5, 6}, 2, "the distance of pair (1, 2) is -0.5; a dissimilarity must be 0 or more\n"},
        {{1, 2, 3, 4, 5, -inf}, 2, "the distance of pair (2, 3) is -inf; a dissimilarity must be 0 or more\n"},
        {{1, nan, 3, 4, inf, 6}, 0, ""},
        {{0, 0, 0, 0, 0, 0}, 0, ""},
    };
    const std::string path = TempDir() + "/signed.bin";
    for (const Case &c : cases) {
        FILE *f = std::fopen(path.c_str(), "wb");
        std::fwrite(c.packed.data(), sizeof(double), c.packed.size(), f);
        std::fclose(f);
        CommandRun r = RunCluster("--matrix " + path + " --count 4");
        EXPECT_EQ(r.status, c.status) << c.message;
        std::string expected = *c.message ? "sigarbor cluster: matrix file '" + path + "': " + c.message : "";
        // For the accepted matrices the expected text is empty, so even a warning about NaN or
        // infinity on standard error would fail.
        EXPECT_EQ(r.err, expected);
        // Standard output must be empty exactly when the command fails.
        EXPECT_EQ(r.out.empty(), c.status != 0);
    }
    // A matrix of several megabytes is read and checked in stretches, in any
    // order: the pair reported is still the first in row order, from a file
    // and from a stream.
    const int n = 1000;
    std::vector<double> packed((size_t)n * (n - 1) / 2, 1.0);
    // The later pair holds the lower value, so a command that reported the smallest distance
    // instead of the first negative pair would name (600, 700) and fail. The matrix has 499,500
    // doubles, about 4 MB.
    packed[PackedIndex(n, 600, 700)] = -2.0;
    packed[PackedIndex(n, 300, 500)] = -1.0;
    FILE *f = std::fopen(path.c_str(), "wb");
    std::fwrite(packed.data(), sizeof(double), packed.size(), f);
    std::fclose(f);
    const std::string expected = "the distance of pair (300, 500) is -1; a dissimilarity must be 0 or more\n";
    CommandRun fromFile = RunCluster("--matrix " + path + " --count 1000");
    EXPECT_EQ(fromFile.status, 2);
    EXPECT_EQ(fromFile.err, "sigarbor cluster: matrix file '" + path + "': " + expected);
    // The shell feeds the same file through standard input, which the message names '-'.
    CommandRun fromStream = RunCluster("--matrix - --count 1000 < " + path);
    EXPECT_EQ(fromStream.status, 2);
    EXPECT_EQ(fromStream.err, "sigarbor cluster: matrix file '-': " + expected);
}

}  // namespace

namespace {

// --names puts each merge's two classes beside their rows, quoted as CSV
// fields are (a name with a comma stays one field).
TEST(ClusterCommand, NamesBesideTheRows)
{
    CommandRun r = RunCluster(std::string(GrassSample()) + " --names");
    EXPECT_EQ(r.status, 0);
    // Finds the second newline and keeps everything up to it: the header and the first merge.
    EXPECT_EQ(r.out.substr(0, r.out.find('\n', r.out.find('\n') + 1) + 1),
              "lo,hi,distance,name_lo,name_hi\n3,4,5.454574859693464,urban,bare soil\n");
    std::string dir = TempDir();
    // The names need both CSV rules: a comma puts the field in quotes, and a quote inside a field
    // is doubled, so c"d becomes "c""d". The means give the distances: (1,2) to (1,3) is 1, and
    // (9,9) is nearest to (1,3) at sqrt(64 + 36) = 10.
    QSignatureSet *set = MakeSet({"a, b", "c\"d", "e"}, {{1, 2}, {1, 3}, {9, 9}}, false);
    QErrReport *slot = nullptr;
    ASSERT_EQ(qsig_SignatureArrayWrite(set, (dir + "/quoted.qsig").c_str(), &slot), 0);
    DeleteSet(set);
    r = RunCluster(dir + "/quoted.qsig --names");
    EXPECT_EQ(r.out, "lo,hi,distance,name_lo,name_hi\n0,1,1,\"a, b\",\"c\"\"d\"\n0,2,10,\"a, b\",e\n");
    r = RunCluster("--matrix " + dir + "/quoted.qsig --count 3 --names");
    EXPECT_EQ(r.status, 2);
}

}  // namespace
