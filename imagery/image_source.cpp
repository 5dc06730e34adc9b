// Opening the image files, checking that they share one grid, and reading
// a window of every band at once.
#include "imagery/image_source.h"

#include "analysis/field_quoting.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include <gdal_priv.h>
#include <ogr_spatialref.h>

namespace {

void CloseDataset(GDALDataset *dataset) { GDALClose(GDALDataset::ToHandle(dataset)); }

// Only the last extension goes, so "a/b7.2.tif" gives "b7.2". A leading dot does not count as an
// extension: ".tif" stays whole instead of becoming empty.
std::string StemOf(const std::string &path)
{
    size_t slash = path.rfind('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = base.rfind('.');
    return dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
}

std::string LastGdalError(const char *fallback)
{
    const char *message = CPLGetLastErrorMsg();
    return message && *message ? message : fallback;
}

/* "EPSG:32633", else the CRS's own name. */
std::string CrsLabel(const std::string &wkt)
{
    if (wkt.empty()) return "none";
    OGRSpatialReference srs;
    if (srs.importFromWkt(wkt.c_str()) != OGRERR_NONE) return "unreadable";
    // WKT may carry no authority code. This tries to recognise the CRS and add one; its result can
    // be ignored because the name below serves when no code was found.
    srs.AutoIdentifyEPSG();
    const char *authority = srs.GetAuthorityName(nullptr);
    const char *code = srs.GetAuthorityCode(nullptr);
    if (authority && code) return std::string(authority) + ":" + code;
    const char *name = srs.GetName();
    return name ? name : "unnamed";
}

/* A CRS only one side declares cannot be told apart from the other's. */
bool SameCrs(const std::string &a, const std::string &b)
{
    if (a.empty() || b.empty() || a == b) return true;
    OGRSpatialReference sa, sb;
    // Texts that differ and cannot both be parsed count as different CRSs, so the file is refused.
    // Identical texts were already accepted above without parsing.
    if (sa.importFromWkt(a.c_str()) != OGRERR_NONE || sb.importFromWkt(b.c_str()) != OGRERR_NONE) return false;
    return sa.IsSame(&sb);
}

/* Transforms agree to a millionth of a pixel: files written by different
 * tools round the origin differently in the last digits. */
bool SameTransform(const double *a, const double *b)
{
    // The pixel size comes from b, the reference. For a north-up grid of 30 m pixels it is 30, so
    // each of the six terms may differ by 0.00003 m.
    double pixel = std::max(std::fabs(b[1]) + std::fabs(b[2]), std::fabs(b[4]) + std::fabs(b[5]));
    for (int i = 0; i < 6; i++)
        if (std::fabs(a[i] - b[i]) > 1e-6 * pixel) return false;
    return true;
}

// Writes *nodata only when it returns Nodata; the caller must have initialised it for the other
// cases.
BandValidity ValidityOf(GDALRasterBand *band, double *nodata)
{
    int flags = band->GetMaskFlags();
    if (flags & GMF_ALL_VALID) return BandValidity::AllValid;
    if (flags & GMF_NODATA) {
        *nodata = band->GetNoDataValue();
        return BandValidity::Nodata;
    }
    // A per-dataset mask is shared by the bands of a file, which lets ImageReadWindow read it once
    // per file instead of once per band.
    return flags & GMF_PER_DATASET ? BandValidity::FileMask : BandValidity::MaskBand;
}

std::string BandName(GDALRasterBand *band, const std::string &file, int number)
{
    const char *description = band->GetDescription();
    if (description && *description) return description;
    return StemOf(file) + "." + std::to_string(number);
}

/* Names a user gave twice (two files of one sensor) fall back to FILE.N. */
void MakeNamesUnique(ImageLayout *layout)
{
    std::set<std::string> seen;
    for (size_t b = 0; b < layout->bandNames.size(); b++) {
        const ImageBand &band = layout->bands[b];
        // The first holder keeps its name and later ones change. With "a/x.tif" and "b/x.tif",
        // both lacking descriptions, the second "x.1" falls back to "x.1" again, is still taken,
        // and ends as "x.1_2".
        if (!seen.insert(layout->bandNames[b]).second) {
            layout->bandNames[b] = StemOf(layout->files[band.file]) + "." + std::to_string(band.bandInFile);
            for (int n = 2; !seen.insert(layout->bandNames[b]).second; n++)
                layout->bandNames[b] = StemOf(layout->files[band.file]) + "." + std::to_string(band.bandInFile) + "_" +
                                       std::to_string(n);
        }
    }
}

/* The type the windows are read in: samples are read in their own type
 * (GDAL then converts nothing) when every band has the same one of the
 * types the accumulation is compiled for. */
int WindowType(GDALDataset *first, int bands, int previous)
{
    const GDALDataType type = first->GetRasterBand(1)->GetRasterDataType();
    // previous is the type settled by the earlier files, negative for the first one. Byte followed
    // by UInt16 gives Float64, and a third file of Byte then differs from that, so the layout
    // stays at Float64.
    bool same = previous < 0 || previous == type;
    for (int b = 2; b <= bands; b++) same = same && first->GetRasterBand(b)->GetRasterDataType() == type;
    const GDALDataType compiled[] = {GDT_Byte, GDT_UInt16, GDT_Int16, GDT_UInt32, GDT_Int32, GDT_Float32, GDT_Float64};
    return same && std::find(std::begin(compiled), std::end(compiled), type) != std::end(compiled) ? type : GDT_Float64;
}

// Appends one file and its bands to layout. The grid is checked before anything is appended, so a
// file refused for its grid leaves the lists as they were.
bool AddFile(ImageLayout *layout, const std::string &path, std::string *error)
{
    // Without the reset, a message left by an earlier GDAL call could be reported as the reason
    // this file failed.
    CPLErrorReset();
    GDALDataset *opened = GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_VERBOSE_ERROR);
    if (!opened) {
        *error = "cannot open the image '" + path + "': " + LastGdalError("GDAL does not read it as a raster");
        return false;
    }
    std::unique_ptr<GDALDataset, void (*)(GDALDataset *)> dataset(opened, CloseDataset);
    if (dataset->GetRasterCount() < 1) {
        // Container formats such as netCDF can open with no bands of their own and list their
        // contents as subdatasets. Naming the first one shows the user what to pass instead.
        const char *first = dataset->GetMetadataItem("SUBDATASET_1_NAME", "SUBDATASETS");
        *error = "the image '" + path + "' has no bands" +
                 (first ? std::string("; it holds subdatasets, such as '") + first + "'" : std::string());
        return false;
    }
    RasterGrid grid = RasterGridOf(dataset.get());
    int file = static_cast<int>(layout->files.size());
    // The first file sets the reference grid and the block size that ImageWindows builds on; later
    // files are compared with it and never change either.
    if (file == 0) {
        layout->grid = grid;
        dataset->GetRasterBand(1)->GetBlockSize(&layout->blockWidth, &layout->blockHeight);
    } else if (std::string why = RasterGridDifference(path, grid, layout->files[0], layout->grid); !why.empty()) {
        *error = why;
        return false;
    }
    layout->files.push_back(path);
    layout->sampleType = WindowType(dataset.get(), dataset->GetRasterCount(), file ? layout->sampleType : -1);
    for (int b = 1; b <= dataset->GetRasterCount(); b++) {
        GDALRasterBand *band = dataset->GetRasterBand(b);
        ImageBand entry{file, b, BandValidity::AllValid, 0.0, GDALDataTypeIsFloating(band->GetRasterDataType()) != 0};
        entry.validity = ValidityOf(band, &entry.nodata);
        layout->bands.push_back(entry);
        // Kept apart from sampleType because GDAL caches blocks in the file's own type: Byte and
        // UInt16 bands are read as 8-byte Float64, yet sampleBytes is 2. The training run sizes
        // the block cache from it.
        layout->sampleBytes = std::max(layout->sampleBytes, GDALGetDataTypeSizeBytes(band->GetRasterDataType()));
        layout->bandNames.push_back(BandName(band, path, b));
    }
    return true;
}

/* Reads the window of every band of file into planes, band after band
 * (count doubles a band): GDAL then copies each band's block lines whole,
 * which is several times faster than spreading them over an interleaved
 * buffer. */
CPLErr ReadFileWindow(GDALDataset *file, const ImageWindow &w, GDALDataType type, void *planes)
{
    const int bytes = GDALGetDataTypeSizeBytes(type);
    // Spacings are in bytes. A 512 x 256 window of UInt16 has 2 between pixels, 1024 between lines
    // and 262144 between bands. GSpacing is 64 bits wide, so large windows do not overflow an int.
    const GSpacing line = static_cast<GSpacing>(w.width) * bytes;
    return file->RasterIO(GF_Read, w.x, w.y, w.width, w.height, planes, w.width, w.height, type,
                          file->GetRasterCount(), nullptr, bytes, line, line * w.height, nullptr);
}


/* Clears valid where band's values equal its nodata value or are not finite. */
template <typename T>
void ClearInvalidValues(const ImageBand &band, const T *plane, size_t count, uint8_t *valid)
{
    // NaN equals nothing, itself included, so a NaN nodata value is left to the finite test below.
    bool compare = band.validity == BandValidity::Nodata && !std::isnan(band.nodata);
    // An integer band without a nodata value cannot hold an invalid sample, so the pass over its
    // pixels is skipped.
    if (!compare && !band.floating) return;
    for (size_t p = 0; p < count; p++) {
        double v = static_cast<double>(plane[p]);
        if (!std::isfinite(v) || (compare && v == band.nodata)) valid[p] = 0;
    }
}

// Only a mask value of 0 clears a pixel; partly transparent alpha, such as 128, still counts as
// valid. mask is scratch space that the reader keeps from window to window.
bool ClearMasked(GDALRasterBand *band, const ImageWindow &w, std::vector<uint8_t> *mask, uint8_t *valid,
                 std::string *error)
{
    size_t count = static_cast<size_t>(w.width) * w.height;
    mask->resize(count);
    CPLErr status = band->GetMaskBand()->RasterIO(GF_Read, w.x, w.y, w.width, w.height, mask->data(), w.width, w.height,
                                                  GDT_Byte, 0, 0, nullptr);
    if (status != CE_None) {
        *error = "cannot read the mask of the image: " + LastGdalError("read failed");
        return false;
    }
    for (size_t p = 0; p < count; p++)
        if (!(*mask)[p]) valid[p] = 0;
    return true;
}

} // namespace

RasterGrid RasterGridOf(GDALDataset *dataset)
{
    RasterGrid grid;
    grid.width = dataset->GetRasterXSize();
    grid.height = dataset->GetRasterYSize();
    if (dataset->GetGeoTransform(grid.transform) != CE_None) {
        // Without a geotransform the grid is plain pixel coordinates, so ungeoreferenced images
        // match whenever their sizes do.
        const double identity[6] = {0, 1, 0, 0, 0, 1};
        std::copy(identity, identity + 6, grid.transform);
    }
    const char *wkt = dataset->GetProjectionRef();
    // The text belongs to the dataset, so it is copied: AddFile closes the dataset while the
    // layout keeps the grid.
    grid.crs = wkt ? wkt : "";
    return grid;
}

std::string RasterGridText(const RasterGrid &grid)
{
    char text[256];
    std::snprintf(text, sizeof text, "%d x %d pixels at (%.10g, %.10g), pixel (%.10g, %.10g)", grid.width, grid.height,
                  grid.transform[0], grid.transform[3], grid.transform[1], grid.transform[5]);
    return text;
}

std::string RasterGridDifference(const std::string &name, const RasterGrid &grid, const std::string &referenceName,
                                 const RasterGrid &reference)
{
    // The CRS is tested first, so files that differ in both CRS and position are reported as a CRS
    // difference.
    if (!SameCrs(grid.crs, reference.crs))
        return "'" + name + "' is in another CRS (" + CrsLabel(grid.crs) + ") than '" + referenceName + "' (" +
               CrsLabel(reference.crs) + ")";
    if (grid.width == reference.width && grid.height == reference.height &&
        SameTransform(grid.transform, reference.transform))
        return "";
    return "'" + name + "' is not on the grid of '" + referenceName + "': " + RasterGridText(grid) + " against " +
           RasterGridText(reference);
}

// layout must arrive empty, since AddFile recognises the first file by the empty list. On failure
// it may be partly filled and should be discarded.
bool ImageLayoutOpen(const std::string &image, ImageLayout *layout, std::string *error)
{
    layout->name = image;
    for (const std::string &path : SplitCommas(image)) {
        if (path.empty()) {
            *error = "the image list '" + image + "' has an empty name";
            return false;
        }
        if (!AddFile(layout, path, error)) return false;
    }
    // Has to wait until all files are added, because duplicates can come from different files.
    MakeNamesUnique(layout);
    return true;
}

std::vector<ImageWindow> ImageWindows(const ImageLayout &layout)
{
    constexpr int64_t fewest = 1 << 16, most = 1 << 20;
    const int W = layout.grid.width, H = layout.grid.height;
    int w = std::max(1, std::min(layout.blockWidth, W)), h = std::max(1, std::min(layout.blockHeight, H));
    // A whole-image block of 10000 x 10000 is cut to 104 rows, 1,040,000 pixels. Small blocks grow
    // downwards first: 128 x 128 becomes 128 x 512, exactly the minimum. Columns are added only
    // when the full image height is still too few.
    if (int64_t{w} * h > most) h = static_cast<int>(std::max<int64_t>(1, most / w));
    while (int64_t{w} * h < fewest && h < H) h = std::min(H, h + std::max(1, std::min(layout.blockHeight, H)));
    while (int64_t{w} * h < fewest && w < W) w = std::min(W, w + std::max(1, std::min(layout.blockWidth, W)));
    std::vector<ImageWindow> windows;
    // Windows cover each pixel once, with those at the right and bottom edges trimmed. Their order
    // is fixed, and the training run deals them to threads by index to keep its sums reproducible.
    for (int y = 0; y < H; y += h)
        for (int x = 0; x < W; x += w) windows.push_back({x, y, std::min(w, W - x), std::min(h, H - y)});
    return windows;
}

// Each worker opens its own handles because a GDAL dataset must not be used by several threads at
// once. reader must start empty, so that its files line up with layout.files by index.
bool ImageReaderOpen(const ImageLayout &layout, ImageReader *reader, std::string *error)
{
    for (const std::string &path : layout.files) {
        GDALDataset *opened = GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_VERBOSE_ERROR);
        if (!opened) {
            *error = "cannot open the image '" + path + "': " + LastGdalError("open failed");
            return false;
        }
        reader->files.emplace_back(opened, CloseDataset);
    }
    return true;
}

/* Clears valid for the nodata and non-finite values of band b's plane. */
void ClearInvalidPlane(const ImageBand &band, GDALDataType type, const uint8_t *plane, size_t count, uint8_t *valid)
{
    // The cases must match the types WindowType can return. A type added there but not here would
    // have its samples read as doubles.
    switch (type) {
    case GDT_Byte: return ClearInvalidValues(band, plane, count, valid);
    case GDT_UInt16: return ClearInvalidValues(band, reinterpret_cast<const uint16_t *>(plane), count, valid);
    case GDT_Int16: return ClearInvalidValues(band, reinterpret_cast<const int16_t *>(plane), count, valid);
    case GDT_UInt32: return ClearInvalidValues(band, reinterpret_cast<const uint32_t *>(plane), count, valid);
    case GDT_Int32: return ClearInvalidValues(band, reinterpret_cast<const int32_t *>(plane), count, valid);
    case GDT_Float32: return ClearInvalidValues(band, reinterpret_cast<const float *>(plane), count, valid);
    default: return ClearInvalidValues(band, reinterpret_cast<const double *>(plane), count, valid);
    }
}

bool ImageReadWindow(const ImageLayout &layout, ImageReader *reader, const ImageWindow &w, void *planes,
                     uint8_t *valid, std::string *error)
{
    const size_t count = static_cast<size_t>(w.width) * w.height;
    const GDALDataType type = static_cast<GDALDataType>(layout.sampleType);
    const size_t plane = count * static_cast<size_t>(GDALGetDataTypeSizeBytes(type));
    uint8_t *pixels = static_cast<uint8_t *>(planes);
    // Index in layout.bands of the current file's first band, and so of its first plane. After a
    // file of 3 bands the next one starts at plane 3, which relies on AddFile having appended
    // bands in file order.
    size_t first = 0;
    for (size_t f = 0; f < reader->files.size(); f++) {
        GDALDataset *file = reader->files[f].get();
        int fileBands = file->GetRasterCount();
        if (ReadFileWindow(file, w, type, pixels + first * plane) != CE_None) {
            *error = "cannot read the image '" + layout.files[f] + "': " + LastGdalError("read failed");
            return false;
        }
        bool fileMaskDone = false;
        for (int b = 0; b < fileBands; b++) {
            const ImageBand &band = layout.bands[first + static_cast<size_t>(b)];
            // Checks only ever clear valid, so a pixel survives only when every band of every file
            // accepts it.
            ClearInvalidPlane(band, type, pixels + (first + static_cast<size_t>(b)) * plane, count, valid);
            // A band's own mask is read for that band, a shared one just for the first band that
            // reports it. The flag starts afresh with each file.
            bool masked = band.validity == BandValidity::MaskBand || (band.validity == BandValidity::FileMask && !fileMaskDone);
            if (masked && !ClearMasked(file->GetRasterBand(b + 1), w, &reader->mask, valid, error)) return false;
            fileMaskDone = fileMaskDone || band.validity == BandValidity::FileMask;
        }
        first += static_cast<size_t>(fileBands);
    }
    return true;
}
