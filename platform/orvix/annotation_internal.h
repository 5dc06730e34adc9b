// Records of the annotation service that the contract leaves opaque, and the
// helpers its files share. Private to platform/orvix.
#ifndef ORVIX_ANNOTATION_INTERNAL_H
#define ORVIX_ANNOTATION_INTERNAL_H

#include <cstdarg>
#include <span>
#include <string>

#include "orvix.h"
#include "orvix_ant_detail.h"

// Styles by id: id k is styles[k - 1]. Owns every style in it.
struct QAntStyleLibrary {
    int32_t count;
    int32_t capacity;
    QAntStyle **styles;
};

// Annotation = value * scale * unit + offset, per axis.
struct QAntCoordConv {
    double xScale, yScale;
    double xUnit, yUnit;
    double xOffset, yOffset;
    char *fromUnits;  // owned
    char *toUnits;    // owned
};

// One layer file being written. With a temporary name the document goes there
// first and replaces fileName only once it has been written and closed whole.
struct QAntLayer {
    char *fileName;       // owned
    char *layerName;      // owned
    QFile *file;          // replace-on-close file; owned, null once closed
    int failed;           // a write has failed and was reported
    int written;          // the document has been written at least once
    QAnnotationInfo *info;  // borrowed until qant_LayerClose, which deletes it
    QVgrColor colour;
};

// One tag of a set-values call: reads the tag's values from the list into record.
struct AntTagRule {
    int tag;
    void (*take)(va_list *values, void *record);
};

// Reads tag/value groups until the tag 0. An unknown tag leaves the rest of
// the list unreadable, so it is reported and false returned.
bool ReadAntTags(const char *origin, std::span<const AntTagRule> rules, void *record, va_list *values,
                 QErrReport **slot);

// Heap copy of text (NULL stays NULL), replacing what *field held.
void ReplaceAntText(char **field, const char *text);
// Units given as (code, name).
void TakeAntUnits(QAntUnits *units, va_list *values);

// Zeroed host-heap record of type T, or NULL with an out-of-memory report.
void *AllocateAntRecord(size_t bytes, const char *origin, QErrReport **slot);

// Applies a conversion (NULL: identity).
// Releases a style that no library took.
void FreeAntStyle(QAntStyle *style);

double ConvertAntX(const QAntCoordConv *conversion, double x);
double ConvertAntY(const QAntCoordConv *conversion, double y);

// The SVG document of a layer holding info's elements.
std::string RenderAnnotationSvg(const QAnnotationInfo *info, const char *layerName, const QVgrColor &colour);

#endif
