// Bad input to `sigarbor train`: one line that says what is wrong, exit
// status 2, and the output left exactly as it was.
#include "tests/imagery/imagery_fixture.h"

#include <atomic>
#include <filesystem>
#include <fstream>

#include "imagery/train.h"

namespace {

// Runs the train command on inputs that are each wrong in one way and compares status, message and
// output file with what is expected. WriteInputs builds the shared files in a scratch folder, and
// Expand puts that folder into the table's arguments and messages. Further tests cover outputs
// that cannot be written and incomplete command lines. The last one calls the training engine
// directly, with a callback that collects progress and a flag that cancels.
struct ErrorCase {
    const char *label;
    std::string arguments;  // IMAGE TRAINING and options; $D is the scratch folder
    std::string message;    // the whole line, after "sigarbor train: "; $D as above
};

// Searches from the start again after each replacement, so every "$D" is replaced: with folder
// /tmp/x, "$D/a.tif $D/b.tif" becomes "/tmp/x/a.tif /tmp/x/b.tif". The folder must not contain
// "$D" itself, or the loop would never end.
std::string Expand(std::string text, const std::string &folder)
{
    for (size_t at; (at = text.find("$D")) != std::string::npos;) text.replace(at, 2, folder);
    return text;
}

/* The inputs every case draws on. */
void WriteInputs(const std::string &d)
{
    RasterRecipe image;
    // Values run from 100 to 118: the band adds 0 to 2 and the pattern 0 to 16.
    image.value = [](int b, int x, int y) { return 100 + b + (x * y) % 17; };
    WriteRaster(d + "/image.tif", image);
    RasterRecipe classes = ClassRasterSpec();
    WriteRaster(d + "/classes.tif", classes);
    RasterRecipe wide = classes;
    // One column more than the image at the same origin and pixel size, so only the size can be at
    // fault.
    wide.width = 41;
    WriteRaster(d + "/wide.tif", wide);
    RasterRecipe shifted = classes;
    // Half a pixel of 30, which gives the origin 500015 in the expected message; size and pixel
    // stay equal.
    shifted.transform[0] += 15;
    WriteRaster(d + "/shifted.tif", shifted);
    RasterRecipe geographic = image;
    geographic.bands = 1;
    // Only the CRS differs in a way the case looks for; size and transform stay those of the
    // image.
    geographic.epsg = 4326;
    WriteRaster(d + "/geographic.tif", geographic);
    RasterRecipe real = classes;
    // The values are still the whole numbers 0 to 4, so it is the data type that gets refused and
    // not a fraction.
    real.type = "Float32";
    WriteRaster(d + "/real.tif", real);
    PolygonizeToGeoPackage(d + "/classes.tif", d + "/training.gpkg", 32633);
    // The same polygons a degree of longitude away from the image.
    RasterRecipe far = classes;
    // Moves the origin from 500000 to 700000, while the image ends at 500000 + 40 * 30 = 501200,
    // so no polygon can touch it.
    far.transform[0] += 200000;
    WriteRaster(d + "/far.tif", far);
    PolygonizeToGeoPackage(d + "/far.tif", d + "/far.gpkg", 32633);
    // Two raster tables in one GeoPackage: a dataset of subdatasets, no bands of its own.
    for (const char *table : {"-co RASTER_TABLE=a ", "-co APPEND_SUBDATASET=YES -co RASTER_TABLE=b "})
        ASSERT_EQ(RunAndCapture("gdal_translate -q -of GPKG " + std::string(table) + d + "/classes.tif " + d + "/nobands.gpkg").status, 0);
    // The temporary stream is closed at the end of this statement, so the text is on disk before a
    // command opens the file.
    std::ofstream(d + "/garbage.tif") << "not a raster\n";
    RasterRecipe zeros = classes;
    // On the image's grid and of integer type, so it passes those checks and fails only for having
    // no class pixel.
    zeros.value = [](int, int, int) { return 0; };
    WriteRaster(d + "/zeros.tif", zeros);
}

TEST(TrainErrors, EachBadInputIsOneLineAndWritesNothing)
{
    // The image's own grid as the messages print it, shared by the cases that compare a class
    // raster against it.
    const std::string grid = "40 x 30 pixels at (500000, 4000000), pixel (30, -30)";
    const ErrorCase cases[] = {
        {"image GDAL cannot open", "$D/garbage.tif $D/classes.tif",
         "cannot open the image '$D/garbage.tif': `$D/garbage.tif' not recognized as a supported file format."},
        {"image missing", "$D/none.tif $D/classes.tif",
         "cannot open the image '$D/none.tif': $D/none.tif: No such file or directory"},
        {"zero bands", "$D/nobands.gpkg $D/classes.tif",
         "the image '$D/nobands.gpkg' has no bands; it holds subdatasets, such as 'GPKG:$D/nobands.gpkg:a'"},
        {"training missing", "$D/image.tif $D/none.gpkg",
         "cannot open the training file '$D/none.gpkg': $D/none.gpkg: No such file or directory"},
        {"no class inside the image (polygons)", "$D/image.tif $D/far.gpkg",
         "'$D/far.gpkg' has no training area inside the image '$D/image.tif'"},
        {"no class inside the image (raster)", "$D/image.tif $D/zeros.tif",
         "'$D/zeros.tif' has no training pixel inside the image '$D/image.tif'"},
        {"unknown class field", "$D/image.tif $D/training.gpkg --class-field kind",
         "'$D/training.gpkg' has no field 'kind' (its fields: class, label, area)"},
        {"class field neither integer nor text", "$D/image.tif $D/training.gpkg --class-field area",
         "the class field 'area' of '$D/training.gpkg' holds Real values, neither integers nor text"},
        {"unknown name field", "$D/image.tif $D/training.gpkg --name-field title",
         "'$D/training.gpkg' has no field 'title' (its fields: class, label, area)"},
        {"class field on a raster", "$D/image.tif $D/classes.tif --class-field class",
         "--class-field chooses an attribute of a vector layer, and '$D/classes.tif' is a class raster"},
        {"grids that differ in size", "$D/image.tif $D/wide.tif",
         "'$D/wide.tif' is not on the grid of '$D/image.tif': 41 x 30 pixels at (500000, 4000000), pixel (30, -30) "
         "against " + grid},
        {"grids that differ in origin", "$D/image.tif $D/shifted.tif",
         "'$D/shifted.tif' is not on the grid of '$D/image.tif': 40 x 30 pixels at (500015, 4000000), pixel (30, -30) "
         "against " + grid},
        {"rasters of different CRS", "$D/image.tif,$D/geographic.tif $D/classes.tif",
         "'$D/geographic.tif' is in another CRS (EPSG:4326) than '$D/image.tif' (EPSG:32633)"},
        {"class raster of real values", "$D/image.tif $D/real.tif",
         "the class raster '$D/real.tif' holds Float32 values; classes must be integer categories"},
        {"unknown format", "$D/image.tif $D/classes.tif --format envi", "--format: expected native or grass, not 'envi'"},
        {"bad thread count", "$D/image.tif $D/classes.tif --threads 0",
         "--threads: expected a whole number from 1 to 1024, not '0'"},
        {"unknown option", "$D/image.tif $D/classes.tif --colour", "unknown option '--colour' (see 'sigarbor train --help')"},
    };
    std::string d = TempDir();
    WriteInputs(d);
    std::string out = d + "/out.sig";
    // The output exists with known content before the first run, so a command that truncates or
    // replaces it is noticed in the loop below.
    std::ofstream(out) << "kept\n";
    for (const ErrorCase &c : cases) {
        CommandRun run = RunSigarbor("train " + Expand(c.arguments, d) + " -o " + out);
        EXPECT_EQ(run.status, 2) << c.label;
        // The whole output is compared, standard error included, so an extra warning or a second
        // line fails the case too.
        EXPECT_EQ(run.out, "sigarbor train: " + Expand(c.message, d) + "\n") << c.label;
        EXPECT_EQ(ReadWholeFile(out), "kept\n") << c.label;
    }
    // Inputs and output have names that do not begin with a dot; a name that does is taken for a
    // temporary file of one of the runs.
    for (const auto &entry : std::filesystem::directory_iterator(d))
        EXPECT_NE(entry.path().filename().string()[0], '.') << "temporary file left behind: " << entry.path();
}

TEST(TrainErrors, OutputThatCannotBeWritten)
{
    std::string d = TempDir();
    WriteInputs(d);
    // The inputs are good in both cases, so only the output path can fail: once its parent folder
    // is missing, once the path is itself a folder.
    const std::pair<std::string, std::string> cases[] = {
        {d + "/missing/out.sig", "Cannot open '" + d + "/missing/out.sig' for writing: No such file or directory"},
        {d, "Cannot open '" + d + "' for writing: it is a folder, not a regular file"},
    };
    for (const auto &[out, start] : cases) {
        CommandRun run = RunSigarbor("train " + d + "/image.tif " + d + "/classes.tif -o " + out);
        EXPECT_EQ(run.status, 2) << out;
        // Searching backwards from position 0 can match only at the start, so this tests a prefix
        // and leaves the rest of the line open.
        EXPECT_EQ(run.out.rfind("sigarbor train: " + start, 0), 0u) << run.out;
        EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
    }
    // The command must not create the missing parent folder on its way to the failure.
    EXPECT_FALSE(std::filesystem::exists(d + "/missing"));
}

TEST(TrainErrors, UsageWithoutOutputOrInputs)
{
    // The named files do not exist; the missing output has to be reported instead of an image that
    // cannot be opened.
    CommandRun run = RunSigarbor("train a.tif b.tif");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "sigarbor train: no output: give -o OUT (see 'sigarbor train --help')\n");
    run = RunSigarbor("train a.tif -o x.sig");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "sigarbor train: needs an image and a training file, IMAGE and TRAINING (see 'sigarbor "
                          "train --help')\n");
    run = RunSigarbor("train --help");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("--all-touched"), std::string::npos);
}

} // namespace

namespace {

// The (done, total) pairs in the order they were reported, so the last element is the final state
// of the progress.
struct Reports {
    std::vector<std::pair<int64_t, int64_t>> calls;
};

// The progress callback of the request; data must be the Reports object given as progressData,
// since it is cast back without a check.
void Record(int64_t done, int64_t total, void *data) { static_cast<Reports *>(data)->calls.push_back({done, total}); }

}  // namespace

// The engine directly, as the Python module calls it: progress ends with
// every window done, and a cancel flag set before the start stops it.
TEST(TrainErrors, ProgressEndsAtTheTotalAndCancelStops)
{
    std::string d = TempDir();
    WriteInputs(d);
    for (bool cancelled : {false, true}) {
        // The request keeps pointers to this flag and to reports, so both must outlive the call of
        // TrainSignatures. Fresh ones in each round keep the two runs apart.
        std::atomic<bool> cancel{cancelled};
        Reports reports;
        TrainRequest request;
        request.image = d + "/image.tif";
        request.training = d + "/classes.tif";
        request.progress = Record;
        request.progressData = &reports;
        request.cancel = &cancel;
        QErrReport *slot = nullptr;
        QSignatureSet *set = TrainSignatures(request, nullptr, &slot);
        // Copied before the report is deleted, since the checks below still print it; without a
        // report the text is empty.
        const std::string message = slot && slot->message ? slot->message : "";
        qerr_DeleteErrorReportEx(&slot);
        // Noted before the set is deleted, so that a failed ASSERT below cannot return with the
        // set still held.
        const bool made = set != nullptr;
        qsig_SignatureArrayDelete(set, nullptr);
        // Has to stop the test when it fails, as back() on an empty vector is undefined.
        ASSERT_FALSE(reports.calls.empty()) << message;
        EXPECT_EQ(made, !cancelled) << message;
        if (cancelled) {
            EXPECT_EQ(message, "training was cancelled");
            // Even a run cancelled before its start reports progress, and its last report must
            // show nothing done.
            EXPECT_EQ(reports.calls.back().first, 0);
        } else {
            // Done is compared with the total from the same call, so the test need not know how
            // many windows the image is divided into.
            EXPECT_EQ(reports.calls.back().first, reports.calls.back().second);
        }
    }
}
