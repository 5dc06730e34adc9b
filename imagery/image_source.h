// The image side of training: one raster, or several on one grid, read
// window by window through a GDAL handle per worker thread.
#ifndef SIGARBOR_IMAGERY_IMAGE_SOURCE_H
#define SIGARBOR_IMAGERY_IMAGE_SOURCE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class GDALDataset;

// Pixel size, position and CRS of a raster, what "the same grid" compares.
struct RasterGrid {
    int width = 0;
    int height = 0;
    double transform[6] = {0, 1, 0, 0, 0, 1};  // GDAL's geotransform
    std::string crs;                            // WKT, "" when the file has none
};

struct ImageWindow {
    int x, y, width, height;
};

// How a pixel of one band is told invalid, chosen once when the image opens.
enum class BandValidity {
    AllValid,   // every value counts (non-finite values aside)
    Nodata,     // a value equal to nodata does not count
    MaskBand,   // the band's own mask band says so
    FileMask    // one mask for every band of its file (alpha band, .msk)
};

struct ImageBand {
    int file;                // index into ImageLayout::files
    int bandInFile;          // 1-based, as GDAL counts
    BandValidity validity;
    double nodata;           // when validity is Nodata
    bool floating;           // a floating-point type, whose values may be NaN or infinite
};

struct ImageLayout {
    std::string name;                     // the IMAGE argument, for messages
    std::vector<std::string> files;
    std::vector<ImageBand> bands;         // every band of every file, in order
    std::vector<std::string> bandNames;   // descriptions, else "FILE.N"; unique
    RasterGrid grid;
    int blockWidth = 1;                   // the first band's own block layout
    int blockHeight = 1;
    int sampleBytes = 1;                  // the widest band type's size in the files
    int sampleType = 7;                   // GDALDataType the windows are read in: the bands' own
                                          // when they share one of Byte to Float64, else Float64 (7)
};

// Opens each file of image ("A" or "A,B,...") once to learn the layout;
// false and a one-line message when a file does not open, has no band, or
// lies on another grid or in another CRS than the first.
bool ImageLayoutOpen(const std::string &image, ImageLayout *layout, std::string *error);

// "W x H pixels at (X, Y), pixel (DX, DY)" for messages about grids.
std::string RasterGridText(const RasterGrid &grid);
// The grid of an open raster.
RasterGrid RasterGridOf(GDALDataset *dataset);
// Why grid differs from reference ("" when it is the same grid): size,
// transform or CRS, naming both.
std::string RasterGridDifference(const std::string &name, const RasterGrid &grid, const std::string &referenceName,
                                 const RasterGrid &reference);

// The windows every pixel is read in: the file's blocks, grouped until a
// window holds enough pixels to be worth a call, split when a block (a
// whole-image strip) holds too many.
std::vector<ImageWindow> ImageWindows(const ImageLayout &layout);

// One worker's own handles on the files.
struct ImageReader {
    std::vector<std::unique_ptr<GDALDataset, void (*)(GDALDataset *)>> files;
    std::vector<uint8_t> mask;  // scratch for mask bands
};

bool ImageReaderOpen(const ImageLayout &layout, ImageReader *reader, std::string *error);

// Reads window into planes (band after band: bands planes of width *
// height samples of layout.sampleType) and clears valid[p] (width * height bytes, set by the caller)
// for every pixel that is nodata, masked or not finite in any band.
bool ImageReadWindow(const ImageLayout &layout, ImageReader *reader, const ImageWindow &window, void *planes,
                     uint8_t *valid, std::string *error);

#endif
