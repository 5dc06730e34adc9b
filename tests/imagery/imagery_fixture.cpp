// The training tests' fixtures.
#include "tests/imagery/imagery_fixture.h"

#include <cstdlib>
#include <filesystem>

#include <gdal_alg.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

// Makes the training tests' inputs with GDAL and gives them the command and the reader to check
// results. WriteRaster turns a recipe into a file, ClassRasterSpec supplies the recipe for the
// class blocks, and PolygonizeToGeoPackage turns such a raster, once written, into a vector layer.
// Each writer closes its datasets before returning, so that another process can read the finished
// files. A failed ASSERT leaves only the helper it stands in; the calling test runs on, marked as
// failed.
void WriteRaster(const std::string &path, const RasterRecipe &recipe)
{
    GDALAllRegister();
    GDALDriver *driver = GetGDALDriverManager()->GetDriverByName(recipe.driver);
    ASSERT_NE(driver, nullptr) << recipe.driver;
    std::vector<const char *> options = recipe.options;
    // GDAL reads creation options up to a null pointer; it is added to a copy, so the recipe stays
    // unchanged.
    options.push_back(nullptr);
    GDALDataset *ds = driver->Create(path.c_str(), recipe.width, recipe.height, recipe.bands,
                                     GDALGetDataTypeByName(recipe.type), const_cast<char **>(options.data()));
    ASSERT_NE(ds, nullptr) << path;
    double transform[6];
    std::copy(recipe.transform, recipe.transform + 6, transform);
    ds->SetGeoTransform(transform);
    if (recipe.epsg) {
        OGRSpatialReference srs;
        srs.importFromEPSG(recipe.epsg);
        ds->SetSpatialRef(&srs);
    }
    std::vector<double> row(static_cast<size_t>(recipe.width));
    for (int b = 0; b < recipe.bands; b++) {
        // GDAL counts bands from 1, the recipe's value function from 0.
        GDALRasterBand *band = ds->GetRasterBand(b + 1);
        if (recipe.hasNodata) band->SetNoDataValue(recipe.nodata);
        for (int y = 0; y < recipe.height; y++) {
            for (int x = 0; x < recipe.width; x++) row[static_cast<size_t>(x)] = recipe.value(b, x, y);
            // Samples are handed over as doubles and GDAL converts them to the band's type; for
            // integer types it rounds and clamps, so 300 in a Byte raster becomes 255.
            ASSERT_EQ(band->RasterIO(GF_Write, 0, y, recipe.width, 1, row.data(), recipe.width, 1, GDT_Float64, 0, 0, nullptr),
                      CE_None);
        }
    }
    // Closing writes out what GDAL still holds in its cache; before this the file may be
    // incomplete.
    GDALClose(ds);
}

// The blocks are half-open and do not overlap, so the order of the tests does not matter. Class 1
// covers x 2 to 13 and y 2 to 11, which is 12 x 10 = 120 pixels. Tests rely on these counts and on
// all blocks fitting the default 40 x 30 grid.
int TrainingClassAt(int x, int y)
{
    if (x >= 2 && x < 14 && y >= 2 && y < 12) return 1;     // 120 pixels
    if (x >= 18 && x < 38 && y >= 3 && y < 9) return 2;     // 120 pixels
    if (x >= 5 && x < 20 && y >= 16 && y < 28) return 3;    // 180 pixels
    if (x >= 24 && x < 36 && y >= 14 && y < 26) return 4;   // 144 pixels
    return 0;
}

RasterRecipe ClassRasterSpec()
{
    RasterRecipe recipe;
    recipe.bands = 1;
    recipe.type = "Byte";
    recipe.value = [](int, int x, int y) { return TrainingClassAt(x, y); };
    return recipe;
}

void PolygonizeToGeoPackage(const std::string &rasterPath, const std::string &gpkgPath, int epsg)
{
    GDALAllRegister();
    GDALDataset *raster = GDALDataset::Open(rasterPath.c_str(), GDAL_OF_RASTER);
    ASSERT_NE(raster, nullptr);
    GDALDataset *gpkg = GetGDALDriverManager()->GetDriverByName("GPKG")->Create(gpkgPath.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
    ASSERT_NE(gpkg, nullptr);
    // The raster must have a CRS, because its spatial reference is copied through the returned
    // pointer.
    OGRSpatialReference source(*raster->GetSpatialRef()), target;
    target.importFromEPSG(epsg);
    // Keeps x as easting or longitude on both sides. EPSG:4326 by its own definition puts latitude
    // first, which would swap the coordinates.
    source.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    target.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    // Polygonize into memory first, then reproject feature by feature.
    GDALDataset *memory = GetGDALDriverManager()->GetDriverByName("Memory")->Create("", 0, 0, 0, GDT_Unknown, nullptr);
    OGRLayer *polygons = memory->CreateLayer("p", &source, wkbPolygon, nullptr);
    OGRFieldDefn value("class", OFTInteger);
    polygons->CreateField(&value);
    GDALRasterBand *band = raster->GetRasterBand(1);
    // The 0 is the index of the "class" field, which receives the pixel value; the mask band
    // leaves nodata pixels out.
    ASSERT_EQ(GDALPolygonize(band, band->GetMaskBand(), polygons, 0, nullptr, nullptr, nullptr), CE_None);
    OGRLayer *layer = gpkg->CreateLayer("training", &target, wkbPolygon, nullptr);
    OGRFieldDefn label("label", OFTString), area("area", OFTReal);
    layer->CreateField(&value);
    layer->CreateField(&label);
    layer->CreateField(&area);
    std::unique_ptr<OGRCoordinateTransformation> transform(OGRCreateCoordinateTransformation(&source, &target));
    for (auto &feature : *polygons) {
        int category = feature->GetFieldAsInteger(0);
        // Category 0 is the ground around the blocks, which the polygonizer also turns into
        // polygons.
        if (category == 0) continue;
        OGRFeature out(layer->GetLayerDefn());
        // The geometry belongs to the source feature, so a clone is changed; SetGeometryDirectly
        // then hands that clone to out, which frees it.
        OGRGeometry *geometry = feature->GetGeometryRef()->clone();
        // 32633 is the recipe's default CRS; the coordinates then go through unchanged, without
        // rounding from a transformation.
        if (epsg != 32633) geometry->transform(transform.get());
        out.SetGeometryDirectly(geometry);
        out.SetField("class", category);
        out.SetField("label", ("class " + std::to_string(category)).c_str());
        // A Real value derived from the category, such as 4.5 for class 3, and not the polygon's
        // measured area.
        out.SetField("area", 1.5 * category);
        ASSERT_EQ(layer->CreateFeature(&out), OGRERR_NONE);
    }
    GDALClose(memory);
    GDALClose(gpkg);
    GDALClose(raster);
}

CommandRun RunSigarbor(const std::string &arguments)
{
    // Only the program's path is quoted. The shell splits arguments as written, so a path with
    // spaces would need its own quotes.
    return RunAndCapture(ShellQuote(SigarborBinary()) + " " + arguments + " 2>&1");
}

QSignatureSet *ReadSignatures(const std::string &path)
{
    QErrReport *report = nullptr;
    QSignatureSet *set = qsig_SignatureArrayRead(path.c_str(), nullptr, nullptr, nullptr, &report);
    // ADD_FAILURE marks the test as failed but goes on, so a caller can still be handed a null
    // set.
    if (report) {
        ADD_FAILURE() << report->message;
        qerr_DeleteErrorReportEx(&report);
    }
    return set;
}
