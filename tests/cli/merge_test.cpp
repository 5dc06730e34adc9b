// `sigarbor merge`: the groups of a cut are the clusters `sigarbor cluster
// --cut-count` prints; refused groups write nothing; a GRASS file goes back
// to GRASS and reads again with the pooled statistics.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/pooling.h"
#include "tests/support/commands.h"
#include "tests/support/paths.h"

namespace {

// The caller owns the returned set and deletes it with qsig_SignatureArrayDelete. Tests check for
// null before use, because the error report is dropped here and gives no reason for a failed read.
QSignatureSet *Read(const std::string &path)
{
    QErrReport *slot = nullptr;
    QSignatureSet *set = qsig_SignatureArrayRead(path.c_str(), nullptr, nullptr, qint_GetInit(), &slot);
    qerr_DeleteErrorReportEx(&slot);
    return set;
}

// Signature names of the merge that the cut printed by `cluster` implies:
// each cluster of two or more in the place of its first member, named by its
// members joined with '+', the others as they are.
std::vector<std::string> NamesFromClusterCut(const std::string &csv)
{
    std::istringstream in(csv);
    std::string line;
    std::getline(in, line);  // index,name,cluster
    std::vector<std::string> names;
    std::vector<int> cluster;
    while (std::getline(in, line)) {
        // The name is what lies between the first and the last comma: in "0,water,3" these are at
        // 1 and 7, which gives the five characters "water" and cluster 3. CSV quotes are not
        // undone, so this suits only class names that are printed bare.
        size_t first = line.find(','), last = line.rfind(',');
        names.push_back(line.substr(first + 1, last - first - 1));
        cluster.push_back(std::stoi(line.substr(last + 1)));
    }
    std::map<int, std::string> joined;
    std::vector<int> order;
    std::map<int, int> size;
    for (size_t i = 0; i < names.size(); ++i) {
        // A new map entry starts at 0, so a cluster is added to order only when its first member
        // is met. Walking the map instead would sort by cluster number and lose the place of the
        // first member.
        if (!size[cluster[i]]++) order.push_back(cluster[i]);
        // For water in 1, forest in 2 and urban in 1, order becomes 1, 2 and the result is
        // "water+urban", "forest".
        joined[cluster[i]] += (joined[cluster[i]].empty() ? "" : "+") + names[i];
    }
    std::vector<std::string> expected;
    for (int c : order) expected.push_back(joined[c]);
    return expected;
}

TEST(Merge, GroupsOfACutAreTheClustersThatClusterPrints)
{
    const std::string sample = SamplePath("landcover-40.qsig"), out = TempDir() + "/merged.qsig";
    const char *trees[] = {"--cut-count 8", "--cut-count 8 --linkage average", "--cut-count 3 --linkage ward",
                           "--cut-count 12 --distance divergence --linkage complete", "--cut-count 40",
                           "--cut-count 1 --linkage centroid"};
    // Every pass writes the same output file, so the status of the merge is asserted before the
    // file is read; otherwise the result of the previous options could be compared.
    for (const char *tree : trees) {
        CommandRun cut = RunAndCapture(SigarborBinary() + " cluster " + sample + " " + tree);
        ASSERT_EQ(cut.status, 0) << tree;
        // The same option text goes to both commands, so they cut the tree under the same linkage
        // and distance.
        CommandRun merge = RunAndCapture(SigarborBinary() + " merge " + sample + " " + tree + " -o " + out);
        ASSERT_EQ(merge.status, 0) << tree;
        QSignatureSet *merged = Read(out);
        ASSERT_NE(merged, nullptr) << tree;
        // This compares the names and their order, not the pooled statistics.
        EXPECT_EQ(SignatureNames(merged), NamesFromClusterCut(cut.out)) << tree;
        qsig_SignatureArrayDelete(merged, nullptr);
    }
}

TEST(Merge, PrintsTheTableOfPooledClasses)
{
    const std::string out = TempDir() + "/merged.qsig";
    // The single quotes keep the semicolon between the groups from ending the shell command. The
    // first group brings its own name, wet; the second has none and gets its members joined with
    // '+'.
    CommandRun merge = RunAndCapture(SigarborBinary() + " merge " + SamplePath("landcover-6.qsig") +
                                          " --groups 'wet=water,urban;forest,grassland' -o " + out);
    ASSERT_EQ(merge.status, 0);
    QSignatureSet *merged = Read(out);
    ASSERT_NE(merged, nullptr);
    QSignatureSet *original = Read(SamplePath("landcover-6.qsig"));
    std::map<std::string, int> points;
    // Point counts are looked up by name in the sample, so the expected sums follow the sample
    // when its counts change.
    for (int i = 0; i < original->count; ++i) points[qsig_SignatureAt(original, i)->name] = qsig_SignatureAt(original, i)->pointCount;
    // The members column is in CSV quotes because it contains commas; the names have none and stay
    // bare.
    const std::string expected = "name,members,points\n"
                                 "wet,\"water,urban\"," + std::to_string(points["water"] + points["urban"]) + "\n"
                                 "forest+grassland,\"forest,grassland\"," +
                                 std::to_string(points["forest"] + points["grassland"]) + "\n";
    EXPECT_EQ(merge.out, expected);
    // Each group of two becomes one class, so two groups take two from the count: 6 classes become
    // 4.
    EXPECT_EQ(merged->count, original->count - 2);
    qsig_SignatureArrayDelete(merged, nullptr);
    qsig_SignatureArrayDelete(original, nullptr);
}

TEST(Merge, RefusalsExitWith2AndWriteNothing)
{
    struct Case {
        std::string options;
        std::string message;
    };
    const std::string dir = TempDir(), out = dir + "/merged.qsig", sample = SamplePath("landcover-6.qsig");
    // The cut counts 0 and 7 fail at different checks: 0 is outside the range the option accepts
    // at all, while 7 is a valid number but more than the six classes of the sample.
    const Case cases[] = {
        {"--groups 'water,lake' -o " + out, "no class is named 'lake'"},
        {"--groups 'water,forest;forest,urban' -o " + out, "'forest' is in two groups"},
        {"--groups 'water' -o " + out, "a group of one: 'water'"},
        {"--cut-count 0 -o " + out, "--cut-count: expected a whole number from 1 to 2000000, not '0'"},
        {"--cut-count 7 -o " + out, "the cut count 7 is outside 1..6"},
        {"--cut-count 2 --groups 'water,forest' -o " + out, "give exactly one of --cut-count, --cut-height and --groups"},
        {"--cut-count 2", "no output: give -o OUT"},
        {"--cut-count 2 --format envi -o " + out, "--format: expected native or grass, not 'envi'"},
        {"--cut-count 2 --linkage nearest -o " + out, "--linkage: expected a linkage"},
        {"--cut-count 2 -o /nonexistent/merged.qsig", "cannot write '/nonexistent/merged.qsig'"},
    };
    for (const Case &c : cases) {
        std::string error;
        EXPECT_EQ(RunCommand(SigarborBinary() + " merge " + sample + " " + c.options, &error), 2) << c.options;
        EXPECT_NE(error.find("sigarbor merge: " + c.message), std::string::npos) << c.options << "\n" << error;
        // All cases share one folder that starts without the output, so a file written by one
        // refused merge would also fail the cases after it.
        EXPECT_NE(RunCommand("test -e " + out), 0) << c.options;
    }
    // A spectral library holds means only: the pooled classes have no
    // covariance, which a GRASS file must have.
    const std::string envi = SourceDir() + "/tests/data/shared/samples/envi/envi_sli_6bands_12spectra_le_f32.sli";
    std::string error;
    EXPECT_EQ(RunCommand(SigarborBinary() + " merge " + envi + " --cut-count 4 --format grass -o " + out, &error), 2);
    EXPECT_EQ(error.find(".merged"), std::string::npos) << "the message names the temporary file: " << error;
    EXPECT_NE(error.find("has no covariance, which a GRASS signature file must hold"), std::string::npos) << error;
    // ls -A lists hidden files too, and grep exits with 1 when it gets no line, so 1 means the
    // folder is empty. This must come before the next merge, which succeeds and writes there.
    EXPECT_EQ(RunCommand("ls -A " + dir + " | grep -q ."), 1) << "a file is left in " << dir;
    // The same input and cut succeed once --format grass is left out, which shows that the format
    // caused the refusal.
    EXPECT_EQ(RunCommand(SigarborBinary() + " merge " + envi + " --cut-count 4 -o " + out + " >/dev/null", &error), 0)
        << error;
}

TEST(Merge, GrassFileMergedAndWrittenBackAsGrass)
{
    const std::string grass = SourceDir() + "/samples/grass/grass82_sig_4bands_6classes.sig";
    const std::string out = TempDir() + "/merged.sig";
    std::string error;
    ASSERT_EQ(RunCommand(SigarborBinary() + " merge " + grass + " --groups 'water,urban;forest,grassland' --format grass -o " +
                             out + " >/dev/null", &error), 0) << error;
    std::ifstream file(out);
    std::string first, second, bands;
    std::getline(file, first);
    std::getline(file, second);
    std::getline(file, bands);
    EXPECT_EQ(first, "1");
    EXPECT_EQ(second.substr(0, 1), "#");
    EXPECT_EQ(bands, "a_b1 a_b2 a_b3 a_b4 ");  // the band names line of GRASS 8 is kept

    QSignatureSet *original = Read(grass), *merged = Read(out);
    ASSERT_NE(original, nullptr);
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(merged->attribute, 1);  // read as a GRASS file again
    std::vector<MergeGroup> groups;
    // The groups are the same text the command was given. The expected set is pooled in memory and
    // never written as text, so it keeps full precision.
    ASSERT_TRUE(ParseMergeGroups("water,urban;forest,grassland", SignatureNames(original), &groups, &error)) << error;
    QSignatureSet *expected = MergeSignatureGroups(original, groups, nullptr);
    ASSERT_NE(expected, nullptr);
    // Equal name lists also mean equal counts, so the loop can use one index for both sets.
    ASSERT_EQ(SignatureNames(merged), SignatureNames(expected));
    for (int i = 0; i < merged->count; ++i) {
        const QSignature *a = qsig_SignatureAt(merged, i), *b = qsig_SignatureAt(expected, i);
        EXPECT_EQ(a->pointCount, b->pointCount) << a->name;
        // GRASS files hold 6 significant digits.
        for (int k = 0; k < merged->bandCount; ++k)
            EXPECT_NEAR(a->stats[k].mean, b->stats[k].mean, 5e-6 * std::fabs(b->stats[k].mean)) << a->name;
        ASSERT_NE(a->covariance, nullptr);
        // Covers the full square, 16 values for 4 bands. Rounding to 6 significant digits moves a
        // value by at most 5e-6 of its size: 123.456789 becomes 123.457, off by 0.00021 where
        // 0.00062 is allowed. An expected 0 must come back as exactly 0.
        for (int k = 0; k < merged->bandCount * merged->bandCount; ++k)
            EXPECT_NEAR(a->covariance->data[k], b->covariance->data[k], 5e-6 * std::fabs(b->covariance->data[k])) << a->name;
        // Only the presence of the inverse is compared, since inverting rounded covariances can
        // enlarge the error beyond the tolerance used above.
        EXPECT_EQ(a->inverseCovariance != nullptr, b->inverseCovariance != nullptr) << a->name;
    }
    for (QSignatureSet *s : {original, merged, expected}) qsig_SignatureArrayDelete(s, nullptr);
}

}  // namespace
