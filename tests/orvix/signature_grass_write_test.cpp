// The GRASS writer gives back a file GRASS wrote byte for byte, and what it
// writes reads back to the values it was given at GRASS's 6 digits.
#include "orvix_test_support.h"
#include "tests/support/commands.h"

#include <cmath>

namespace {

// Puts sets through the GRASS writer and judges it by the bytes on disk, the values read back or
// the error report. A set comes from a file GRASS wrote, loaded by ReadSet, or is built field by
// field so that odd names and numbers meet the writer's rules. ReadSet records an unexpected
// report without stopping and can return null, so its callers assert on the set before using it.
// Each test deletes its sets at the end.
QSignatureSet *ReadSet(const std::string &path)
{
    QErrReport *report = nullptr;
    QSignatureSet *set = qsig_SignatureArrayRead(path.c_str(), nullptr, nullptr, nullptr, &report);
    EXPECT_EQ(report, nullptr);
    qerr_DeleteErrorReportEx(&report);
    return set;
}

TEST(GrassWrite, RewritesGrassFileByteForByte)
{
    ScratchDir scratch;
    HeapBalance heap;
    std::string original = SharedPath("samples/grass/grass82_sig_4bands_6classes.sig");
    QSignatureSet *set = ReadSet(original);
    ASSERT_NE(set, nullptr);
    std::string out = scratch.Path("again.sig");
    EXPECT_EQ(qsig_SignatureArrayWriteGrass(set, out.c_str(), nullptr), 0);
    EXPECT_EQ(ReadWholeFile(out), ReadWholeFile(original));
    qsig_SignatureArrayDelete(set, nullptr);
}

TEST(GrassWrite, NamesAndColourInGrassLayout)
{
    ScratchDir scratch;
    HeapBalance heap;
    QSignatureSet *set = qsig_SignatureArrayCreate(1, 1, 2, nullptr);
    set->bandNames = static_cast<char **>(qmsc_HeapMalloc(2 * sizeof(char *)));
    set->bandNames[0] = qstr_Duplicate("near infrared");
    // An empty name would leave the band line one column short, so it is written as band2, counted
    // from 1.
    set->bandNames[1] = qstr_Duplicate("");
    QSignature *s = qsig_SignatureAt(set, 0);
    // A raw line break would split the class line in two; the writer puts a space in its place.
    s->name = qstr_Duplicate("two\nlines");
    s->pointCount = 12;
    // Six significant digits turn 1234567 into 1.23457e+06 and a third into 0.333333.
    s->stats[0].mean = 1234567.0;
    s->stats[1].mean = 1.0 / 3.0;
    s->covariance = qgda_BaseDataCreate(2, 2, QGDA_DOUBLE, 1, 0, nullptr);
    // Symmetric, since only the lower triangle reaches the file: 2.5, then -1e-07 and 1e+20.
    const double cov[] = {2.5, -1e-7, -1e-7, 1e20};
    for (int i = 0; i < 4; i++) s->covariance->data[i] = cov[i];
    s->hasColour = 1;
    s->colour = QColour{0, 1.0, 0.5, 0.0, 1.0};
    std::string out = scratch.Path("names.sig");
    EXPECT_EQ(qsig_SignatureArrayWriteGrass(set, out.c_str(), nullptr), 0);
    EXPECT_EQ(ReadWholeFile(out), "1\n#\nnear_infrared band2 \n#two lines\n12\n1.23457e+06 0.333333 \n2.5 \n-1e-07 1e+20 \n"
                             "1 0.5 0 \n");
    QSignatureSet *back = ReadSet(out);
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back->bandNames[1], "band2");
    EXPECT_EQ(qsig_SignatureAt(back, 0)->hasColour, 1);
    EXPECT_DOUBLE_EQ(QGDA_AT(qsig_SignatureAt(back, 0)->covariance, 1, 1), 1e20);
    qsig_SignatureArrayDelete(back, nullptr);
    qsig_SignatureArrayDelete(set, nullptr);
}

TEST(GrassWrite, RefusesClassWithoutCovarianceAndWritesNothing)
{
    ScratchDir scratch;
    HeapBalance heap;
    QSignatureSet *set = qsig_SignatureArrayCreate(1, 1, 2, nullptr);
    qsig_SignatureAt(set, 0)->name = qstr_Duplicate("means only");
    std::string out = scratch.Path("refused.sig");
    QErrReport *report = nullptr;
    EXPECT_EQ(qsig_SignatureArrayWriteGrass(set, out.c_str(), &report), -1);
    ASSERT_NE(report, nullptr);
    EXPECT_NE(std::string(report->message).find("('means only') has no covariance"), std::string::npos) << report->message;
    // Not even an empty file may remain after the refusal.
    EXPECT_FALSE(std::filesystem::exists(out));
    qerr_DeleteErrorReportEx(&report);
    qsig_SignatureArrayDelete(set, nullptr);
}

} // namespace
