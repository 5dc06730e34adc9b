// The native format gives back every bit it was given: numbers at the edges
// of the double range, names of any bytes, and each kind of matrix presence.
#include "orvix_test_support.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Sends one deliberately awkward set through the native writer and reader and demands identical
// bits, not near values. TrickySet builds it, using SetMatrix for symmetric covariances with a
// dominant diagonal, which therefore have an inverse. ExpectSameBits compares two sets field by
// field, and Slurp gives the raw file text for comparing or altering. The other tests read a
// hand-written file whose inverse has to be computed on request, and spoil a fresh set in one
// place each to see that the writer refuses it.
void SetMatrix(QBaseData *&slot, int n, double seed)
{
    // Overwrites the pointer without freeing what it held, so the slot must be empty on entry.
    slot = qgda_BaseDataCreate(n, n, QGDA_DOUBLE, 1, 0, nullptr);
    // Both halves get the same computed value, so symmetry is exact. With n = 3 and seed 0.7, (0,
    // 0) is 0.7 + 3 = 3.7 and (1, 0) is 0.7 / 2 = 0.35.
    for (int i = 0; i < n; i++)
        for (int j = 0; j <= i; j++) QGDA_AT(slot, i, j) = QGDA_AT(slot, j, i) = seed / (1 + i + j) + (i == j ? n : 0);
}

/* Three bands; class 0 has covariance and inverse, class 1 covariance whose
 * inverse is absent on purpose, class 2 means only. */
QSignatureSet *TrickySet()
{
    QSignatureSet *set = qsig_SignatureArrayCreate(1, 4, 3, nullptr);
    // Leading blanks, backslashes, a tab, line breaks, a control character, bytes that are not
    // valid UTF-8 and an empty name: a line-based text format loses these unless it escapes them.
    const char *names[] = {"water", "  spaced \\ back\\slash\t", "line\nbreak\r\x01 \xff\xfe invalid", ""};
    // Negative zero equals zero under == but differs in its sign bit, and 5e-324 is the smallest
    // subnormal double. A third and pi need all their digits to come back exactly.
    const double means[][3] = {{0.1, -0.0, 5e-324},
                               {std::numeric_limits<double>::max(), std::numeric_limits<double>::min(), 1.0 / 3.0},
                               {-1e-300, 123456789.123456789, M_PI},
                               {0, 1, 2}};
    for (int i = 0; i < 4; i++) {
        QSignature *s = qsig_SignatureAt(set, i);
        s->name = qstr_Duplicate(names[i]);
        s->pointCount = i * 1000 + 7;
        for (int b = 0; b < 3; b++) s->stats[b].mean = means[i][b];
    }
    SetMatrix(qsig_SignatureAt(set, 0)->covariance, 3, 0.7);
    // Only class 0 gets its inverse here. Class 1 keeps a covariance without one, a state the file
    // must record so that the reader does not treat it as merely not computed yet.
    qsig_SignatureComputeInverse(qsig_SignatureAt(set, 0));
    SetMatrix(qsig_SignatureAt(set, 1)->covariance, 3, 1.0 / 7.0);
    qsig_SignatureAt(set, 2)->hasColour = 1;
    qsig_SignatureAt(set, 2)->colour = QColour{0, 0.1, 1.0 / 3.0, 1.0, 1.0};
    // A '#' starts a comment in the native format, so in the title and in the band name "#3" it
    // must be taken as plain text.
    set->title = qstr_Duplicate("survey \xc3\xa9t\xc3\xa9 #3");
    set->bandNames = static_cast<char **>(qmsc_HeapMalloc(3 * sizeof(char *)));
    const char *bands[] = {"blue", "band two", "#3"};
    for (int b = 0; b < 3; b++) set->bandNames[b] = qstr_Duplicate(bands[b]);
    return set;
}

// Two absent matrices count as equal, one absent and one present do not. Comparing bytes tells
// -0.0 from 0.0, which == would not.
bool SameMatrix(const QBaseData *a, const QBaseData *b)
{
    if (!a || !b) return a == b;
    return a->rows == b->rows && a->columns == b->columns &&
           std::memcmp(a->data, b->data, sizeof(double) * a->rows * a->columns) == 0;
}

void ExpectSameBits(const QSignatureSet *a, const QSignatureSet *b)
{
    // The counts must stop this function on a mismatch, because they bound the loops below. ASSERT
    // returns from this helper only; the calling test goes on.
    ASSERT_EQ(a->count, b->count);
    ASSERT_EQ(a->bandCount, b->bandCount);
    EXPECT_EQ(a->attribute, b->attribute);
    EXPECT_STREQ(a->title, b->title);
    // Needs band names in both sets: the arrays are indexed without a null check.
    for (int k = 0; k < a->bandCount; k++) EXPECT_STREQ(a->bandNames[k], b->bandNames[k]);
    for (int i = 0; i < a->count; i++) {
        const QSignature *x = qsig_SignatureAt(a, i), *y = qsig_SignatureAt(b, i);
        SCOPED_TRACE(i);
        EXPECT_STREQ(x->name, y->name);
        EXPECT_EQ(x->pointCount, y->pointCount);
        // Compares the whole QBandStats entries, so whatever they hold besides the mean must agree
        // as well.
        EXPECT_EQ(std::memcmp(x->stats, y->stats, sizeof(QBandStats) * a->bandCount), 0);
        EXPECT_TRUE(SameMatrix(x->covariance, y->covariance));
        EXPECT_TRUE(SameMatrix(x->inverseCovariance, y->inverseCovariance));
        EXPECT_EQ(x->hasColour, y->hasColour);
        if (x->hasColour) {
            // Takes three doubles starting at red, which relies on the components lying next to
            // each other.
            EXPECT_EQ(std::memcmp(&x->colour.red, &y->colour.red, 3 * sizeof(double)), 0);
        }
    }
}

// Binary mode keeps carriage returns as they are. A file that cannot be opened gives an empty
// string.
std::string Slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST(NativeFormat, WriteThenReadGivesTheSameBits)
{
    HeapBalance balance;
    ScratchDir dir;
    QErrReport *report = nullptr;
    QSignatureSet *set = TrickySet();
    // If the inverse were missing, the later comparison would set null against null and prove
    // nothing.
    ASSERT_NE(qsig_SignatureAt(set, 0)->inverseCovariance, nullptr);
    std::string first = dir.Path("first.sig"), second = dir.Path("second.sig");
    ASSERT_EQ(qsig_SignatureArrayWrite(set, first.c_str(), &report), 0) << TakeReport(&report);
    QSignatureSet *back = ReadSignatures(first, &report);
    ASSERT_NE(back, nullptr) << TakeReport(&report);
    ExpectSameBits(set, back);
    EXPECT_EQ(qsig_SignatureAt(back, 1)->inverseCovariance, nullptr); /* "inverse none" is kept */
    EXPECT_EQ(qsig_SignatureAt(back, 2)->covariance, nullptr);
    ASSERT_EQ(qsig_SignatureArrayWrite(back, second.c_str(), &report), 0);
    // Identical files also show that the output depends on the set alone and that reading loses
    // nothing the writer uses.
    EXPECT_EQ(Slurp(first), Slurp(second));
    qsig_SignatureArrayDelete(set, nullptr);
    qsig_SignatureArrayDelete(back, nullptr);
}

TEST(NativeFormat, CopyIsDeepAndCrlfReadsLikeLf)
{
    HeapBalance balance;
    ScratchDir dir;
    QErrReport *report = nullptr;
    QSignatureSet *set = TrickySet();
    QSignatureSet *copy = qsig_SignatureArrayCopy(set, &report);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(qsig_SignatureAt(copy, 0)->covariance, qsig_SignatureAt(set, 0)->covariance);
    EXPECT_NE(qsig_SignatureAt(copy, 0)->name, qsig_SignatureAt(set, 0)->name);
    qsig_SignatureArrayDelete(set, nullptr); /* the copy must not depend on the original */
    std::string lf = dir.Path("lf.sig");
    ASSERT_EQ(qsig_SignatureArrayWrite(copy, lf.c_str(), &report), 0);
    std::string text = Slurp(lf), crlf;
    // Every line feed in the file is doubled up, so a raw one inside a name would change that
    // name. The third class's name contains one, and the comparison below passes only if the
    // writer escaped it.
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    QSignatureSet *back = ReadSignatures(dir.File("crlf.sig", crlf), &report);
    ASSERT_NE(back, nullptr) << TakeReport(&report);
    ExpectSameBits(copy, back);
    qsig_SignatureArrayDelete(copy, nullptr);
    qsig_SignatureArrayDelete(back, nullptr);
}

TEST(NativeFormat, HandWrittenFileComputesMissingInverse)
{
    HeapBalance balance;
    ScratchDir dir;
    QErrReport *report = nullptr;
    std::string path = dir.File("hand.sig",
                                "sigarbor-signatures 1\n# written by hand\nbands 2\nclasses 2\n\n"
                                "class positive definite\npoints 3\nmeans 1 2\ncovariance\n2\n1 2\nend\n"
                                "class singular\npoints 3\nmeans 1 2\ncovariance\n1\n1 1\nend\n");
    // Neither class has an inverse line, which is different from "inverse none": the inverse is
    // then worked out from the covariance when requested.
    QSignatureSet *set = ReadSignatures(path, &report);
    ASSERT_NE(set, nullptr) << TakeReport(&report);
    EXPECT_EQ(set->bandNames, nullptr);
    EXPECT_EQ(qsig_SignatureAt(set, 0)->inverseCovariance, nullptr); // computed when asked for
    const QBaseData *inverse = qsig_SignatureInverse(qsig_SignatureAt(set, 0));
    ASSERT_NE(inverse, nullptr);
    EXPECT_EQ(qsig_SignatureAt(set, 0)->inverseCovariance, inverse); // and kept
    EXPECT_EQ(qsig_SignatureAt(set, 0)->inversePending, 0);
    // The covariance has rows 2 1 and 1 2 and determinant 3, so the inverse has 2/3 on the
    // diagonal and -1/3 beside it.
    EXPECT_NEAR(QGDA_AT(inverse, 0, 0), 2.0 / 3.0, 1e-15);
    EXPECT_NEAR(QGDA_AT(inverse, 1, 0), -1.0 / 3.0, 1e-15);
    // All four entries are 1, the determinant is 0 and there is no inverse to give.
    EXPECT_EQ(qsig_SignatureInverse(qsig_SignatureAt(set, 1)), nullptr);
    qsig_SignatureArrayDelete(set, nullptr);
}

TEST(NativeFormat, WriterRefusesWhatCouldNotBeReadBack)
{
    HeapBalance balance;
    ScratchDir dir;
    // Messages count from 1, so index 1 is signature 2 and stats[2] is band 3. The new band name
    // is written over "band two", which has room for it. The changed inverse entry is about
    // -0.019, where neighbouring doubles lie some 3.5e-18 apart; adding 1e-16 is thus a real
    // change, and the symmetry check must be exact, without a tolerance.
    const struct {
        const char *label;
        void (*spoil)(QSignatureSet *);
        const char *expected;
    } cases[] = {
        {"NaN mean", [](QSignatureSet *s) { qsig_SignatureAt(s, 1)->stats[2].mean = NAN; },
         "signature 2 ('  spaced \\ back\\slash\\x09'): the mean of band 3 is not finite"},
        {"duplicate band names", [](QSignatureSet *s) { s->bandNames[1][0] = '#', s->bandNames[1][1] = '3', s->bandNames[1][2] = 0; },
         "band name '#3' appears twice"},
        {"asymmetric inverse", [](QSignatureSet *s) { QGDA_AT(qsig_SignatureAt(s, 0)->inverseCovariance, 0, 2) += 1e-16; },
         "signature 1 ('water'): a matrix is not symmetric"},
        {"band count mismatch", [](QSignatureSet *s) { qsig_SignatureAt(s, 3)->bandCount = 2; },
         "signature 4 (''): it does not have the set's 3 bands"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // Built anew for each case, because the spoiling changes the set in place.
        QSignatureSet *set = TrickySet();
        c.spoil(set);
        QErrReport *report = nullptr;
        std::string path = dir.Path("refused.sig");
        EXPECT_EQ(qsig_SignatureArrayWrite(set, path.c_str(), &report), -1);
        std::string text = TakeReport(&report);
        EXPECT_NE(text.find(c.expected), std::string::npos) << text;
        // The cases share one path, so a file left behind by one would also fail those after it.
        EXPECT_FALSE(std::filesystem::exists(path));
        qsig_SignatureArrayDelete(set, nullptr);
    }
}
