// The training side: which class each pixel of a window belongs to, from a
// class raster on the image's grid or from polygons rasterized onto it.
#ifndef SIGARBOR_IMAGERY_TRAINING_SOURCE_H
#define SIGARBOR_IMAGERY_TRAINING_SOURCE_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "imagery/image_source.h"

class GDALDataset;
class OGRGeometry;

struct TrainingClass {
    std::string name;
    bool hasColour = false;
    double rgb[3] = {0, 0, 0};  // 0..1
};

// A polygon in the image's CRS with its category and
// its extent in pixels, so that a window asks only for what crosses it.
struct TrainingShape {
    std::unique_ptr<OGRGeometry, void (*)(OGRGeometry *)> geometry;
    int32_t category;
    double minX, minY, maxX, maxY;  // pixel (column, row) extent
};

struct TrainingSource {
    std::string path;
    bool isVector = false;
    // class raster
    bool hasNodata = false;
    int64_t nodata = 0;
    // vector layer, reprojected into the image's CRS
    std::vector<TrainingShape> shapes;
    bool allTouched = false;
    RasterGrid grid;                              // the image's, which shapes are burnt onto
    std::map<int32_t, TrainingClass> classes;     // names and colours by category
};

// Opens training as a vector layer (when it has one) or a class raster and
// checks it against the image. classField and nameField as in
// TrainRequest. False and a one-line message when it does not fit.
bool TrainingSourceOpen(const std::string &training, const std::string &classField, const std::string &nameField,
                        bool allTouched, const ImageLayout &image, TrainingSource *source, std::string *error);

// One worker's handle on the class raster, or its scratch raster to burn
// shapes into.
struct TrainingReader {
    std::unique_ptr<GDALDataset, void (*)(GDALDataset *)> dataset{nullptr, nullptr};
};

bool TrainingReaderOpen(const TrainingSource &source, TrainingReader *reader, std::string *error);

// Fills categories (width * height) for window: 0 where a pixel is not
// training (0 or nodata in a class raster, outside every polygon). *any
// tells whether some pixel is training, so that an empty window need not
// be read from the image at all.
bool TrainingReadWindow(const TrainingSource &source, TrainingReader *reader, const ImageWindow &window,
                        int32_t *categories, bool *any, std::string *error);

#endif
