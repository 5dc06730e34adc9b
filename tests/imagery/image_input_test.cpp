// `--image IMAGE --training TRAINING` in place of a signature file: render,
// cluster and separability print exactly what they print for the file that
// `sigarbor train` writes from the same image.
#include "tests/imagery/imagery_fixture.h"

#include <filesystem>

namespace {

// Trains a signature file once, then runs each listed command on that file and on the image with
// its training polygons, and requires the same output text. Rendering from the image is checked by
// its status and a PDF that is not empty. A missing image must give status 2 and one exact
// message.
TEST(ImageInput, CommandsOnAnImageEqualTheCommandsOnItsTrainedFile)
{
    std::string d = TempDir();
    RasterRecipe image;
    // The class step grows with the band, so bands separate the classes differently: class 2 adds
    // 18, 36 and 54 in bands 0, 1 and 2, under a pattern of 0 to 12.
    image.value = [](int b, int x, int y) { return 40 + 9 * TrainingClassAt(x, y) * (b + 1) + (x * 7 + y * 3 + b) % 13; };
    WriteRaster(d + "/image.tif", image);
    RasterRecipe classes = ClassRasterSpec();
    WriteRaster(d + "/classes.tif", classes);
    // The polygons are in EPSG:3857 and the image in EPSG:32633, so both routes have to bring them
    // onto the image's CRS.
    PolygonizeToGeoPackage(d + "/classes.tif", d + "/training.gpkg", 3857);
    const std::string sig = d + "/trained.qsig", source = "--image " + d + "/image.tif --training " + d + "/training.gpkg";
    ASSERT_EQ(RunSigarbor("train " + d + "/image.tif " + d + "/training.gpkg -o " + sig).status, 0);
    const std::pair<std::string, std::string> commands[] = {
        {"cluster", "--linkage average --cophenetic"},
        {"cluster", "--distance divergence --cut-count 2"},
        {"separability", "--format csv"},
    };
    for (const auto &[command, options] : commands) {
        CommandRun fromFile = RunSigarbor(command + " " + sig + " " + options);
        CommandRun fromImage = RunSigarbor(command + " " + source + " " + options);
        // Both statuses are checked, as two runs that fail alike would also print equal text.
        EXPECT_EQ(fromFile.status, 0) << fromFile.out;
        EXPECT_EQ(fromImage.status, 0) << command << " " << options;
        EXPECT_EQ(fromImage.out, fromFile.out) << command << " " << options;
    }
    CommandRun render = RunSigarbor("render " + source + " --linkage ward --pdf " + d + "/tree.pdf");
    EXPECT_EQ(render.status, 0) << render.out;
    EXPECT_GT(std::filesystem::file_size(d + "/tree.pdf"), 0u);
    // The training file exists, so the image is the only input that can be refused.
    CommandRun bad = RunSigarbor("cluster --image " + d + "/missing.tif --training " + d + "/training.gpkg");
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.out, "sigarbor cluster: cannot open the image '" + d + "/missing.tif': " + d +
                              "/missing.tif: No such file or directory\n");
}

} // namespace
