// `sigarbor train --format grass` against GRASS's own i.gensig on the same
// image and class raster: several data types, tiled and striped files, one
// image given as single-band files. Skipped when grass is not installed.
#include "tests/imagery/imagery_fixture.h"

#include <cmath>
#include <cstdint>
#include <fstream>

#include <gdal_priv.h>

namespace {

/* A value that depends on band, position and class, never a nodata value. */
double Sample(int band, int x, int y, double scale, double offset)
{
    // Unsigned products: they wrap where int ones would overflow.
    uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u ^
                 static_cast<uint32_t>(band + 1) * 83492791u;
    // Mixes the high bits down before the modulo, so neighbouring pixels get unrelated noise. The
    // product is unsigned as well, so it wraps in a defined way.
    h = (h ^ (h >> 13)) * 0x5bd1e995u;
    double noise = static_cast<double>(h % 10007) / 10007.0;
    // The noise lies in 0 up to but not including 1, and class and band shift it so that
    // signatures differ. For int16_striped with noise 0.5, class 2 and band 1 the factor is 0.5 +
    // 0.6 + 0.05 = 1.15, and the value is -1500 + 2000 * 1.15 = 800.
    return offset + scale * (noise + 0.3 * TrainingClassAt(x, y) + 0.05 * band);
}

// One image to train on. The label is the stem of the image and signature file names, and it
// reaches the GRASS script unquoted, so keep blanks, commas and shell characters out of it. A
// comma would also make GrassScript take a single file for a list of files.
struct GrassCase {
    const char *label;
    const char *type;
    std::vector<const char *> options;
    double scale, offset;
    bool singleBandFiles;  // the image as IMAGE,IMAGE,IMAGE
};

// The position in this table ties the results together: case i is imported as img<i>, and its
// GRASS result is copied to grass<i>.sig. The first case must be a single file, because its path
// is also used to create the GRASS location.
const GrassCase grassCases[] = {
    {"byte_tiled", "Byte", {"TILED=YES", "BLOCKXSIZE=16", "BLOCKYSIZE=16", "PHOTOMETRIC=MINISBLACK"}, 150, 10, false},
    {"int16_striped", "Int16", {"BLOCKYSIZE=7"}, 2000, -1500, false},
    {"uint16_tiled_deflate", "UInt16", {"TILED=YES", "BLOCKXSIZE=16", "BLOCKYSIZE=16", "COMPRESS=DEFLATE"}, 40000, 100, false},
    {"float32_striped", "Float32", {"BLOCKYSIZE=1", "INTERLEAVE=BAND"}, 0.75, -0.2, false},
    {"float64_tiled", "Float64", {"TILED=YES", "BLOCKXSIZE=32", "BLOCKYSIZE=16"}, 1e4, 3e3, false},
    {"uint16_files", "UInt16", {}, 30000, 5, true},
};

// Indexed by category value. The names must agree with the rules that GrassScript pipes into
// r.category, since the class names of both results are compared as strings.
const char *classNames[] = {"", "water", "forest", "urban", "bare soil"};

/* The class raster: Byte, 0 = nodata, with category names. */
void WriteClassRaster(const std::string &path)
{
    RasterRecipe recipe = ClassRasterSpec();
    recipe.hasNodata = true;
    WriteRaster(path, recipe);
    GDALDataset *ds = GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_UPDATE);
    // GDAL takes the names as a list ended by a null pointer, so the last entry has to stay. The
    // cast below only fits the list to the parameter type.
    const char *names[] = {classNames[0], classNames[1], classNames[2], classNames[3], classNames[4], nullptr};
    ds->GetRasterBand(1)->SetCategoryNames(const_cast<char **>(names));
    // Closing writes the names to disk. It has to come before sigarbor and GRASS open the file.
    GDALClose(ds);
}

/* The IMAGE argument for case c: one file, or one file per band. */
std::string WriteCaseImage(const std::string &folder, const GrassCase &c)
{
    RasterRecipe recipe;
    recipe.type = c.type;
    recipe.options = c.options;
    recipe.value = [c](int b, int x, int y) { return Sample(b, x, y, c.scale, c.offset); };
    if (!c.singleBandFiles) {
        std::string path = folder + "/" + c.label + ".tif";
        WriteRaster(path, recipe);
        return path;
    }
    std::string list;
    for (int b = 0; b < 3; b++) {
        RasterRecipe one = recipe;
        one.bands = 1;
        // Each file has a single band, so the band argument is ignored and the captured b is used
        // instead. The three files then hold the same values as bands 1 to 3 of one file would.
        one.value = [c, b](int, int x, int y) { return Sample(b, x, y, c.scale, c.offset); };
        // GrassScript cuts the last six characters, such as "b1.tif", to find the sibling files.
        // Change this ending and that cut together.
        std::string path = folder + "/" + c.label + "_b" + std::to_string(b + 1) + ".tif";
        WriteRaster(path, one);
        list += (b ? "," : "") + path;
    }
    return list;
}

/* One GRASS session for every case: import, group, i.gensig, copy out. */
std::string GrassScript(const std::string &folder, const std::vector<std::string> &images)
{
    // With set -e a failing import or i.gensig ends the script with a non-zero status, which the
    // test checks. The region is set from the class raster before any signature is computed, so
    // GRASS works on the pixel grid of the training data. The shell variable sig holds the
    // directory where i.gensig leaves its files.
    std::string script = "set -e; cd " + ShellQuote(folder) + "; r.in.gdal -o --quiet input=train.tif output=train;"
                         " g.region raster=train; printf '1:water\\n2:forest\\n3:urban\\n4:bare soil\\n' |"
                         " r.category train separator=: rules=-; sig=$(g.gisenv get=GISDBASE)/$(g.gisenv get=LOCATION_NAME)/"
                         "$(g.gisenv get=MAPSET)/signatures/sig;";
    for (size_t i = 0; i < images.size(); i++) {
        std::string n = std::to_string(i), maps;
        // A comma means the image was written as one file per band, and each file then has to be
        // imported as a map of its own.
        if (images[i].find(',') == std::string::npos) {
            script += " r.in.gdal -o --quiet input=" + images[i] + " output=img" + n + ";";
            // r.in.gdal names the maps of a multi-band file by appending the band number to the
            // output name.
            maps = "img" + n + ".1,img" + n + ".2,img" + n + ".3";
        } else {
            for (int b = 1; b <= 3; b++) {
                std::string file = images[i].substr(0, images[i].find(',')), band = "img" + n + "_" + std::to_string(b);
                // Rebuilds each path from the first one in the list: "uint16_files_b1.tif" loses
                // "b1.tif" and gains "b2.tif" for the second band. This works for single-digit
                // band numbers.
                file = file.substr(0, file.size() - 6) + "b" + std::to_string(b) + ".tif";
                script += " r.in.gdal -o --quiet input=" + file + " output=" + band + ";";
                maps += (b > 1 ? "," : "") + band;
            }
        }
        // The result is copied into the test folder because the temporary location is gone once
        // the GRASS session ends.
        script += " i.group --quiet group=g" + n + " subgroup=s input=" + maps + "; i.gensig --quiet trainingmap=train group=g" + n +
                  " subgroup=s signaturefile=ref" + n + "; cp \"$sig/ref" + n + "/sig\" grass" + n + ".sig;";
    }
    return script;
}

/* Equal at the 6 significant digits both files print. */
void ExpectSixDigits(double ours, double grass, double scale, const std::string &what)
{
    // The first term is relative: two means near 1000 may differ by about 0.006. The second gives
    // a small floor for covariances close to zero, where a purely relative limit would shrink to
    // nothing.
    EXPECT_LE(std::fabs(ours - grass), 6e-6 * std::max(std::fabs(ours), std::fabs(grass)) + 1e-9 * scale)
        << what << ": sigarbor " << ours << ", i.gensig " << grass;
}

void ExpectSameSignatures(const QSignatureSet *ours, const QSignatureSet *grass, const std::string &label)
{
    // Both counts must agree before the loops run, because they index both sets with the sizes of
    // ours.
    ASSERT_EQ(ours->count, grass->count) << label;
    ASSERT_EQ(ours->bandCount, grass->bandCount) << label;
    for (int i = 0; i < ours->count; i++) {
        // Classes are paired by position, so the two files must also list them in the same order.
        const QSignature *a = qsig_SignatureAt(ours, i), *b = qsig_SignatureAt(grass, i);
        std::string what = label + " class " + b->name;
        EXPECT_STREQ(a->name, b->name) << label;
        EXPECT_EQ(a->pointCount, b->pointCount) << what;
        // Scale 0 turns the floor off, which leaves a purely relative comparison for means.
        for (int k = 0; k < ours->bandCount; k++) ExpectSixDigits(a->stats[k].mean, b->stats[k].mean, 0, what + " mean");
        // A covariance matrix is symmetric, so the lower triangle with its diagonal covers each
        // pair of bands once.
        for (int r = 0; r < ours->bandCount; r++)
            for (int c = 0; c <= r; c++) {
                // The product of the two standard deviations is the largest size this covariance
                // can have. Variances 4 and 9 give a scale of 6, hence a floor of 6e-9.
                double scale = std::sqrt(QGDA_AT(b->covariance, r, r) * QGDA_AT(b->covariance, c, c));
                ExpectSixDigits(QGDA_AT(a->covariance, r, c), QGDA_AT(b->covariance, r, c), scale, what + " covariance");
            }
    }
}

TEST(TrainAgainstGrass, EqualsIGensigForEachTypeAndLayout)
{
    if (!HaveProgram("grass")) GTEST_SKIP() << "GRASS GIS is not installed";
    std::string folder = TempDir();
    WriteClassRaster(folder + "/train.tif");
    std::vector<std::string> images;
    // Runs sigarbor on all cases first and collects the image arguments in table order, so that
    // one GRASS session can then handle them together.
    for (const GrassCase &c : grassCases) {
        images.push_back(WriteCaseImage(folder, c));
        std::string out = folder + "/" + c.label + ".sig";
        CommandRun run = RunSigarbor("train " + ShellQuote(images.back()) + " " + ShellQuote(folder + "/train.tif") +
                                          " -o " + ShellQuote(out) + " --format grass --threads 3");
        ASSERT_EQ(run.status, 0) << c.label << ": " << run.out;
    }
    std::string first = images[0];
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // script before bash reads it.
    std::ofstream(folder + "/run.sh") << GrassScript(folder, images) << "\n";
    CommandRun grass = RunAndCapture("cd " + ShellQuote(folder) + " && grass --tmp-location " + ShellQuote(first) +
                                          " --exec bash run.sh 2>&1");
    ASSERT_EQ(grass.status, 0) << GrassScript(folder, images) << "\n" << grass.out;
    // The index selects the case label for our file and the number in the name of the GRASS file,
    // so the images must stay in the order of grassCases.
    for (size_t i = 0; i < images.size(); i++) {
        QSignatureSet *ours = ReadSignatures(folder + "/" + grassCases[i].label + ".sig");
        QSignatureSet *theirs = ReadSignatures(folder + "/grass" + std::to_string(i) + ".sig");
        ASSERT_TRUE(ours && theirs);
        ExpectSameSignatures(ours, theirs, grassCases[i].label);
        qsig_SignatureArrayDelete(ours, nullptr);
        qsig_SignatureArrayDelete(theirs, nullptr);
    }
}

} // namespace
