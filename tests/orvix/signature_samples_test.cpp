// Files written by other tools: the GRASS sample with independently computed
// inverses and divergences, and the ENVI spectral library in the byte
// layouts a library may use.
#include "orvix_test_support.h"

#include <cmath>
#include <cstring>
#include <sstream>
#include <vector>

namespace {

// Checks the reader and the divergence calculation against reference data kept beside the samples.
// The GRASS tests read the signature file, then compare inverses and pairwise divergences with
// text tables loaded by DataLines. The ENVI tests take the raw floats of the library as the truth,
// and WriteVariant rewrites header and data in other layouts that must yield the same means.
// ReadOrFail records a failed read but still returns null, so each test asserts on the set before
// using it.
const std::string kGrassSample = "samples/grass/grass82_sig_4bands_6classes";
const std::string kEnviSample = "samples/envi/envi_sli_6bands_12spectra_le_f32";

// Drops empty lines and lines starting with '#', so an index into the result is a row number of
// the table itself.
std::vector<std::string> DataLines(const std::string &path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') lines.push_back(line);
    return lines;
}

QSignatureSet *ReadOrFail(const std::string &path)
{
    QErrReport *report = nullptr;
    QSignatureSet *set = ReadSignatures(path, &report);
    EXPECT_NE(set, nullptr) << TakeReport(&report);
    return set;
}

// A column vector with one row per band; the caller has to delete it.
QBaseData *MeanVector(const QSignature *s)
{
    QBaseData *v = qgda_BaseDataCreate(s->bandCount, 1, QGDA_DOUBLE, 1, 0, nullptr);
    for (int b = 0; b < s->bandCount; b++) v->data[b] = s->stats[b].mean;
    return v;
}

// Both signatures must have the same number of bands, as the work space is sized from the first
// alone. A missing inverse is passed on as null, and even then no report is expected: the result
// itself shows it by being NaN.
double Divergence(const QSignature *a, const QSignature *b)
{
    QErrReport *report = nullptr;
    QSeparabilityTemp *temp = qsig_SeparabilityTempCreate(a->bandCount, &report);
    QBaseData *ma = MeanVector(a), *mb = MeanVector(b);
    double d = qsig_SeparabilityCalculatePair_Div(temp, a->covariance, qsig_SignatureInverse(a), b->covariance,
                                                  qsig_SignatureInverse(b), ma, mb, &report);
    EXPECT_EQ(report, nullptr);
    qsig_SeparabilityTempFree(temp);
    qgda_BaseDataDelete(ma, nullptr);
    qgda_BaseDataDelete(mb, nullptr);
    return d;
}

} // namespace

TEST(GrassSample, ReadsClassesAndInversesMatchReference)
{
    HeapBalance balance;
    QSignatureSet *set = ReadOrFail(SharedPath(kGrassSample + ".sig"));
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->count, 6);
    ASSERT_EQ(set->bandCount, 4);
    EXPECT_EQ(set->attribute, 1);
    EXPECT_STREQ(set->bandNames[3], "a_b4");
    EXPECT_STREQ(qsig_SignatureAt(set, 4)->name, "bare soil");
    EXPECT_EQ(qsig_SignatureAt(set, 5)->pointCount, 2500);
    // Exact comparison is right here, because both sides are the double nearest to the same
    // decimal text.
    EXPECT_EQ(qsig_SignatureAt(set, 5)->stats[0].mean, 55.23);
    // The file holds only the lower triangle, so this upper entry is the mirrored first value of
    // the fourth row.
    EXPECT_EQ(QGDA_AT(qsig_SignatureAt(set, 0)->covariance, 0, 3), -1.17369);
    std::vector<std::string> rows = DataLines(SharedPath(kGrassSample + ".inverse.txt"));
    ASSERT_EQ(rows.size(), 24u);
    for (int c = 0; c < 6; c++) {
        const QBaseData *inverse = qsig_SignatureInverse(qsig_SignatureAt(set, c));
        ASSERT_NE(inverse, nullptr);
        for (int i = 0; i < 4; i++) {
            std::istringstream row(rows[c * 4 + i]);
            for (int j = 0; j < 4; j++) {
                double expected;
                row >> expected;
                // The tolerance scales with the diagonal element of the row, since an off-diagonal
                // entry close to zero would make a tolerance relative to itself too strict.
                EXPECT_NEAR(QGDA_AT(inverse, i, j), expected, 1e-13 * std::fabs(QGDA_AT(inverse, i, i)))
                    << "class " << c << " (" << i << ", " << j << ")";
            }
        }
    }
    qsig_SignatureArrayDelete(set, nullptr);
}

TEST(GrassSample, DivergenceMatchesReferenceTable)
{
    HeapBalance balance;
    QSignatureSet *set = ReadOrFail(SharedPath(kGrassSample + ".sig"));
    ASSERT_NE(set, nullptr);
    std::vector<std::string> rows = DataLines(SharedPath(kGrassSample + ".separability.txt"));
    // Six classes form 6 * 5 / 2 = 15 unordered pairs.
    ASSERT_EQ(rows.size(), 15u);
    for (const std::string &line : rows) {
        std::istringstream row(line);
        int i, j;
        double expected;
        row >> i >> j >> expected;
        // The table counts classes from 1, the set from 0.
        const QSignature *a = qsig_SignatureAt(set, i - 1), *b = qsig_SignatureAt(set, j - 1);
        EXPECT_NEAR(Divergence(a, b), expected, 1e-12 * expected) << i << " " << j;
        // The divergence is symmetric, so swapping the classes must give the same table value.
        EXPECT_NEAR(Divergence(b, a), expected, 1e-12 * expected) << j << " " << i;
    }
    EXPECT_EQ(Divergence(qsig_SignatureAt(set, 2), qsig_SignatureAt(set, 2)), 0.0);
    /* Without an inverse the divergence is NaN, not a crash. */
    QSignature *water = qsig_SignatureAt(set, 0);
    // The calls above have already had this inverse computed and stored, so it is no longer
    // pending and is not computed again once removed. The pointer is cleared because deleting the
    // set would otherwise free the matrix twice.
    qgda_BaseDataDelete(water->inverseCovariance, nullptr);
    water->inverseCovariance = nullptr;
    EXPECT_TRUE(std::isnan(Divergence(water, qsig_SignatureAt(set, 1))));
    qsig_SignatureArrayDelete(set, nullptr);
}

namespace {

struct EnviLayoutCase {
    const char *label;
    int dataType;  /* 4 float32 or 5 float64 */
    int byteOrder; /* 0 little, 1 big */
    int offset;    /* header bytes before the spectra */
    // True passes the header's path to the reader, false the data's; either way the reader has to
    // find the other file.
    bool nameHeader;
};

std::vector<float> SampleValues()
{
    std::ifstream in(SharedPath(kEnviSample + ".sli"), std::ios::binary);
    // 12 spectra of 6 bands, stored one whole spectrum after another.
    std::vector<float> values(72);
    in.read(reinterpret_cast<char *>(values.data()), 72 * sizeof(float)); /* little-endian, as this machine */
    return values;
}

template <typename T> void AppendValue(std::string &out, T value, bool big)
{
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    for (size_t i = 0; i < sizeof(T); i++) out += bytes[big ? sizeof(T) - 1 - i : i];
}

/* The sample's header with the layout of the case, and data to match. */
std::string WriteVariant(const ScratchDir &dir, const EnviLayoutCase &c)
{
    std::ifstream in(SharedPath(kEnviSample + ".hdr"));
    std::string header(std::istreambuf_iterator<char>(in), {});
    auto replace = [&](const std::string &from, const std::string &to) {
        // A pattern missing from the sample header makes replace throw, so a variant cannot pass
        // with its layout unchanged.
        header.replace(header.find(from), from.size(), to);
    };
    replace("data type = 4", "data type = " + std::to_string(c.dataType));
    replace("byte order = 0", "byte order = " + std::to_string(c.byteOrder));
    replace("header offset = 0", "header offset = " + std::to_string(c.offset));
    // The filler is not zero, so a reader that ignored the offset would produce wrong values
    // rather than harmless zeros.
    std::string data(static_cast<size_t>(c.offset), 'x');
    for (float v : SampleValues()) {
        // Widening a float to double is exact, so the float64 variants can be held to the same
        // values without a tolerance.
        if (c.dataType == 4) AppendValue(data, v, c.byteOrder == 1);
        else AppendValue(data, static_cast<double>(v), c.byteOrder == 1);
    }
    std::string hdr = dir.File("lib.hdr", header), sli = dir.File("lib.sli", data);
    return c.nameHeader ? hdr : sli;
}

} // namespace

TEST(EnviSample, NamesBandsAndValues)
{
    HeapBalance balance;
    QSignatureSet *set = ReadOrFail(SharedPath(kEnviSample + ".sli"));
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->count, 12);
    ASSERT_EQ(set->bandCount, 6);
    EXPECT_STREQ(qsig_SignatureAt(set, 0)->name, "deep water");
    EXPECT_STREQ(qsig_SignatureAt(set, 11)->name, "urban sparse");
    // The name keeps the header's text, including ".0", and is not a number printed again.
    EXPECT_STREQ(set->bandNames[0], "482.0");
    std::vector<float> values = SampleValues();
    for (int i = 0; i < 12; i++) {
        const QSignature *s = qsig_SignatureAt(set, i);
        // A spectral library holds spectra only, so there is nothing to invert and no point count
        // to report.
        EXPECT_EQ(s->covariance, nullptr);
        EXPECT_EQ(qsig_SignatureInverse(s), nullptr);
        EXPECT_EQ(s->pointCount, 0);
        for (int b = 0; b < 6; b++) EXPECT_EQ(s->stats[b].mean, static_cast<double>(values[i * 6 + b]));
    }
    qsig_SignatureArrayDelete(set, nullptr);
}

TEST(EnviSample, EveryLayoutReadsTheSameValues)
{
    // The offset of 7 puts the doubles at odd positions in the file, so the reader may not count
    // on aligned data.
    const EnviLayoutCase cases[] = {
        {"float32 little, named by header", 4, 0, 0, true},
        {"float32 big", 4, 1, 0, false},
        {"float64 little with offset", 5, 0, 128, false},
        {"float64 big with offset, named by header", 5, 1, 7, true},
    };
    std::vector<float> values = SampleValues();
    for (const EnviLayoutCase &c : cases) {
        SCOPED_TRACE(c.label);
        HeapBalance balance;
        ScratchDir dir;
        QSignatureSet *set = ReadOrFail(WriteVariant(dir, c));
        ASSERT_NE(set, nullptr);
        ASSERT_EQ(set->count * set->bandCount, 72);
        // Value 13 belongs to spectrum 13 / 6 = 2 and band 13 % 6 = 1, both counted from 0.
        for (int i = 0; i < 72; i++) EXPECT_EQ(qsig_SignatureAt(set, i / 6)->stats[i % 6].mean, values[i]);
        qsig_SignatureArrayDelete(set, nullptr);
    }
}
