// What `sigarbor train` reads: the same pixels in every file layout give the
// same signatures, polygons give the classes of the raster they came from,
// nodata and masked pixels are skipped, and large values keep their digits.
#include "tests/imagery/imagery_fixture.h"

#include <cmath>
#include <fstream>
#include <map>

#include <gdal_priv.h>
#include <gdal_rat.h>


namespace {

// With classes 0 to 4 and bands 0 to 2 the result stays between 63 and 151. The nodata test relies
// on this: times ten, no good pixel can equal one of its bad values 0, -9999 or 7.
double Wave(int band, int x, int y) { return 100 + 37 * std::sin(0.7 * x + 1.3 * y + band) + 3 * TrainingClassAt(x, y) + band; }

RasterRecipe ImageSpec()
{
    RasterRecipe recipe;
    recipe.type = "Float32";
    recipe.value = Wave;
    return recipe;
}

void WriteClassRaster(const std::string &path) { WriteRaster(path, ClassRasterSpec()); }

// Runs the program once and reads back what it wrote. The caller owns the returned set and frees
// it with qsig_SignatureArrayDelete. A failed run gives a null pointer, so check the result before
// looking into it.
QSignatureSet *Train(const std::string &image, const std::string &training, const std::string &extra = "")
{
    static int made = 0;
    // The output goes next to the training file, whose path must therefore contain a slash. The
    // running number keeps several results of one test from overwriting each other.
    std::string out = training.substr(0, training.rfind('/')) + "/trained" + std::to_string(++made) + ".qsig";
    CommandRun run = RunSigarbor("train " + ShellQuote(image) + " " + ShellQuote(training) + " -o " + ShellQuote(out) +
                                      " " + extra);
    // EXPECT rather than ASSERT, because the fatal form returns without a value and does not
    // compile in a function that returns one.
    EXPECT_EQ(run.status, 0) << run.out;
    return run.status == 0 ? ReadSignatures(out) : nullptr;
}

/* Same classes, counts and (to rounding of the summation order) values. */
void ExpectSameSets(const QSignatureSet *a, const QSignatureSet *b, double tolerance, const std::string &label)
{
    ASSERT_TRUE(a && b) << label;
    ASSERT_EQ(a->count, b->count) << label;
    for (int i = 0; i < a->count; i++) {
        const QSignature *s = qsig_SignatureAt(a, i), *t = qsig_SignatureAt(b, i);
        EXPECT_STREQ(s->name, t->name) << label;
        EXPECT_EQ(s->pointCount, t->pointCount) << label << " " << s->name;
        for (int k = 0; k < a->bandCount; k++)
            EXPECT_NEAR(s->stats[k].mean, t->stats[k].mean, tolerance * std::fabs(t->stats[k].mean)) << label;
        // The limit is a fraction of the first band's variance, not of the entry itself. A
        // covariance near zero would otherwise have to match almost bit for bit.
        for (int k = 0; k < a->bandCount * a->bandCount; k++)
            EXPECT_NEAR(s->covariance->data[k], t->covariance->data[k], tolerance * std::fabs(t->covariance->data[0])) << label;
    }
}

struct LayoutCase {
    const char *label;
    const char *driver;
    const char *file;
    std::vector<const char *> options;
};

TEST(TrainInputs, EveryFileLayoutGivesTheSameSignatures)
{
    const LayoutCase cases[] = {
        {"tiled GeoTIFF", "GTiff", "tiled.tif", {"TILED=YES", "BLOCKXSIZE=16", "BLOCKYSIZE=16"}},
        {"striped deflate GeoTIFF", "GTiff", "striped.tif", {"COMPRESS=DEFLATE", "BLOCKYSIZE=3"}},
        {"band-interleaved GeoTIFF", "GTiff", "bands.tif", {"INTERLEAVE=BAND"}},
        {"ENVI", "ENVI", "image.img", {}},
    };
    std::string folder = TempDir();
    WriteClassRaster(folder + "/classes.tif");
    RasterRecipe recipe = ImageSpec();
    WriteRaster(folder + "/reference.tif", recipe);
    // The reference is trained with one thread and the layouts below with four, so the comparison
    // also shows that dividing the work does not change the result.
    QSignatureSet *reference = Train(folder + "/reference.tif", folder + "/classes.tif", "--threads 1");
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(reference->count, 4);
    for (const LayoutCase &c : cases) {
        // The copy keeps the pixel function and the type. Just the driver and the creation options
        // change, so any difference in the signatures comes from how the file is read.
        RasterRecipe layout = recipe;
        layout.driver = c.driver;
        layout.options = c.options;
        WriteRaster(folder + "/" + c.file, layout);
        QSignatureSet *set = Train(folder + "/" + c.file, folder + "/classes.tif", "--threads 4");
        ExpectSameSets(set, reference, 1e-12, c.label);
        qsig_SignatureArrayDelete(set, nullptr);
    }
    // A VRT over the reference, and the three bands as three files.
    ASSERT_EQ(RunAndCapture("gdal_translate -q -of VRT " + ShellQuote(folder + "/reference.tif") + " " +
                            ShellQuote(folder + "/image.vrt")).status, 0);
    // The VRT stores a reference to reference.tif rather than pixels of its own, so that file must
    // still be in the folder when this runs.
    QSignatureSet *vrt = Train(folder + "/image.vrt", folder + "/classes.tif");
    ExpectSameSets(vrt, reference, 1e-12, "VRT");
    qsig_SignatureArrayDelete(vrt, nullptr);
    qsig_SignatureArrayDelete(reference, nullptr);
}

TEST(TrainInputs, GeoPackagePolygonsInAnotherCrsGiveTheRasterClasses)
{
    std::string folder = TempDir();
    WriteClassRaster(folder + "/classes.tif");
    WriteRaster(folder + "/image.tif", ImageSpec());
    // The polygons are written in EPSG:4326, geographic coordinates, while the image is projected.
    // Training has to transform them back onto the image grid and still select exactly the pixels
    // of the raster classes.
    PolygonizeToGeoPackage(folder + "/classes.tif", folder + "/training.gpkg", 4326);
    QSignatureSet *fromRaster = Train(folder + "/image.tif", folder + "/classes.tif");
    QSignatureSet *fromPolygons = Train(folder + "/image.tif", folder + "/training.gpkg", "--class-field class");
    ExpectSameSets(fromPolygons, fromRaster, 1e-12, "polygons");
    // A text field names the classes, each distinct value one class.
    QSignatureSet *byLabel = Train(folder + "/image.tif", folder + "/training.gpkg", "--class-field label");
    ASSERT_NE(byLabel, nullptr);
    ASSERT_EQ(byLabel->count, 4);
    // Keyed by name, so the check does not depend on the order in which the text classes come out.
    // The four counts add up to 564 of the 40 x 30 = 1200 pixels; the rest belong to no class.
    std::map<std::string, int> points;
    for (int i = 0; i < byLabel->count; i++) points[qsig_SignatureAt(byLabel, i)->name] = qsig_SignatureAt(byLabel, i)->pointCount;
    EXPECT_EQ(points, (std::map<std::string, int>{{"class 1", 120}, {"class 2", 120}, {"class 3", 180}, {"class 4", 144}}));
    // Names from another field.
    QSignatureSet *named = Train(folder + "/image.tif", folder + "/training.gpkg", "--name-field label");
    ASSERT_NE(named, nullptr);
    // Index 3 is the fourth class, so its number and the name taken from the other field must
    // belong together.
    EXPECT_STREQ(qsig_SignatureAt(named, 3)->name, "class 4");
    for (QSignatureSet *set : {fromRaster, fromPolygons, byLabel, named}) qsig_SignatureArrayDelete(set, nullptr);
}

TEST(TrainInputs, AllTouchedTakesEveryPixelAPolygonTouches)
{
    // Columns 2.6 to 5.4 and rows 1.6 to 3.4: the centres of 2 pixels lie
    // inside, 4 x 3 pixels are touched.
    std::string folder = TempDir();
    // The image uses the standard recipe, and the polygon below is placed in pixel units on its
    // grid.
    WriteRaster(folder + "/image.tif", ImageSpec());
    // Turns pixel coordinates into map coordinates for 30 m pixels with the upper left corner at
    // 500000, 4000000. Rows count downwards, hence the minus sign: column 2.6, row 1.6 becomes
    // 500078, 3999952.
    auto corner = [](double column, double row) {
        return "[" + std::to_string(500000 + 30 * column) + ", " + std::to_string(4000000 - 30 * row) + "]";
    };
    // The ring repeats its first corner at the end, as GeoJSON requires. The temporary stream
    // closes the file at the end of the statement, before training reads it.
    std::ofstream(folder + "/area.geojson")
        << R"({"type": "FeatureCollection", "crs": {"type": "name", "properties": {"name": "urn:ogc:def:crs:EPSG::32633"}},
              "features": [{"type": "Feature", "properties": {"kind": "meadow"}, "geometry": {"type": "Polygon",
              "coordinates": [[)" << corner(2.6, 1.6) << ", " << corner(5.4, 1.6) << ", " << corner(5.4, 3.4) << ", "
        << corner(2.6, 3.4) << ", " << corner(2.6, 1.6) << "]]}}]}\n";
    // Pixel centres lie at half units: 3.5 and 4.5 fall between 2.6 and 5.4, and 2.5 alone falls
    // between 1.6 and 3.4, which gives 2 x 1 pixels. Touched are columns 2 to 5 and rows 1 to 3,
    // which gives 4 x 3 = 12.
    for (auto [extra, points] : {std::pair{"", 2}, std::pair{"--all-touched", 12}}) {
        QSignatureSet *set = Train(folder + "/image.tif", folder + "/area.geojson", extra);
        ASSERT_NE(set, nullptr) << extra;
        // No field is named on the command line, so the class name has to come from the one
        // property the feature has.
        EXPECT_STREQ(qsig_SignatureAt(set, 0)->name, "meadow");
        EXPECT_EQ(qsig_SignatureAt(set, 0)->pointCount, points) << extra;
        qsig_SignatureArrayDelete(set, nullptr);
    }
}

/* Mean and covariance by two plain passes in long double over the pixels
 * that count: the independent computation the engine is checked against. */
struct Reference {
    int64_t count = 0;
    std::vector<long double> mean, covariance;
};

// Recomputes one class from the functions that generated the files, without reading any raster
// back. The value function must therefore give exactly what the file stores for the pixels that
// count, including any rounding. The counts function tells which pixels of the category are valid.
void ExpectMatchesReference(const QSignature *s, const std::function<double(int, int, int)> &value,
                            const std::function<bool(int, int)> &counts, int category, int bands, double tolerance)
{
    Reference r;
    r.mean.assign(static_cast<size_t>(bands), 0.0L);
    r.covariance.assign(static_cast<size_t>(bands * bands), 0.0L);
    // The pixels are collected first because both passes divide by their number.
    std::vector<std::pair<int, int>> pixels;
    for (int y = 0; y < 30; y++)
        for (int x = 0; x < 40; x++)
            if (TrainingClassAt(x, y) == category && counts(x, y)) pixels.push_back({x, y});
    r.count = static_cast<int64_t>(pixels.size());
    // The means must be complete before the second pass, which sums products of deviations from
    // them.
    for (auto [x, y] : pixels)
        for (int i = 0; i < bands; i++) r.mean[static_cast<size_t>(i)] += value(i, x, y) / static_cast<long double>(r.count);
    // Dividing by count - 1 gives the sample covariance: the values 2, 4 and 6 have mean 4 and
    // variance (4 + 0 + 4) / 2 = 4. At least two pixels are needed, or the divisor is zero.
    for (auto [x, y] : pixels)
        for (int i = 0; i < bands; i++)
            for (int j = 0; j < bands; j++)
                r.covariance[static_cast<size_t>(i * bands + j)] += (value(i, x, y) - r.mean[static_cast<size_t>(i)]) *
                                                                    (value(j, x, y) - r.mean[static_cast<size_t>(j)]) /
                                                                    static_cast<long double>(r.count - 1);
    // A different count means that different pixels were used, so comparing means and covariances
    // would say nothing more.
    ASSERT_EQ(s->pointCount, r.count) << s->name;
    for (int i = 0; i < bands; i++)
        EXPECT_NEAR(s->stats[i].mean, static_cast<double>(r.mean[static_cast<size_t>(i)]),
                    tolerance * std::fabs(static_cast<double>(r.mean[static_cast<size_t>(i)])))
            << s->name << " mean " << i;
    // Measured against the variance of the first band, because entries off the diagonal may be
    // close to zero.
    for (int k = 0; k < bands * bands; k++)
        EXPECT_NEAR(s->covariance->data[k], static_cast<double>(r.covariance[static_cast<size_t>(k)]),
                    tolerance * static_cast<double>(r.covariance[0]))
            << s->name << " covariance " << k;
}

// One way of marking pixels invalid. In the cases with a nodata value the bad value equals it; in
// the others the pixel must be dropped because it is NaN or because the mask says so.
struct NodataCase {
    const char *label;
    const char *type;
    bool hasNodata;
    double nodata;
    bool alphaMask;      // a per-dataset mask instead of a nodata value
    double badValue;     // written where a pixel must not count
};

TEST(TrainInputs, NodataMaskedAndNonFinitePixelsAreSkipped)
{
    const NodataCase cases[] = {
        {"UInt16 nodata 0", "UInt16", true, 0, false, 0},
        {"Int16 nodata -9999", "Int16", true, -9999, false, -9999},
        {"Float32 nodata NaN", "Float32", true, NAN, false, NAN},
        {"Float64 NaN without nodata", "Float64", false, 0, false, NAN},
        {"UInt16 with a mask band", "UInt16", false, 0, true, 7},
    };
    // Every fifth pixel of band 2 inside the training areas is bad.
    auto bad = [](int x, int y) { return (x * 7 + y * 3) % 5 == 0; };
    // The rule above marks a pixel bad when 7x + 3y is divisible by 5: (1, 1) gives 10 and is bad,
    // (1, 0) gives 7 and is good.
    for (const NodataCase &c : cases) {
        std::string folder = TempDir();
        WriteClassRaster(folder + "/classes.tif");
        RasterRecipe recipe;
        recipe.type = c.type;
        recipe.hasNodata = c.hasNodata;
        recipe.nodata = c.nodata;
        recipe.options = {"TILED=YES", "BLOCKXSIZE=16", "BLOCKYSIZE=16"};
        // Band index 1 alone is spoiled, yet the whole pixel must drop out of every band, or the
        // counts and covariances would not match. Rounding the tenfold value gives whole numbers
        // that the integer types hold exactly, so the reference can recompute them.
        recipe.value = [&](int b, int x, int y) { return b == 1 && bad(x, y) ? c.badValue : std::round(Wave(b, x, y) * 10); };
        WriteRaster(folder + "/image.tif", recipe);
        // The value 7 is ordinary data for UInt16. Nothing but the mask tells these pixels apart
        // from the others.
        if (c.alphaMask) {
            GDALDataset *ds = GDALDataset::Open((folder + "/image.tif").c_str(), GDAL_OF_RASTER | GDAL_OF_UPDATE);
            // GMF_PER_DATASET makes one mask shared by all bands, so writing it through band 1 is
            // enough. In a mask 0 means invalid and 255 valid.
            ASSERT_EQ(ds->CreateMaskBand(GMF_PER_DATASET), CE_None);
            std::vector<uint8_t> mask(40 * 30);
            for (int y = 0; y < 30; y++)
                for (int x = 0; x < 40; x++) mask[static_cast<size_t>(y * 40 + x)] = bad(x, y) ? 0 : 255;
            ASSERT_EQ(ds->GetRasterBand(1)->GetMaskBand()->RasterIO(GF_Write, 0, 0, 40, 30, mask.data(), 40, 30, GDT_Byte, 0, 0, nullptr), CE_None);
            // Closing flushes the mask to disk, which must happen before the program opens the
            // image.
            GDALClose(ds);
        }
        QSignatureSet *set = Train(folder + "/image.tif", folder + "/classes.tif", "--threads 2");
        ASSERT_NE(set, nullptr) << c.label;
        ASSERT_EQ(set->count, 4) << c.label;
        // The same formula as the good branch of the recipe. Bad pixels are left out by the filter
        // passed below, so their value does not matter here.
        auto value = [](int b, int x, int y) { return std::round(Wave(b, x, y) * 10); };
        // Signatures count from 0 and training categories from 1, hence k + 1.
        for (int k = 0; k < 4; k++)
            ExpectMatchesReference(qsig_SignatureAt(set, k), value, [&](int x, int y) { return !bad(x, y); }, k + 1, 3, 1e-12);
        qsig_SignatureArrayDelete(set, nullptr);
    }
}

TEST(TrainInputs, ValuesOfTenMillionPlusNoiseKeepTheirDigits)
{
    // A plain sum of squares of 1e7-sized values loses about 14 of the 16
    // digits a variance of 0.08 needs; the stable sums keep nearly all.
    std::string folder = TempDir();
    WriteClassRaster(folder + "/classes.tif");
    RasterRecipe recipe;
    recipe.type = "Float64";
    recipe.bands = 2;
    recipe.options = {"BLOCKYSIZE=2"};  // many windows, so the merging is exercised too
    // All values lie within 0.5 of ten million, so the variance is tiny beside the squares, which
    // are near 1e14.
    auto value = [](int b, int x, int y) {
        return 1e7 + 0.5 * std::sin(12.9898 * x + 78.233 * y + 3.1 * b) * std::cos(4.1 * x * y + b);
    };
    recipe.value = value;
    WriteRaster(folder + "/image.tif", recipe);
    QSignatureSet *set = Train(folder + "/image.tif", folder + "/classes.tif", "--threads 3");
    ASSERT_NE(set, nullptr);
    // The covariance limit is 1e-9 of the variance, not of the huge squares. Digits lost by
    // subtracting large sums would therefore show up here.
    for (int k = 0; k < set->count; k++)
        ExpectMatchesReference(qsig_SignatureAt(set, k), value, [](int, int) { return true; }, k + 1, 2, 1e-9);
    qsig_SignatureArrayDelete(set, nullptr);
}

TEST(TrainInputs, CategoryNamesColoursAndAttributeTable)
{
    std::string folder = TempDir();
    WriteRaster(folder + "/image.tif", ImageSpec());
    WriteClassRaster(folder + "/classes.tif");
    GDALDataset *ds = GDALDataset::Open((folder + "/classes.tif").c_str(), GDAL_OF_RASTER | GDAL_OF_UPDATE);
    GDALRasterBand *band = ds->GetRasterBand(1);
    // The index is the category: 1 and 3 have names, 2 has an empty one, and the list ends before
    // 4. Both kinds of gap must be filled from the attribute table.
    const char *names[] = {"", "water", "", "urban", nullptr};
    band->SetCategoryNames(const_cast<char **>(names));
    GDALColorTable colours;
    // Red grows by 50 per category, so each class can be recognised by its colour: category 4 gets
    // 200, which is read back as 200 / 255.
    for (int i = 0; i < 5; i++) {
        GDALColorEntry entry{static_cast<short>(i * 50), 255, 0, 255};
        colours.SetColorEntry(i, &entry);
    }
    band->SetColorTable(&colours);
    GDALDefaultRasterAttributeTable table;
    // GFU_MinMax marks the column that holds the pixel value of each row. The rows start at
    // category 1, so row 0 describes class 1.
    table.CreateColumn("value", GFT_Integer, GFU_MinMax);
    table.CreateColumn("landcover", GFT_String, GFU_Generic);
    for (int row = 0; row < 4; row++) {
        table.SetValue(row, 0, row + 1);
        table.SetValue(row, 1, ("cover " + std::to_string(row + 1)).c_str());
    }
    band->SetDefaultRAT(&table);
    // The names, colours and table reach the disk on closing, before the training run below reads
    // them.
    GDALClose(ds);
    QSignatureSet *set = Train(folder + "/image.tif", folder + "/classes.tif");
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->count, 4);
    // A category name wins where there is one, otherwise the table's text is used.
    const char *expected[] = {"water", "cover 2", "urban", "cover 4"};
    for (int k = 0; k < 4; k++) {
        EXPECT_STREQ(qsig_SignatureAt(set, k)->name, expected[k]);
        EXPECT_EQ(qsig_SignatureAt(set, k)->hasColour, 1);
        EXPECT_DOUBLE_EQ(qsig_SignatureAt(set, k)->colour.red, (k + 1) * 50 / 255.0);
    }
    // Naming the field overrides the category names too: class 1 becomes "cover 1" instead of
    // "water".
    QSignatureSet *fromTable = Train(folder + "/image.tif", folder + "/classes.tif", "--name-field landcover");
    ASSERT_NE(fromTable, nullptr);
    for (int k = 0; k < 4; k++) EXPECT_EQ(qsig_SignatureAt(fromTable, k)->name, "cover " + std::to_string(k + 1));
    qsig_SignatureArrayDelete(set, nullptr);
    qsig_SignatureArrayDelete(fromTable, nullptr);
}

TEST(TrainInputs, SmallClassesLeftOutAndSingularClassesKeptWithWarnings)
{
    std::string folder = TempDir();
    RasterRecipe classes = ClassRasterSpec();
    // A signed type is needed because the extra class below has a negative number.
    classes.type = "Int16";
    // The very last pixel becomes class -5, a class of one pixel. One pixel has no sample
    // covariance, since the divisor count - 1 would be zero.
    classes.value = [](int, int x, int y) { return x == 39 && y == 29 ? -5 : TrainingClassAt(x, y); };
    WriteRaster(folder + "/classes.tif", classes);
    RasterRecipe image = ImageSpec();
    // Class 2's band 3 is band 1 plus a constant: its covariance is singular.
    image.value = [](int b, int x, int y) { return b == 2 && TrainingClassAt(x, y) == 2 ? Wave(0, x, y) + 1 : Wave(b, x, y); };
    WriteRaster(folder + "/image.tif", image);
    std::string out = folder + "/out.qsig";
    // Called directly instead of through Train, because the printed text itself is checked here.
    CommandRun run = RunSigarbor("train " + folder + "/image.tif " + folder + "/classes.tif -o " + out);
    ASSERT_EQ(run.status, 0) << run.out;
    // Comparing the whole output also proves that nothing else was printed, and that the warnings
    // come in this order.
    EXPECT_EQ(run.out, "sigarbor train: warning: class '-5' has only 1 valid pixel; left out (a covariance needs 2)\n"
                          "sigarbor train: warning: class '2' has a singular covariance; kept without an inverse "
                          "(divergence refuses the set)\n");
    QSignatureSet *set = ReadSignatures(out);
    ASSERT_NE(set, nullptr);
    // Four classes remain because -5 was dropped, so index 1 is class 2. That class is kept
    // without an inverse, while its regular neighbour at index 0 has one.
    ASSERT_EQ(set->count, 4);
    EXPECT_EQ(qsig_SignatureAt(set, 1)->inverseCovariance, nullptr);
    EXPECT_NE(qsig_SignatureAt(set, 0)->inverseCovariance, nullptr);
    qsig_SignatureArrayDelete(set, nullptr);
}

} // namespace
