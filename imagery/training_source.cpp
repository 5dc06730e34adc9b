// Training areas: a class raster checked against the image's grid, or the
// polygons of a vector layer, reprojected into the image's CRS and burnt
// onto each window with GDAL's rasterizer.
#include "imagery/training_source.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include <gdal_alg.h>
#include <gdal_priv.h>
#include <gdal_rat.h>
#include <ogrsf_frmts.h>

namespace {

// The plain function pointers declared as deleters in the header point here, so a unique_ptr can
// hold a type that the header only forward declares.
void CloseDataset(GDALDataset *dataset) { GDALClose(GDALDataset::ToHandle(dataset)); }
void DestroyGeometry(OGRGeometry *geometry) { OGRGeometryFactory::destroyGeometry(geometry); }

// The text is copied into a string at once, because GDAL keeps its last message in a buffer that a
// later GDAL error overwrites. The fallback stands in when GDAL left no message.
std::string LastGdalError(const char *fallback)
{
    const char *message = CPLGetLastErrorMsg();
    return message && *message ? message : fallback;
}

std::string Quote(const std::string &text) { return "'" + text + "'"; }

/* ---- Vector layers ----------------------------------------------------------- */

bool IsIntegerField(OGRFieldType type) { return type == OFTInteger || type == OFTInteger64; }

// Joins the field names for an error message, for example "id, class, area". The separator goes
// before each name but the first, and a layer without fields gives "none".
std::string FieldList(OGRFeatureDefn *definition)
{
    std::string list;
    for (int i = 0; i < definition->GetFieldCount(); i++)
        list += (i ? ", " : "") + std::string(definition->GetFieldDefn(i)->GetNameRef());
    return list.empty() ? "none" : list;
}

/* The field named NAME, or -1 and a message naming the fields there are. */
int FindField(OGRLayer *layer, const std::string &path, const std::string &name, std::string *error)
{
    // GDAL compares field names without regard to case, so "Class" also finds a field called
    // "class".
    int index = layer->GetLayerDefn()->GetFieldIndex(name.c_str());
    if (index < 0)
        *error = Quote(path) + " has no field " + Quote(name) + " (its fields: " + FieldList(layer->GetLayerDefn()) + ")";
    return index;
}

/* Without --class-field: a field called "class", else the first integer or
 * text field, which is what a layer made for training holds. */
int ChooseClassField(OGRLayer *layer, const std::string &path, std::string *error)
{
    OGRFeatureDefn *definition = layer->GetLayerDefn();
    int chosen = -1;
    for (int i = 0; i < definition->GetFieldCount(); i++) {
        OGRFieldType type = definition->GetFieldDefn(i)->GetType();
        // The type is tested before the name, so a floating-point field called "class" is passed
        // over like any other unsuitable field.
        if (!IsIntegerField(type) && type != OFTString) continue;
        // This returns at once, even when an earlier field was already noted. With the fields id
        // (integer) and Class (text) the result is 1, not 0.
        if (EQUAL(definition->GetFieldDefn(i)->GetNameRef(), "class")) return i;
        if (chosen < 0) chosen = i;
    }
    if (chosen < 0) *error = Quote(path) + " has no integer or text field to name the classes";
    return chosen;
}

// Gives the index of a field that is sure to hold integers or text, or -1 with *error set. A field
// named by the user has its type checked here; ChooseClassField considers only suitable fields in
// the first place.
int ClassField(OGRLayer *layer, const std::string &path, const std::string &name, std::string *error)
{
    if (name.empty()) return ChooseClassField(layer, path, error);
    int index = FindField(layer, path, name, error);
    if (index < 0) return -1;
    OGRFieldType type = layer->GetLayerDefn()->GetFieldDefn(index)->GetType();
    if (IsIntegerField(type) || type == OFTString) return index;
    *error = "the class field " + Quote(name) + " of " + Quote(path) + " holds " +
             OGRFieldDefn::GetFieldTypeName(type) + " values, neither integers nor text";
    return -1;
}

/* Pixel (column, row) extent of a geometry's envelope on grid. */
bool PixelExtent(const OGRGeometry *geometry, const RasterGrid &grid, TrainingShape *shape)
{
    OGREnvelope box;
    geometry->getEnvelope(&box);
    double inverse[6];
    // A geotransform without an inverse cannot place anything in pixels. ReadShapes then leaves
    // the shape out.
    if (!GDALInvGeoTransform(const_cast<double *>(grid.transform), inverse)) return false;
    // The limits start out reversed, so the first corner replaces all four of them.
    shape->minX = shape->minY = std::numeric_limits<double>::max();
    shape->maxX = shape->maxY = -std::numeric_limits<double>::max();
    for (double x : {box.MinX, box.MaxX})
        for (double y : {box.MinY, box.MaxY}) {
            // All four corners are mapped because a rotated grid can put an extreme at any of
            // them, and in a north-up image the largest y gives the smallest row. With the
            // transform {500000, 10, 0, 4000000, 0, -10}, the point (500100, 3999800) falls at
            // column 10, row 20.
            double column = inverse[0] + x * inverse[1] + y * inverse[2];
            double row = inverse[3] + x * inverse[4] + y * inverse[5];
            shape->minX = std::min(shape->minX, column), shape->maxX = std::max(shape->maxX, column);
            shape->minY = std::min(shape->minY, row), shape->maxY = std::max(shape->maxY, row);
        }
    return true;
}

/* From the layer's CRS to the image's; NULL when either has none or they agree. */
OGRCoordinateTransformation *LayerToImage(OGRLayer *layer, const RasterGrid &grid)
{
    const OGRSpatialReference *from = layer->GetSpatialRef();
    // Without a CRS on both sides there is nothing to convert between, and the coordinates are
    // used as if they were already the image's.
    if (!from || grid.crs.empty()) return nullptr;
    OGRSpatialReference source(*from), target;
    if (target.importFromWkt(grid.crs.c_str()) != OGRERR_NONE) return nullptr;
    // Keeps x (easting or longitude) first on both sides, the order the geotransform expects.
    // Under GDAL 3 a CRS such as EPSG:4326 would otherwise put latitude first and swap the axes.
    // The setting is made on a copy, so the layer's own CRS stays as it was.
    source.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    target.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    if (source.IsSame(&target)) return nullptr;
    return OGRCreateCoordinateTransformation(&source, &target);
}

// The outcome of checking the layer's fields, settled once by OpenVector and then applied to each
// feature. Both indices refer to the layer's field definitions.
struct FieldChoice {
    int classIndex;
    bool classIsText;
    int nameIndex;  // -1: none
};

/* The category of a feature, 0 when it trains nothing (no value, 0). Text
 * classes are numbered in the order they first appear. */
int32_t FeatureCategory(OGRFeature *feature, const FieldChoice &fields, std::map<std::string, int32_t> *textClasses,
                        TrainingSource *source)
{
    if (!feature->IsFieldSetAndNotNull(fields.classIndex)) return 0;
    int32_t category;
    std::string name;
    if (fields.classIsText) {
        name = feature->GetFieldAsString(fields.classIndex);
        // emplace leaves an existing entry alone, so a repeated text keeps its first number:
        // "forest", "water", "forest" give 1, 2, 1. Counting from 1 keeps 0 free to mean no
        // training.
        auto found = textClasses->emplace(name, static_cast<int32_t>(textClasses->size() + 1));
        category = found.first->second;
    } else {
        GIntBig value = feature->GetFieldAsInteger64(fields.classIndex);
        // 0 marks pixels outside the training areas, so it cannot be a class. Values beyond 32
        // bits are dropped here rather than wrapped by the cast below into some other class.
        if (value == 0 || value < INT32_MIN || value > INT32_MAX) return 0;
        category = static_cast<int32_t>(value);
        name = std::to_string(category);
    }
    // The name attribute replaces the label but not the category. A feature without a value there
    // keeps its class text or number as its name.
    if (fields.nameIndex >= 0 && feature->IsFieldSetAndNotNull(fields.nameIndex))
        name = feature->GetFieldAsString(fields.nameIndex);
    // The first feature of a category decides its name; emplace ignores a different name on later
    // ones.
    source->classes.emplace(category, TrainingClass{name, false, {0, 0, 0}});
    return category;
}

// Compares bounding boxes only, so a shape may pass and still cover no pixel. On a grid 100
// columns wide, minX = 99.5 is inside and minX = 100 is outside.
bool ShapeInsideImage(const TrainingShape &shape, const RasterGrid &grid)
{
    return shape.maxX > 0 && shape.minX < grid.width && shape.maxY > 0 && shape.minY < grid.height;
}

// Fills source->shapes in layer order, which later decides overlaps: BurnShapes burns in the same
// order, and the last shape wins. One failed reprojection ends the whole read, while features that
// have no class or geometry, or lie outside the image, are just left out.
bool ReadShapes(OGRLayer *layer, const FieldChoice &fields, const ImageLayout &image, TrainingSource *source,
                std::string *error)
{
    std::unique_ptr<OGRCoordinateTransformation> transform(LayerToImage(layer, image.grid));
    std::map<std::string, int32_t> textClasses;
    layer->ResetReading();
    for (auto &feature : *layer) {
        // The category is worked out before the geometry is looked at, so a feature without a
        // geometry still takes its place in the numbering of text classes and in source->classes.
        int32_t category = FeatureCategory(feature.get(), fields, &textClasses, source);
        const OGRGeometry *geometry = feature->GetGeometryRef();
        if (!category || !geometry || geometry->IsEmpty()) continue;
        // The feature owns its geometry and goes away with this pass of the loop, so the shape
        // keeps a clone. The extent stays zero until PixelExtent fills it.
        TrainingShape shape{{geometry->clone(), DestroyGeometry}, category, 0, 0, 0, 0};
        if (transform && shape.geometry->transform(transform.get()) != OGRERR_NONE) {
            *error = "cannot reproject the training areas of " + Quote(source->path) + " into the image's CRS";
            return false;
        }
        // The extent must be taken after the reprojection, since the grid's transform only
        // understands coordinates in the image's CRS.
        if (PixelExtent(shape.geometry.get(), image.grid, &shape) && ShapeInsideImage(shape, image.grid))
            source->shapes.push_back(std::move(shape));
    }
    if (source->shapes.empty()) {
        *error = Quote(source->path) + " has no training area inside the image " + Quote(image.name);
        return false;
    }
    return true;
}

bool OpenVector(GDALDataset *dataset, const std::string &classField, const std::string &nameField,
                const ImageLayout &image, TrainingSource *source, std::string *error)
{
    OGRLayer *layer = dataset->GetLayer(0);
    // Only the first layer is used. The type flag and the name index are placeholders until the
    // class field is known to exist.
    FieldChoice fields{ClassField(layer, source->path, classField, error), false, -1};
    if (fields.classIndex < 0) return false;
    fields.classIsText = layer->GetLayerDefn()->GetFieldDefn(fields.classIndex)->GetType() == OFTString;
    // An empty nameField leaves nameIndex at -1, which FeatureCategory takes as no name attribute.
    if (!nameField.empty() && (fields.nameIndex = FindField(layer, source->path, nameField, error)) < 0) return false;
    return ReadShapes(layer, fields, image, source, error);
}

/* ---- Class rasters ----------------------------------------------------------- */

/* The category row r of an attribute table describes. */
double RowValue(const GDALRasterAttributeTable *table, int row)
{
    // The table's own value columns come first, then linear binning, then the row number itself.
    // With binning that starts at 10 in steps of 5, row 2 describes category 20.
    int column = table->GetColOfUsage(GFU_MinMax);
    if (column < 0) column = table->GetColOfUsage(GFU_Min);
    if (column >= 0) return table->GetValueAsDouble(row, column);
    double first, size;
    if (table->GetLinearBinning(&first, &size)) return first + row * size;
    return row;
}

// A requested column must match exactly, including case, and nothing else is tried in its place.
// Without a request, the column marked as holding names is taken, else the first text column. -1
// means none.
int NameColumn(const GDALRasterAttributeTable *table, const std::string &nameField)
{
    for (int c = 0; !nameField.empty() && c < table->GetColumnCount(); c++)
        if (nameField == table->GetNameOfCol(c)) return c;
    if (!nameField.empty()) return -1;
    int column = table->GetColOfUsage(GFU_Name);
    for (int c = 0; column < 0 && c < table->GetColumnCount(); c++)
        if (table->GetTypeOfCol(c) == GFT_String) column = c;
    return column;
}

bool TableNames(GDALRasterBand *band, const std::string &nameField, TrainingSource *source, std::string *error)
{
    GDALRasterAttributeTable *table = band->GetDefaultRAT();
    // A raster without a table is handled like one without a name column: an error only if the
    // user asked for a column. The loop below does not touch the table while column is negative.
    int column = table ? NameColumn(table, nameField) : -1;
    if (!nameField.empty() && column < 0) {
        *error = "the class raster " + Quote(source->path) + " has no attribute column " + Quote(nameField);
        return false;
    }
    for (int row = 0; column >= 0 && row < table->GetRowCount(); row++) {
        double value = RowValue(table, row);
        const char *name = table->GetValueAsString(row, column);
        // Rows that cannot label an integer category are skipped: fractional values, NaN (which
        // differs from itself), values too large for the cast below, and empty names.
        if (value != std::floor(value) || std::fabs(value) > INT32_MAX || !name || !*name) continue;
        std::string &known = source->classes[static_cast<int32_t>(value)].name;
        // Without a requested column, a name that is already there stays. With one, each row
        // overwrites, so the last row for a category wins.
        if (known.empty() || !nameField.empty()) known = name;
    }
    return true;
}

/* Category names first, then the attribute table fills the gaps; a
 * --name-field column takes the place of both. */
void CategoryNamesAndColours(GDALRasterBand *band, bool namesFromTable, TrainingSource *source)
{
    // The position in GDAL's null-terminated list is the category. Empty names are skipped so that
    // the attribute table can still supply them.
    char **names = namesFromTable ? nullptr : band->GetCategoryNames();
    for (int i = 0; names && names[i]; i++)
        if (*names[i]) source->classes[i].name = names[i];
    const GDALColorTable *colours = band->GetColorTable();
    for (int i = 0; colours && i < colours->GetColorEntryCount(); i++) {
        const GDALColorEntry *entry = colours->GetColorEntry(i);
        // Indexing creates the entry if need be, so source->classes can hold categories that no
        // training pixel has, such as unused palette entries.
        TrainingClass &k = source->classes[i];
        k.hasColour = true;
        // Scales 0..255 to the 0..1 of TrainingClass; 51 becomes 0.2.
        k.rgb[0] = entry->c1 / 255.0, k.rgb[1] = entry->c2 / 255.0, k.rgb[2] = entry->c3 / 255.0;
    }
}

bool OpenClassRaster(GDALDataset *dataset, const std::string &classField, const std::string &nameField,
                     const ImageLayout &image, TrainingSource *source, std::string *error)
{
    if (!classField.empty()) {
        *error = "--class-field chooses an attribute of a vector layer, and " + Quote(source->path) + " is a class raster";
        return false;
    }
    GDALRasterBand *band = dataset->GetRasterBand(1);
    if (!GDALDataTypeIsInteger(band->GetRasterDataType())) {
        *error = "the class raster " + Quote(source->path) + " holds " +
                 GDALGetDataTypeName(band->GetRasterDataType()) + " values; classes must be integer categories";
        return false;
    }
    *error = RasterGridDifference(source->path, RasterGridOf(dataset), image.name, image.grid);
    // RasterGridDifference gives an empty string when the grids agree, so *error doubles as the
    // result.
    if (!error->empty()) return false;
    int has = 0;
    double nodata = band->GetNoDataValue(&has);
    // A fractional nodata value can never equal an integer category, so it counts as none.
    source->hasNodata = has && nodata == std::floor(nodata);
    source->nodata = source->hasNodata ? static_cast<int64_t>(nodata) : 0;
    // This has to run before TableNames, which fills only the names still empty when no column was
    // requested.
    CategoryNamesAndColours(band, !nameField.empty(), source);
    return TableNames(band, nameField, source, error);
}

/* ---- Windows ----------------------------------------------------------------- */

bool ReadClassWindow(const TrainingSource &source, GDALDataset *dataset, const ImageWindow &w, int32_t *categories,
                     std::string *error)
{
    // The buffer has the window's own size, so no resampling takes place and categories are never
    // mixed; GDAL converts the band's type to 32-bit integers.
    CPLErr status = dataset->GetRasterBand(1)->RasterIO(GF_Read, w.x, w.y, w.width, w.height, categories, w.width,
                                                        w.height, GDT_Int32, 0, 0, nullptr);
    if (status != CE_None) {
        *error = "cannot read the class raster " + Quote(source.path) + ": " + LastGdalError("read failed");
        return false;
    }
    if (!source.hasNodata) return true;
    // Widening before the multiplication keeps the product out of int, which 50000 x 50000 would
    // overflow.
    const size_t count = static_cast<size_t>(w.width) * w.height;
    for (size_t p = 0; p < count; p++)
        if (categories[p] == source.nodata) categories[p] = 0;
    return true;
}

/* Burns the shapes that cross w into categories, a MEM raster over the
 * caller's buffer with w's own geotransform. */
bool BurnShapes(const TrainingSource &source, const ImageWindow &w, int32_t *categories, std::string *error)
{
    std::vector<OGRGeometryH> geometries;
    std::vector<double> burn;
    for (const TrainingShape &shape : source.shapes)
        if (shape.maxX > w.x && shape.minX < w.x + w.width && shape.maxY > w.y && shape.minY < w.y + w.height) {
            geometries.push_back(OGRGeometry::ToHandle(shape.geometry.get()));
            // A double holds every 32-bit integer exactly, so the category reaches the raster
            // unchanged.
            burn.push_back(shape.category);
        }
    // Nothing crosses the window, and the caller has already filled the buffer with zeros.
    if (geometries.empty()) return true;
    GDALDriver *memory = GetGDALDriverManager()->GetDriverByName("MEM");
    // Created without bands, because the band added below has to be given the caller's memory
    // through DATAPOINTER. Closing the raster does not free that buffer.
    std::unique_ptr<GDALDataset, void (*)(GDALDataset *)> raster(memory->Create("", w.width, w.height, 0, GDT_Int32, nullptr),
                                                                 CloseDataset);
    char pointer[64];
    std::snprintf(pointer, sizeof pointer, "DATAPOINTER=%p", static_cast<void *>(categories));
    const char *bandOptions[] = {pointer, nullptr};
    const double *g = source.grid.transform;
    // Moves the grid's origin to the window's top left pixel; pixel size and rotation stay. With
    // {500000, 10, 0, 4000000, 0, -10} and a window at (256, 512), the new origin is (502560,
    // 3994880).
    double transform[6] = {g[0] + w.x * g[1] + w.y * g[2], g[1], g[2], g[3] + w.x * g[4] + w.y * g[5], g[4], g[5]};
    if (!raster || raster->AddBand(GDT_Int32, const_cast<char **>(bandOptions)) != CE_None ||
        raster->SetGeoTransform(transform) != CE_None) {
        *error = "cannot make a raster to burn the training areas into: " + LastGdalError("out of memory");
        return false;
    }
    int bandList[] = {1};
    const char *options[] = {source.allTouched ? "ALL_TOUCHED=TRUE" : "ALL_TOUCHED=FALSE", nullptr};
    // Without a transformer, GDAL places the shapes by the raster's geotransform set above. There
    // is one burn value per geometry because only one band is burnt.
    CPLErr status = GDALRasterizeGeometries(GDALDataset::ToHandle(raster.get()), 1, bandList,
                                            static_cast<int>(geometries.size()), geometries.data(), nullptr, nullptr,
                                            burn.data(), const_cast<char **>(options), nullptr, nullptr);
    if (status != CE_None) *error = "cannot rasterize the training areas: " + LastGdalError("rasterizer failed");
    return status == CE_None;
}

} // namespace

bool TrainingSourceOpen(const std::string &training, const std::string &classField, const std::string &nameField,
                        bool allTouched, const ImageLayout &image, TrainingSource *source, std::string *error)
{
    source->path = training;
    source->allTouched = allTouched;
    source->grid = image.grid;
    // Clears any older GDAL message, so that LastGdalError reports only what this open caused.
    CPLErrorReset();
    GDALDataset *opened = GDALDataset::Open(training.c_str(), GDAL_OF_RASTER | GDAL_OF_VECTOR | GDAL_OF_VERBOSE_ERROR);
    if (!opened) {
        *error = "cannot open the training file " + Quote(training) + ": " +
                 LastGdalError("GDAL reads it neither as a raster nor as a vector layer");
        return false;
    }
    // The dataset is closed on return. Nothing in source refers to it afterwards: shapes are
    // clones, names and colours are copies, and a class raster is opened again by
    // TrainingReaderOpen.
    std::unique_ptr<GDALDataset, void (*)(GDALDataset *)> dataset(opened, CloseDataset);
    // A file that holds both layers and raster bands is treated as a vector source.
    source->isVector = dataset->GetLayerCount() > 0;
    if (source->isVector) return OpenVector(dataset.get(), classField, nameField, image, source, error);
    if (dataset->GetRasterCount() > 0) return OpenClassRaster(dataset.get(), classField, nameField, image, source, error);
    *error = "the training file " + Quote(training) + " holds neither a raster band nor a vector layer";
    return false;
}

bool TrainingReaderOpen(const TrainingSource &source, TrainingReader *reader, std::string *error)
{
    // Shapes are already in memory, so a vector source needs no handle and reader->dataset stays
    // null.
    if (source.isVector) return true;
    GDALDataset *opened = GDALDataset::Open(source.path.c_str(), GDAL_OF_RASTER | GDAL_OF_VERBOSE_ERROR);
    if (!opened) {
        *error = "cannot open the class raster " + Quote(source.path) + ": " + LastGdalError("open failed");
        return false;
    }
    // Pointer and deleter are set together, since the reader starts out with a null deleter that
    // could not close anything.
    reader->dataset = {opened, CloseDataset};
    return true;
}

bool TrainingReadWindow(const TrainingSource &source, TrainingReader *reader, const ImageWindow &w,
                        int32_t *categories, bool *any, std::string *error)
{
    const size_t count = static_cast<size_t>(w.width) * w.height;
    if (source.isVector) {
        // BurnShapes writes only the pixels that shapes cover, so the rest of the buffer must be
        // zero beforehand. A class raster overwrites the whole window and needs no clearing.
        std::fill(categories, categories + count, 0);
        if (!BurnShapes(source, w, categories, error)) return false;
    } else if (!ReadClassWindow(source, reader->dataset.get(), w, categories, error)) {
        return false;
    }
    *any = std::any_of(categories, categories + count, [](int32_t c) { return c != 0; });
    return true;
}
