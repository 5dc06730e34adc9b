// File > New from image... in the editor, driven in-process: the trained set
// fills the table unsaved, and a failure keeps the set that was there.
#include "tests/imagery/imagery_fixture.h"

#include <QMainWindow>
#include <QTableWidget>

#include "apps/editor/editor.h"
#include "tests/support/toolkit.h"

namespace {

// Trains a set from a generated image and its polygons inside the editor, then checks the table,
// the modified flag, the empty file name and the window title. A second call with an image
// elsewhere must fail and leave the first set in place. The other test runs the command line with
// contradictory or incomplete options and compares the whole message.
TEST(EditorFromImage, TrainedSetFillsTheTableUnsaved)
{
    // Comes before EditorCreate, since the editor's window and table are Qt widgets and need a
    // running application object.
    ASSERT_EQ(StartToolkit(), "");
    std::string d = TempDir();
    RasterRecipe image;
    // Classes lie 10 apart with a pattern of 0 to 10 on top: pixel (5, 16) of band 0 is in class
    // 3, so it gets 50 + 30 + 95 % 11 = 87.
    image.value = [](int b, int x, int y) { return 50 + 10 * TrainingClassAt(x, y) + (x * 3 + y * 5 + b) % 11; };
    WriteRaster(d + "/image.tif", image);
    RasterRecipe classes = ClassRasterSpec();
    WriteRaster(d + "/classes.tif", classes);
    PolygonizeToGeoPackage(d + "/classes.tif", d + "/training.gpkg", 32633);

    Editor *editor = EditorCreate();
    editor->showDialogs = false;
    ASSERT_TRUE(EditorNewFromImage(editor, d + "/image.tif", d + "/training.gpkg"));
    ASSERT_NE(editor->set, nullptr);
    EXPECT_EQ(editor->set->count, 4);
    EXPECT_EQ(editor->table->rowCount(), 4);
    // Rows count from 0, so row 2 is class 3, a block of 15 x 12 pixels.
    EXPECT_EQ(editor->table->item(2, 1)->text().toStdString(), "180");  // points of class 3
    EXPECT_TRUE(editor->modified);
    EXPECT_TRUE(editor->fileName.empty());
    EXPECT_EQ(editor->window->windowTitle().toStdString(), "sigarbor edit - *no file");

    // A training file outside the image: one message, the set stays.
    PolygonizeToGeoPackage(d + "/classes.tif", d + "/far.gpkg", 4326);
    RasterRecipe elsewhere = image;
    // The image now spans x from 100000 to 100000 + 40 * 30 = 101200, while the training polygons
    // begin at 500060.
    elsewhere.transform[0] = 100000;
    WriteRaster(d + "/elsewhere.tif", elsewhere);
    EXPECT_FALSE(EditorNewFromImage(editor, d + "/elsewhere.tif", d + "/training.gpkg"));
    EXPECT_EQ(editor->set->count, 4);
    ASSERT_FALSE(editor->messages.empty());
    EXPECT_EQ(editor->messages.back(), "Cannot train signatures from " + d + "/elsewhere.tif:\n'" + d +
                                           "/training.gpkg' has no training area inside the image '" + d +
                                           "/elsewhere.tif'");
    EditorDestroy(editor);
}

TEST(EditorFromImage, CommandLineTakesAFileOrAnImageNotBoth)
{
    // The files named here need not exist: the expected messages concern only the combination of
    // arguments.
    CommandRun run = RunSigarbor("edit some.qsig --image a.tif --training b.gpkg");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "sigarbor edit: give a signature file or --image with --training, not both ('some.qsig') "
                          "(see 'sigarbor edit --help')\n");
    run = RunSigarbor("edit --image a.tif");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "sigarbor edit: --image needs --training TRAINING (see 'sigarbor edit --help')\n");
}

} // namespace
