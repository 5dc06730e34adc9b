// Class separability: the four measures against the reference table of the
// GRASS sample (computed at 60 digits), singular and incomplete classes, and
// the `sigarbor separability` command on real files.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/separability_math.h"
#include "editor_fixture.h"
#include "orvix.h"

namespace {

namespace fs = std::filesystem;

// The environment variable wins over the folder fixed at build time.
std::string SharedDir()
{
    const char *dir = std::getenv("SIGARBOR_SHARED_DIR");
    return dir ? dir : SIGARBOR_TEST_SHARED_DIR;
}

const std::string sampleSig = "/samples/grass/grass82_sig_4bands_6classes.sig";
const std::string sampleReference = "/samples/grass/grass82_sig_4bands_6classes.separability.txt";

// The sample read as a token stream, independently of the host's reader:
// version, "#" title line, band names, then per class "#name", points,
// means and the covariance's lower triangle.
QSignatureSet *ReadSampleByHand(const std::string &path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);  // version
    std::getline(in, line);  // # title
    std::getline(in, line);  // band names
    std::istringstream names(line);
    int bands = 0;
    // Counts one band per blank-separated name; the loops below take their sizes from this number.
    for (std::string name; names >> name;) ++bands;
    std::vector<std::string> classNames;
    std::vector<std::vector<double>> numbers;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        if (line[0] == '#') {
            classNames.push_back(line.substr(1));
            numbers.emplace_back();
            continue;
        }
        std::istringstream values(line);
        // A class's numbers may spread over several lines. They end up in one list, 15 long for 4
        // bands: point count, 4 means and 10 covariances.
        for (double v; values >> v;) numbers.back().push_back(v);
    }
    QErrReport *slot = nullptr;
    QSignatureSet *set = qsig_SignatureArrayCreate(1, int(classNames.size()), bands, &slot);
    for (size_t c = 0; set && c < classNames.size(); ++c) {
        QSignature *s = qsig_SignatureAt(set, int(c));
        s->name = qstr_Duplicate(classNames[c].c_str());
        s->pointCount = int(numbers[c][0]);
        for (int k = 0; k < bands; ++k) s->stats[k].mean = numbers[c][1 + k];
        s->covariance = qgda_BaseDataCreate(bands, bands, QGDA_DOUBLE, 1, 0, &slot);
        // Skips the point count and the means. For 4 bands the triangle runs from index 5 to 14,
        // and index 9 holds element (2,1), which is stored at (1,2) as well.
        size_t next = 1 + bands;
        for (int r = 0; r < bands; ++r)
            for (int k = 0; k <= r; ++k) QGDA_AT(s->covariance, r, k) = QGDA_AT(s->covariance, k, r) = numbers[c][next++];
        // Comes after the matrix is filled, because the inverse is computed from it.
        qsig_SignatureComputeInverse(s);
    }
    return set;
}

struct ReferenceRow {
    int i, j;  // counted from 1
    double d, td, b, jm;
};

std::vector<ReferenceRow> ReadReference(const std::string &path)
{
    std::ifstream in(path);
    std::vector<ReferenceRow> rows;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream values(line);
        ReferenceRow r{};
        // A row counts only if all six values parse; a partial line is dropped without a message.
        if (values >> r.i >> r.j >> r.d >> r.td >> r.b >> r.jm) rows.push_back(r);
    }
    return rows;
}

// The allowed error scales with the expected value: about 4e-10 for 431.6, and none at all for 0.
// A NaN result fails, since its comparison is false.
void ExpectRelative(double actual, double expected, const std::string &what)
{
    EXPECT_LE(std::fabs(actual - expected), 1e-12 * std::fabs(expected)) << what << ": " << actual << " vs " << expected;
}

TEST(Separability, AgreesWithTheReferenceTable)
{
    QSignatureSet *set = ReadSampleByHand(SharedDir() + sampleSig);
    ASSERT_NE(set, nullptr);
    std::vector<ReferenceRow> reference = ReadReference(SharedDir() + sampleReference);
    // All 6 * 5 / 2 = 15 pairs must be present, because a missing reference file would give an
    // empty list and a loop without checks.
    ASSERT_EQ(reference.size(), 15u);
    QSeparabilityTemp *temp = qsig_SeparabilityTempCreate(set->bandCount, nullptr);
    for (const ReferenceRow &r : reference) {
        std::string pair = std::to_string(r.i) + "-" + std::to_string(r.j);
        SeparabilityPair p = ComputeSeparabilityPair(qsig_SignatureAt(set, r.i - 1), qsig_SignatureAt(set, r.j - 1),
                                                     set->bandCount, temp);
        ExpectRelative(p.divergence, r.d, pair + " D");
        ExpectRelative(p.transformedDivergence, r.td, pair + " TD");
        ExpectRelative(p.bhattacharyya, r.b, pair + " B");
        ExpectRelative(p.jeffriesMatusita, r.jm, pair + " JM");
    }
    qsig_SeparabilityTempFree(temp);
    qsig_SignatureArrayDelete(set, nullptr);
}

// For tiny x the factor 1 - exp(-x) is practically x: 2000 * 1e-20 / 8 = 2.5e-18 for the first
// measure, 2 * 1e-20 for the second. For 1e6 the exponential is 0 in double precision, so the
// limits are hit exactly.
TEST(Separability, ExpFormsKeepTinyAndHugeValues)
{
    // 1 - exp(-x) would be 0 here; the measures must stay proportional.
    EXPECT_DOUBLE_EQ(TransformedDivergence(1e-20), 2000.0 * 1e-20 / 8.0);
    EXPECT_DOUBLE_EQ(JeffriesMatusita(1e-20), 2e-20);
    EXPECT_EQ(TransformedDivergence(1e6), 2000.0);
    EXPECT_EQ(JeffriesMatusita(1e6), 2.0);
    EXPECT_EQ(TransformedDivergence(0.0), 0.0);
}

// ---- Classes that cannot enter the measures --------------------------------

const double wellConditioned[] = {4, 1, 0, 1, 3, 0.5, 0, 0.5, 2};
const double rankDeficient[] = {1, 1, 0, 1, 1, 0, 0, 0, 2};       // bands 0 and 1 identical
// Positive definite by a pivot of 2 ulp: the factor exists, but its
// reciprocal condition (about 1e-16) is at rounding level.
const double nearlySingular[] = {1, 1, 0, 1, 1 + 2 * DBL_EPSILON, 0, 0, 0, 2};
// Eliminating the first band leaves the pivot 1 - 2 * 2 = -3, so the matrix is not positive
// definite.
const double indefinite[] = {1, 2, 0, 2, 1, 0, 0, 0, 1};
const double notANumber[] = {4, 1, 0, 1, NAN, 0.5, 0, 0.5, 2};

// One state of the second class and which measures must still come out finite beside a well
// conditioned first class.
struct ClassCase {
    const char *what;
    const double *covariance;  // nullptr: no covariance
    bool dropInverse;          // an inverse absent although the covariance is fine
    bool gaussianUsable;       // B and JM computed
    bool divergenceUsable;     // D and TD computed
};

// Only the case without an inverse sets the flags apart, since the Gaussian measures do not need
// the inverse.
const ClassCase classCases[] = {
    {"well conditioned", wellConditioned, false, true, true},
    {"no covariance", nullptr, false, false, false},
    {"rank deficient", rankDeficient, false, false, false},
    {"singular to rounding", nearlySingular, false, false, false},
    {"indefinite", indefinite, false, false, false},
    {"not a number", notANumber, false, false, false},
    {"no inverse", wellConditioned, true, true, false},
};

// The returned set belongs to the caller. The first class is well conditioned in every case, so a
// failing measure can be traced to the second.
QSignatureSet *TwoClasses(const ClassCase &c)
{
    QSignatureSet *set = qsig_SignatureArrayCreate(1, 2, 3, nullptr);
    const double means[2][3] = {{10, 20, 30}, {12, 19, 33}};
    for (int i = 0; i < 2; ++i) {
        QSignature *s = qsig_SignatureAt(set, i);
        const double *covariance = i == 0 ? wellConditioned : c.covariance;
        for (int k = 0; k < 3; ++k) s->stats[k].mean = means[i][k];
        // Skips the inverse too, as there is nothing to invert.
        if (!covariance) continue;
        s->covariance = qgda_BaseDataCreate(3, 3, QGDA_DOUBLE, 1, 0, nullptr);
        for (int k = 0; k < 9; ++k) s->covariance->data[k] = covariance[k];
        qsig_SignatureComputeInverse(s);
        if (i == 1 && c.dropInverse) {
            qgda_BaseDataDelete(s->inverseCovariance, nullptr);
            // Without this the signature would still point to the deleted matrix and would not
            // count as lacking an inverse.
            s->inverseCovariance = nullptr;
        }
    }
    return set;
}

TEST(Separability, UnusableClassesGiveNotANumberNeverAValue)
{
    for (const ClassCase &c : classCases) {
        SCOPED_TRACE(c.what);
        QSignatureSet *set = TwoClasses(c);
        const QSignature *a = qsig_SignatureAt(set, 0), *b = qsig_SignatureAt(set, 1);
        QSeparabilityTemp *temp = qsig_SeparabilityTempCreate(3, nullptr);
        // Each measure is tried with the unusable class as second and as first argument.
        for (bool swapped : {false, true}) {
            SeparabilityPair p = swapped ? ComputeSeparabilityPair(b, a, 3, temp) : ComputeSeparabilityPair(a, b, 3, temp);
            EXPECT_EQ(std::isfinite(p.bhattacharyya), c.gaussianUsable);
            EXPECT_EQ(std::isfinite(p.jeffriesMatusita), c.gaussianUsable);
            EXPECT_EQ(std::isfinite(p.divergence), c.divergenceUsable);
            EXPECT_EQ(std::isfinite(p.transformedDivergence), c.divergenceUsable);
        }
        // The text naming a problem must be absent exactly when the matching measures are finite.
        EXPECT_EQ(CovarianceProblem(b, 3) == nullptr, c.gaussianUsable);
        EXPECT_EQ(DivergenceProblem(b, 3) == nullptr, c.divergenceUsable);
        qsig_SeparabilityTempFree(temp);
        qsig_SignatureArrayDelete(set, nullptr);
    }
}

TEST(Separability, BhattacharyyaOfEqualAndSwappedClasses)
{
    const double mean[] = {1, 2, 3}, other[] = {2, 0, 5};
    EXPECT_NEAR(BhattacharyyaDistance(mean, wellConditioned, mean, wellConditioned, 3), 0.0, 1e-15);
    double ab = BhattacharyyaDistance(mean, wellConditioned, other, indefinite, 3);
    EXPECT_TRUE(std::isnan(ab));
    const double diagonal[] = {1, 0, 0, 0, 2, 0, 0, 0, 3};
    ab = BhattacharyyaDistance(mean, wellConditioned, other, diagonal, 3);
    // Swapping the classes may change the rounding but not the value beyond a relative 1e-15.
    EXPECT_NEAR(ab, BhattacharyyaDistance(other, diagonal, mean, wellConditioned, 3), 1e-15 * ab);
    // Equal covariances C: B is the Mahalanobis term alone, 1/8 d^T C^-1 d;
    // for the diagonal C and d = (-1, 2, -2): 1/8 (1 + 4/2 + 4/3).
    EXPECT_NEAR(BhattacharyyaDistance(mean, diagonal, other, diagonal, 3), (1 + 2 + 4.0 / 3) / 8, 1e-15);
}

// ---- The command -----------------------------------------------------------

struct CommandRun {
    // The exit code, or -1 if the shell did not exit normally.
    int status;
    std::string out, err;
};

// Reads the whole file; one that cannot be opened gives an empty string.
std::string Slurp(const fs::path &path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// One fresh folder per run of this executable, removed at exit.
fs::path ScratchDir()
{
    // The static calls TempDir once, so later calls share the folder; TempDir also arranges its
    // removal.
    static const fs::path dir = TempDir();
    return dir;
}

// Runs the command through the shell and collects both output streams. The arguments are pasted in
// unchanged, so callers put quotes around paths. Each run overwrites the files "out" and "err",
// which is why their contents are copied into the result.
CommandRun Separability(const std::string &arguments)
{
    const char *binary = std::getenv("SIGARBOR_BINARY_DIR");
    fs::path dir = ScratchDir();
    std::string command = std::string(binary ? binary : ".") + "/bin/sigarbor separability " + arguments + " >'" +
                          (dir / "out").string() + "' 2>'" + (dir / "err").string() + "'";
    int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(dir / "out"), Slurp(dir / "err")};
}

// A final newline adds no empty entry: "a\nb\n" gives two lines, so the tests can count output
// lines directly.
std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Splits at every comma and knows no quoting, which suffices for the class names used in these
// tests.
std::vector<std::string> SplitCsv(const std::string &line)
{
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
    return fields;
}

TEST(SeparabilityCommand, CsvAgreesWithTheReferenceTable)
{
    CommandRun run = Separability("'" + SharedDir() + sampleSig + "' --format csv");
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> lines = Lines(run.out);
    // The header and 15 pairs. The loop below reads lines[r + 1], so the count has to hold first.
    ASSERT_EQ(lines.size(), 16u) << run.out;
    EXPECT_EQ(lines[0], "index_a,name_a,index_b,name_b,divergence,transformed_divergence,bhattacharyya,jeffries_matusita");
    std::vector<ReferenceRow> reference = ReadReference(SharedDir() + sampleReference);
    // Line r + 1 is compared with reference row r, so the command must list the pairs in the
    // reference's order; the two index checks confirm it.
    for (size_t r = 0; r < reference.size(); ++r) {
        std::vector<std::string> f = SplitCsv(lines[r + 1]);
        ASSERT_EQ(f.size(), 8u) << lines[r + 1];
        EXPECT_EQ(std::stoi(f[0]), reference[r].i - 1);  // the reference counts from 1
        EXPECT_EQ(std::stoi(f[2]), reference[r].j - 1);
        // The tolerance of 1e-12 applies to printed text, so the CSV has to carry enough digits to
        // meet it.
        ExpectRelative(std::stod(f[4]), reference[r].d, lines[r + 1]);
        ExpectRelative(std::stod(f[5]), reference[r].td, lines[r + 1]);
        ExpectRelative(std::stod(f[6]), reference[r].b, lines[r + 1]);
        ExpectRelative(std::stod(f[7]), reference[r].jm, lines[r + 1]);
    }
    EXPECT_EQ(lines[13].substr(0, 26), "3,urban,4,bare soil,1.9446");
}

TEST(SeparabilityCommand, TableMarksThePoorlySeparablePairs)
{
    CommandRun run = Separability("'" + SharedDir() + sampleSig + "' --measure transformed-divergence");
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> marked;
    // The legend also starts with "* " but goes on with a letter, so asking for a digit keeps
    // table rows only. The cast is needed because isdigit is undefined for negative char values.
    for (const std::string &line : Lines(run.out))
        if (line.size() > 2 && line[0] == '*' && line[1] == ' ' && std::isdigit(static_cast<unsigned char>(line[2])))
            marked.push_back(line);
    // TD below 1700 in the reference: 1-2, 2-3, 3-6, 4-5, 4-6 (counted from 1).
    ASSERT_EQ(marked.size(), 5u) << run.out;
    // The fourth marked row is pair 4-5 of the reference, printed as 3 and 4 because the command
    // counts from 0. Its divergence of about 1.9446 gives 2000 (1 - exp(-1.9446 / 8)), about
    // 431.6.
    EXPECT_NE(marked[3].find("3 urban"), std::string::npos);
    EXPECT_NE(marked[3].find("4 bare soil"), std::string::npos);
    EXPECT_NE(marked[3].find("431.6"), std::string::npos);
    EXPECT_NE(run.out.find("* transformed divergence below 1700"), std::string::npos);
    // Selecting one measure must keep the others out of the table.
    EXPECT_EQ(run.out.find("Bhattacharyya"), std::string::npos);
}

// A GRASS-format file whose class "shadow" has identical bands 1 and 2.
const char singularFile[] =
    "1\n#\nb1 b2 b3 \n"
    "#water\n100\n10 20 30 \n4 \n1 3 \n0 0.5 2 \n"
    "#shadow\n100\n5 5 9 \n1 \n1 1 \n0 0 2 \n"
    "#forest\n100\n40 50 20 \n5 \n1 4 \n1 0.5 3 \n";

TEST(SeparabilityCommand, SingularClassPrintsNotAvailableWithANote)
{
    fs::path file = ScratchDir() / "singular.sig";
    // The temporary stream is closed when the statement ends, so the command finds the whole file.
    std::ofstream(file) << singularFile;
    CommandRun run = Separability("'" + file.string() + "' --format csv");
    // A singular class is reported but does not make the run fail.
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 4u) << run.out;
    EXPECT_EQ(lines[1], "0,water,1,shadow,n/a,n/a,n/a,n/a");
    EXPECT_EQ(lines[3], "1,shadow,2,forest,n/a,n/a,n/a,n/a");
    EXPECT_EQ(lines[2].find("n/a"), std::string::npos) << lines[2];
    // The note goes to standard error, which keeps the CSV on standard output parseable.
    EXPECT_NE(run.err.find("class 1 'shadow' has a singular covariance"), std::string::npos) << run.err;
}

// One command line with its expected exit status and message: 0 for help, 2 for wrong usage or an
// unreadable file.
struct UsageCase {
    const char *arguments;
    int status;
    const char *stderrText;  // a part of standard error, or "" for none expected
};

// No "a.sig" is created for these rows: they expect the complaint about the arguments, not one
// about reading the file.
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

TEST(SeparabilityCommand, UsageAndErrors)
{
    for (const UsageCase &c : usageCases) {
        CommandRun run = Separability(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments;
        EXPECT_NE(run.err.find(c.stderrText), std::string::npos) << c.arguments << ": " << run.err;
        // Help that was asked for is a result, so it is looked for on standard output.
        if (c.status == 0) {
            EXPECT_NE(run.out.find("usage: sigarbor separability FILE"), std::string::npos);
        }
    }
}

}  // namespace
