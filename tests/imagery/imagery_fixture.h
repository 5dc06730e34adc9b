// Shared by the training tests: real rasters and vector layers written
// with GDAL into a scratch folder, the sigarbor command, and signature
// files read back through orvix.
#ifndef SIGARBOR_TESTS_IMAGERY_FIXTURE_H
#define SIGARBOR_TESTS_IMAGERY_FIXTURE_H

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orvix.h"
#include "tests/support/commands.h"
#include "tests/support/paths.h"

// A raster to write: size, type, layout and the value of every sample.
struct RasterRecipe {
    int width = 40;
    int height = 30;
    int bands = 3;
    const char *type = "UInt16";                 // a GDAL data type name
    std::vector<const char *> options;           // creation options (TILED=YES, ...)
    const char *driver = "GTiff";
    int epsg = 32633;                            // 0: no CRS
    double transform[6] = {500000, 30, 0, 4000000, 0, -30};
    bool hasNodata = false;
    double nodata = 0;
    std::function<double(int band, int x, int y)> value;  // band counts from 0
};

// Writes recipe to path; the test fails when GDAL cannot.
void WriteRaster(const std::string &path, const RasterRecipe &recipe);

// The class raster the tests train with: categories 1 to 4 in blocks, 0
// around them; classes(x, y) gives the same values.
int TrainingClassAt(int x, int y);

// The recipe of that class raster: Byte, one band, on the default grid.
RasterRecipe ClassRasterSpec();

// Polygons of the class raster at rasterPath (GDAL's polygonizer), written
// as layer "training" of a GeoPackage in CRS epsg, with an integer field
// "class", a text field "label" ("class N") and a Real field "area".
void PolygonizeToGeoPackage(const std::string &rasterPath, const std::string &gpkgPath, int epsg);

// Runs `sigarbor ARGS 2>&1`.
CommandRun RunSigarbor(const std::string &arguments);

// Reads a signature file through orvix; the caller deletes the set.
QSignatureSet *ReadSignatures(const std::string &path);

#endif
