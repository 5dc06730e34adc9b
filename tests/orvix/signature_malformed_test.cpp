// Damaged and foreign files: each read fails with a report that names the
// file and says what is wrong, returns no set and leaves nothing allocated.
#include "orvix_test_support.h"

#include <sys/stat.h>

#include <cstdlib>
#include <vector>

namespace {

const char *const kNativeHead = "sigarbor-signatures 1\nbands 2\nclasses 1\nclass c\npoints 5\n";
// Also five lines long. The point count stands last, so a case can cut off its final three
// characters, "10" and the line break, and put another count there.
const char *const kGrassHead = "1\n#\nb1 b2 \n#water\n10\n";
const char *const kEnviHeader =
    "ENVI\nsamples = 2\nlines = 2\nbands = 1\nheader offset = 0\nfile type = ENVI Spectral Library\n"
    "data type = 4\nbyte order = 0\nspectra names = { one , two }\n";

// Copies the values' bytes as they lie in memory. The header declares byte order 0, little-endian,
// so the data matches it on a little-endian machine.
std::string Floats(std::initializer_list<float> values)
{
    return std::string(reinterpret_cast<const char *>(values.begin()), values.size() * sizeof(float));
}

// Changes the first occurrence only. If the pattern is absent, find gives npos and replace throws
// std::out_of_range, so a case whose pattern no longer matches its header stops the test instead
// of reading an undamaged file.
std::string Replace(std::string text, const std::string &from, const std::string &to)
{
    text.replace(text.find(from), from.size(), to);
    return text;
}

// The content is a std::string, not a C string, because binary spectra and the NUL byte case
// contain zero bytes that would end it early.
struct FileSpec {
    std::string name;
    std::string content;
};

struct MalformedCase {
    const char *label;
    std::vector<FileSpec> files; /* the first is read */
    const char *expected;        /* in the report */
};

std::vector<MalformedCase> Cases()
{
    // As std::string objects the heads can be joined with + and passed to Replace.
    const std::string native = kNativeHead, grass = kGrassHead, envi = kEnviHeader;
    // Exactly the 16 bytes the ENVI header asks for, so these cases fail on the header's fault and
    // not on the data size.
    const std::string fourFloats = Floats({1, 2, 3, 4});
    // Some entries need care when edited. "\x7f" stands apart from "ELF" because E would be read
    // as another hex digit. The NUL case passes its length, 10, or the string would stop at the
    // zero byte. The huge line count drops the spectra names so that their number cannot be the
    // complaint; 2147483647 spectra of 8 bytes come to 17179869176 bytes, more than 32 bits hold.
    // In the GRASS file cut before "#forest", the next class must not supply the missing
    // covariance row of 'water'.
    return {
        {"empty file", {{"empty.sig", ""}}, "the file is empty"},
        {"unknown content", {{"x.bin", "\x7f" "ELF\x01\x02"}}, "not a signature file that can be read here"},
        {"native newer version", {{"v.sig", "sigarbor-signatures 2\n"}}, "line 1: format version 2 is not supported"},
        {"native few means", {{"m.sig", native + "means 1\nend\n"}}, "line 6: expected 2 means, found 1"},
        {"native non-numeric", {{"n.sig", native + "means 1 abc\nend\n"}}, "line 6: expected a number, found 'abc'"},
        {"native NaN", {{"nan.sig", native + "means nan 1\nend\n"}}, "line 6: the value 'nan' is not a finite number"},
        {"native infinity", {{"inf.sig", native + "means 1 -inf\nend\n"}}, "'-inf' is not a finite number"},
        {"native overflow", {{"big.sig", native + "means 1 1e999\nend\n"}}, "'1e999' is out of the range of a double"},
        {"native truncated class", {{"t.sig", native + "means 1 2\ncovariance\n1\n"}}, "line 9: the file ends inside the covariance"},
        {"native missing end", {{"e.sig", native + "means 1 2\n"}}, "line 7: the file ends where 'end' was expected"},
        {"native short row", {{"r.sig", native + "means 1 2\ncovariance\n1\n1\nend\n"}}, "line 9: expected 2 covariance values in row 2, found 1"},
        {"native classes missing", {{"c.sig", Replace(native, "classes 1", "classes 3") + "means 1 2\nend\n"}}, "the file ends after 1 of 3 classes"},
        {"native band count 2^31", {{"b.sig", "sigarbor-signatures 1\nbands 2147483648\n"}}, "line 2: the band count must be a whole number from 1 to 10000"},
        {"native band count 0", {{"b0.sig", "sigarbor-signatures 1\nbands 0\n"}}, "from 1 to 10000"},
        {"native band count above cap", {{"b1.sig", "sigarbor-signatures 1\nbands 10001\n"}}, "from 1 to 10000"},
        {"native duplicate band", {{"d.sig", "sigarbor-signatures 1\nbands 2\nband x\nband x\n"}}, "line 4: band name 'x' appears twice (first on line 3)"},
        {"native bad escape", {{"s.sig", Replace(native, "class c", "class a\\qb") + "means 1 2\nend\n"}}, "line 4: bad escape"},
        {"native unknown keyword", {{"k.sig", "sigarbor-signatures 1\nbands 2\nshape round\n"}}, "line 3: unknown keyword 'shape'"},
        {"grass version 2", {{"g2", "2\n#\nb1\n"}}, "line 1: GRASS signature format version 2 is not supported"},
        {"grass few means", {{"gm", grass + "1 2 3\n1\n2 3\n"}}, "line 6: expected 2 means of class 'water', found 3"},
        {"grass truncated", {{"gt", grass + "1 2\n1\n"}}, "line 8: class 'water' ends early: expected 2 covariance values in row 2"},
        {"grass cut before next class", {{"gn", grass + "1 2\n1\n#forest\n5\n1 2\n1\n1 2\n"}}, "line 8: class 'water' ends early"},
        {"grass extra values", {{"gx", grass + "1 2\n1\n1 2\n0.5 0.5\n"}}, "line 9: unexpected values after the covariance of class 'water'"},
        {"grass infinity", {{"gi", grass + "1 inf\n1\n1 2\n"}}, "line 6: the value 'inf' is not a finite number"},
        {"grass duplicate bands", {{"gd", "1\n#\nb1 b1\n#c\n1\n1 1\n1\n0 1\n"}}, "line 3: band name 'b1' appears twice"},
        {"grass point count", {{"gp", grass.substr(0, grass.size() - 3) + "10.5\n1 2\n1\n1 2\n"}}, "line 5: the point count of class 'water' must be a whole number"},
        {"grass no classes", {{"g0", "1\n#title\nb1 b2\n"}}, "the file ends before the first class"},
        {"grass stray carriage return", {{"gc", "1\n#\nb1\rb2\n"}}, "line 3: carriage return inside the line"},
        {"grass NUL byte", {{"gz", std::string("1\n#\nb1\0b2\n", 10)}}, "line 3: the line holds a NUL byte"},
        {"grass colour out of range", {{"gk", grass + "1 2\n1\n1 2\n0 128 255\n"}}, "colour components of class 'water' must lie between 0 and 1"},
        {"envi header missing", {{"lib.sli", fourFloats}}, "the ENVI header of this spectral library is missing"},
        {"envi data missing", {{"only.hdr", envi}}, "no library data beside it"},
        {"envi data short", {{"s.sli", Floats({1, 2, 3})}, {"s.hdr", envi}}, "holds 12 bytes, but its header asks for 0 header bytes and 2 spectra of 2 values of 4 bytes (16 in all)"},
        {"envi offset past end", {{"o.sli", fourFloats}, {"o.hdr", Replace(envi, "offset = 0", "offset = 9000000000000")}}, "holds 16 bytes"},
        {"envi samples 0", {{"z.sli", fourFloats}, {"z.hdr", Replace(envi, "samples = 2", "samples = 0")}}, "line 2: 'samples': the number '0' is outside 1 to 10000"},
        {"envi samples 2^31", {{"h.sli", fourFloats}, {"h.hdr", Replace(envi, "samples = 2", "samples = 2147483648")}}, "'samples': the number '2147483648' is outside 1 to 10000"},
        {"envi lines huge", {{"l.sli", fourFloats}, {"l.hdr", Replace(Replace(envi, "lines = 2", "lines = 2147483647"), "spectra names = { one , two }", "")}}, "holds 16 bytes, but its header asks"},
        {"envi complex type", {{"t.sli", fourFloats}, {"t.hdr", Replace(envi, "data type = 4", "data type = 6")}}, "line 7: data type 6 is not supported"},
        {"envi no samples", {{"n.sli", fourFloats}, {"n.hdr", Replace(envi, "samples = 2\n", "")}}, "no 'samples' entry"},
        {"envi name count", {{"c.sli", fourFloats}, {"c.hdr", Replace(envi, " , two", "")}}, "line 9: 'spectra names' lists 1 names for 2 spectra"},
        {"envi open brace", {{"b.sli", fourFloats}, {"b.hdr", Replace(envi, " two }", " two")}}, "line 9: the '{' opened here is never closed"},
        {"envi not a library", {{"i.sli", fourFloats}, {"i.hdr", Replace(envi, "Spectral Library", "Standard")}}, "not an ENVI Spectral Library"},
        {"envi NaN value", {{"v.sli", Floats({1, 2, 3, __builtin_nanf("")})}, {"v.hdr", envi}}, "spectrum 'two' holds a value that is not a finite number"},
    };
}

} // namespace

TEST(MalformedSignatureFiles, EachFailsWithItsMessage)
{
    for (const MalformedCase &c : Cases()) {
        SCOPED_TRACE(c.label);
        ScratchDir dir;
        HeapBalance balance;
        std::string path;
        for (const FileSpec &file : c.files) {
            std::string written = dir.File(file.name, file.content);
            // All files are written before the read, because an ENVI header and its data are
            // looked up beside each other; only the first path goes to the reader.
            if (path.empty()) path = written;
        }
        QErrReport *report = nullptr;
        QSignatureSet *set = ReadSignatures(path, &report);
        EXPECT_EQ(set, nullptr);
        // Normally a null set is passed here. The check above does not stop the test, so a set
        // returned by mistake is still released.
        qsig_SignatureArrayDelete(set, nullptr);
        // Must stop the test on null, since the next line reads through the report.
        ASSERT_NE(report, nullptr);
        EXPECT_STREQ(report->origin, "qsig_SignatureArrayRead");
        std::string text = TakeReport(&report);
        // The quotes are part of the search, so the full path has to stand in the message as a
        // unit.
        EXPECT_NE(text.find("'" + path + "'"), std::string::npos) << text;
        EXPECT_NE(text.find(c.expected), std::string::npos) << text;
    }
}

// The table is filled before the FIFO exists, since it needs only the path strings. The empty name
// gives the scratch directory itself, which exists but is not a regular file. Mode 0600 lets the
// owner read the FIFO, so a permission error cannot take the place of the expected message.
TEST(MalformedSignatureFiles, PathsThatAreNoFiles)
{
    HeapBalance balance;
    ScratchDir dir;
    const struct {
        std::string path;
        const char *expected;
    } cases[] = {
        {dir.Path("absent.sig"), "No such file or directory"},
        {dir.Path(""), "not a regular file"},
        {dir.Path("fifo"), "not a regular file"}, /* opening it for reading must not wait for a writer */
    };
    ASSERT_EQ(mkfifo(dir.Path("fifo").c_str(), 0600), 0);
    for (const auto &c : cases) {
        QErrReport *report = nullptr;
        EXPECT_EQ(ReadSignatures(c.path, &report), nullptr);
        EXPECT_NE(TakeReport(&report).find(c.expected), std::string::npos) << c.path;
    }
}

// A small file may declare far more signatures or bands than memory holds;
// the reader refuses from the declared counts, before it sizes anything
// (sets under 16 MB are always read).
TEST(MalformedSignatureFiles, DeclaredCountsBeyondTheMemoryBudget)
{
    // The row is a 1 followed by 899 zeros and serves first as the means. Each value takes two
    // characters except the first, so the first 2b+1 characters hold b+1 values: b = 2 gives "1 0
    // 0". That builds a full lower triangle of 900 rows. The matrix has no usable inverse, which
    // does not matter because reading does not compute one.
    std::string grassBands, grassClass = "#c\n5\n", row;
    for (int b = 0; b < 900; b++) grassBands += "b" + std::to_string(b) + " ";
    for (int b = 0; b < 900; b++) row += b ? " 0" : "1";
    grassClass += row + "\n";
    for (int b = 0; b < 900; b++) grassClass += row.substr(0, 2 * static_cast<size_t>(b) + 1) + "\n";
    // One byte per value, so 100000 spectra of one value make a data file of just 100000 bytes.
    const std::string spectra = "ENVI\nsamples = 1\nlines = 100000\ndata type = 1\nfile type = ENVI Spectral Library\n";
    // Each set must need more than 16 MB to be refused at all. The expected sizes agree with two
    // square matrices of doubles per class: 10 * 2 * 1000 * 1000 * 8 bytes are 160 MB, and 2 * 2 *
    // 900 * 900 * 8 bytes are 25.92 MB, shown as 26.
    const struct {
        const char *label;
        std::vector<FileSpec> files;
        const char *expected;
        bool whole;  // reads within a larger budget; the cut native file shows the refusal comes first
    } cases[] = {
        {"envi", {{"many.sli", std::string(100000, '\1')}, {"many.hdr", spectra}},
         "100,000 signatures of 1 band need 36 MB in memory; the memory budget is 2.0 MB", true},
        {"native", {{"wide.sig", "sigarbor-signatures 1\nbands 1000\nclasses 10\nclass c\n"}},
         "line 4: 10 signatures of 1000 bands need 160 MB in memory; the memory budget is 2.0 MB", false},
        {"grass", {{"wide", "1\n#\n" + grassBands + "\n" + grassClass + grassClass}},
         "2 signatures of 900 bands need 26 MB in memory", true},
    };
    const char *before = std::getenv("SIGARBOR_MEMORY_BUDGET");
    // Copied because setenv may invalidate the pointer from getenv; afterwards that pointer serves
    // only to tell whether the variable was set.
    std::string kept = before ? before : "";
    ScratchDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        HeapBalance balance;
        std::string path;
        for (const FileSpec &file : c.files) {
            std::string written = dir.File(file.name, file.content);
            if (path.empty()) path = written;
        }
        // Set again in every round, since the round before may have left 100MB.
        setenv("SIGARBOR_MEMORY_BUDGET", "2M", 1);  // units as --memory takes them
        QErrReport *report = nullptr;
        EXPECT_EQ(ReadSignatures(path, &report), nullptr);
        std::string text = TakeReport(&report);
        EXPECT_NE(text.find(c.expected), std::string::npos) << text;
        // The native file stops after its first class line, so no budget would make it readable.
        if (!c.whole) continue;
        setenv("SIGARBOR_MEMORY_BUDGET", "100MB", 1);  // the same file within a larger budget
        QSignatureSet *set = ReadSignatures(path, &report);
        EXPECT_NE(set, nullptr) << TakeReport(&report);
        qsig_SignatureArrayDelete(set, nullptr);
    }
    // The environment belongs to the whole process, so later tests would see a leftover budget. A
    // variable that was unset is removed, not set to an empty string. The loop uses only EXPECT
    // checks, so a failing case still gets here.
    if (before) setenv("SIGARBOR_MEMORY_BUDGET", kept.c_str(), 1);
    else unsetenv("SIGARBOR_MEMORY_BUDGET");
}

TEST(GrassVariants, CrlfColourAndSingularCovariance)
{
    HeapBalance balance;
    ScratchDir dir;
    /* GRASS itself refuses CRLF; we read it like LF, after a byte-order mark.
     * The second class has a singular covariance, the third one that is not
     * positive definite, the fourth a third band that is the sum of the
     * other two (singular, but rounding leaves a tiny positive pivot). */
    std::string text = "\xEF\xBB\xBF" "1\r\n#field survey\r\nb1 b2 \r\n#a\r\n4\r\n1 2\r\n2\r\n1 2\r\n0.5 0.25 1\r\n"
                       "#singular\r\n4\r\n1 2\r\n1\r\n1 1\r\n#indefinite\r\n4\r\n1 2\r\n1\r\n2 1\r\n";
    // The third row is the sum of the first two: 0.7 + 0.3 = 1, 0.3 + 2.1 = 2.4 and 1 + 2.4 = 3.4.
    std::string dependent = "#dependent\n4\n1 2 3\n0.7\n0.3 2.1\n1 2.4 3.4\n";
    QErrReport *report = nullptr;
    QSignatureSet *set = ReadSignatures(dir.File("crlf", text), &report);
    ASSERT_NE(set, nullptr) << TakeReport(&report);
    // Needs a file of its own because its class has three bands and the others have two.
    QSignatureSet *three = ReadSignatures(dir.File("dependent", "1\n#\nb1 b2 b3\n" + dependent), &report);
    ASSERT_NE(three, nullptr) << TakeReport(&report);
    // Checking only that each pivot is above zero would accept the rounding residue and give a
    // meaningless inverse.
    EXPECT_EQ(qsig_SignatureInverse(qsig_SignatureAt(three, 0)), nullptr);
    qsig_SignatureArrayDelete(three, nullptr);
    // An exact match also shows that the carriage return was taken off the title.
    EXPECT_STREQ(set->title, "field survey");
    EXPECT_STREQ(qsig_SignatureAt(set, 0)->name, "a");
    EXPECT_EQ(qsig_SignatureAt(set, 0)->hasColour, 1);
    EXPECT_EQ(qsig_SignatureAt(set, 0)->colour.blue, 1.0);
    for (int i = 0; i < 3; i++) EXPECT_EQ(qsig_SignatureAt(set, i)->inversePending, 1) << i; // until asked for
    // The determinants decide: 2*2 - 1*1 = 3 for the first class, 1*1 - 1*1 = 0 for the second and
    // 1*1 - 2*2 = -3 for the third.
    EXPECT_NE(qsig_SignatureInverse(qsig_SignatureAt(set, 0)), nullptr);
    EXPECT_EQ(qsig_SignatureInverse(qsig_SignatureAt(set, 1)), nullptr);
    EXPECT_EQ(qsig_SignatureInverse(qsig_SignatureAt(set, 2)), nullptr);
    qsig_SignatureArrayDelete(set, nullptr);
}

TEST(GrassVariants, TokenStreamAndFilesWithoutBandNames)
{
    HeapBalance balance;
    ScratchDir dir;
    /* Numbers spread over lines as a token stream; no band-name line, as
     * GRASS 7 wrote them: the means of the first class give the band count. */
    std::string text = "1\n#\n#a\n4\n1 2\n2 1 2\n#b\n4 3 4 2\n1 2\n";
    QErrReport *report = nullptr;
    QSignatureSet *set = ReadSignatures(dir.File("stream", text), &report);
    ASSERT_NE(set, nullptr) << TakeReport(&report);
    // Without a name line the count can come only from the line "1 2", so the first class's means
    // must stand on a line of their own.
    EXPECT_EQ(set->bandCount, 2);
    EXPECT_EQ(set->bandNames, nullptr);
    // In class b the line "4 3 4 2" holds the point count 4, the means 3 and 4 and the first
    // covariance value; "1 2" is the second row. Its 1 is stored at (1, 0) and must also appear at
    // (0, 1).
    EXPECT_EQ(QGDA_AT(qsig_SignatureAt(set, 1)->covariance, 0, 1), 1.0);
    EXPECT_EQ(qsig_SignatureAt(set, 1)->stats[1].mean, 4.0);
    qsig_SignatureArrayDelete(set, nullptr);
}
