// The annotation information record, coordinate conversions, bounding boxes
// and the tag reader that every set-values call shares.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "annotation_internal.h"

namespace {
// Allocates and frees annotation records, converts coordinates, reads tagged argument lists and
// grows page boxes. AllocateAntRecord hands out zeroed memory, and the freeing functions and
// ReplaceAntText rely on the null pointers and zero counts this gives. ReadAntTags passes the
// argument list to the rule of each tag, which stores the values in the caller's record. An info
// record owns its element chain and its style library, and a group owns its members, so deletion
// recurses through them. The page box is gathered by a similar walk, in which a flag tells "no
// point yet" from a box at the origin.
void ExtendBox(QBbox &box, bool &any, double x, double y)
{
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    if (!any) {
        box = QBbox{x, y, x, y};
        any = true;
        return;
    }
    box.x1 = std::min(box.x1, x);
    box.y1 = std::min(box.y1, y);
    box.x2 = std::max(box.x2, x);
    box.y2 = std::max(box.y2, y);
}

void ExtendBoxByPath(QBbox &box, bool &any, const QAntPathDetail *path)
{
    // Points lie interleaved as x, y. A path without points has count 0, so its null array is not
    // read.
    for (int i = 0; i < path->count; ++i) ExtendBox(box, any, path->points[2 * i], path->points[2 * i + 1]);
}

void ExtendBoxByRectangle(QBbox &box, bool &any, const QAntRectangleDetail *r)
{
    // A conversion with a negative scale leaves a negative width or height; the absolute value
    // keeps the half sizes usable as distances from the centre.
    double halfW = std::fabs(r->width) * 0.5, halfH = std::fabs(r->height) * 0.5;
    if (r->rotation != 0.0) {  // the rotated box lies inside the circle through its corners
        // Width 6 and height 8 give halves 3 and 4 and a radius of 5, so the centre plus and minus
        // 5 each way covers the rectangle at any angle, though not tightly.
        double radius = std::hypot(halfW, halfH);
        halfW = halfH = radius;
    }
    ExtendBox(box, any, r->centreX - halfW, r->centreY - halfH);
    ExtendBox(box, any, r->centreX + halfW, r->centreY + halfH);
}

// Text contributes its anchor only: glyph extents need font metrics this
// service does not have, and a guessed width would move the page.
void ExtendBoxByChain(QBbox &box, bool &any, const QAntElement *element)
{
    for (; element; element = element->next) {
        switch (element->kind) {
        case QANT_POLYLINE:
        case QANT_POLYGON: ExtendBoxByPath(box, any, static_cast<const QAntPathDetail *>(element->detail)); break;
        case QANT_RECTANGLE:
            ExtendBoxByRectangle(box, any, static_cast<const QAntRectangleDetail *>(element->detail));
            break;
        case QANT_TEXT: {
            auto *text = static_cast<const QAntTextDetail *>(element->detail);
            ExtendBox(box, any, text->x, text->y);
            break;
        }
        case QANT_GROUP:
            ExtendBoxByChain(box, any, static_cast<const QAntGroupDetail *>(element->detail)->members);
            break;
        default: break;
        }
    }
}

void FreeUnits(QAntUnits &units) { qmsc_HeapFree(units.name); }

void FreeDetail(QAntElement *element);

void FreeChain(QAntElement *element)
{
    while (element) {
        // The link must be read before the element holding it is freed.
        QAntElement *next = element->next;
        FreeDetail(element);
        qmsc_HeapFree(element);
        element = next;
    }
}

void FreeDetail(QAntElement *element)
{
    // Without a detail record there is nothing below the element to free. FreeDetail itself leaves
    // detail null, so a second call ends here.
    if (!element->detail) return;
    switch (element->kind) {
    case QANT_POLYLINE:
    case QANT_POLYGON: {
        auto *path = static_cast<QAntPathDetail *>(element->detail);
        FreeUnits(path->xUnits);
        FreeUnits(path->yUnits);
        qmsc_HeapFree(path->points);
        break;
    }
    case QANT_RECTANGLE: {
        auto *r = static_cast<QAntRectangleDetail *>(element->detail);
        FreeUnits(r->xUnits);
        FreeUnits(r->yUnits);
        break;
    }
    case QANT_TEXT: {
        auto *text = static_cast<QAntTextDetail *>(element->detail);
        FreeUnits(text->xUnits);
        FreeUnits(text->yUnits);
        qmsc_HeapFree(text->text);
        break;
    }
    case QANT_GROUP: {
        auto *group = static_cast<QAntGroupDetail *>(element->detail);
        qmsc_HeapFree(group->name);
        qmsc_HeapFree(group->description);
        // FreeChain calls back into FreeDetail, so nested groups are released from the inside out
        // before their own detail record goes.
        FreeChain(group->members);
        break;
    }
    default: break;
    }
    qmsc_HeapFree(element->detail);
    element->detail = nullptr;
}

void FreeLibrary(QAntStyleLibrary *lib);
}  // namespace

void *AllocateAntRecord(size_t bytes, const char *origin, QErrReport **slot)
{
    void *record = qmsc_HeapMalloc(bytes);
    if (!record) {
        qerr_Report(slot, origin, 1, "Out of memory allocating %zu bytes", bytes);
        return nullptr;
    }
    std::memset(record, 0, bytes);
    return record;
}

bool ReadAntTags(const char *origin, std::span<const AntTagRule> rules, void *record, va_list *values,
                 QErrReport **slot)
{
    for (;;) {
        // A zero tag ends the list, so each caller must finish its arguments with one, passed as
        // an int.
        int tag = va_arg(*values, int);
        if (tag == 0) return true;
        auto rule = std::find_if(rules.begin(), rules.end(), [tag](const AntTagRule &r) { return r.tag == tag; });
        if (rule == rules.end()) {
            // The number and types of an unknown tag's values are not known, so the list cannot be
            // advanced past them. Rules that have already run keep their effect on the record.
            qerr_Report(slot, origin, 3, "Unknown tag %d; the values after it cannot be read", tag);
            return false;
        }
        // The rule must take exactly its own values, through the pointer, so that the next va_arg
        // meets a tag: in 13, x, y, 0 the rule takes two doubles and the loop then reads the 0.
        rule->take(values, record);
    }
}

void ReplaceAntText(char **field, const char *text)
{
    // The field must hold null or a heap string, since it is freed before the new copy is stored.
    // For the same reason text must not point into the old string.
    qmsc_HeapFree(*field);
    *field = qstr_Duplicate(text);
}

void TakeAntUnits(QAntUnits *units, va_list *values)
{
    // The code comes before the name in the argument list, and the two statements keep that order.
    units->code = va_arg(*values, int);
    ReplaceAntText(&units->name, va_arg(*values, const char *));
}

// Scale and unit multiply before the offset is added: x 10 with scale 2, unit 0.5 and offset 3
// becomes 13. Without a conversion the value passes unchanged.
double ConvertAntX(const QAntCoordConv *c, double x) { return c ? x * c->xScale * c->xUnit + c->xOffset : x; }
double ConvertAntY(const QAntCoordConv *c, double y) { return c ? y * c->yScale * c->yUnit + c->yOffset : y; }

extern "C" int qant_Init(QInit *, QErrReport **) { return 1; }

extern "C" QAnnotationInfo *qant_AnnotationInfoCreate(QInit *, QErrReport **slot)
{
    auto *info = static_cast<QAnnotationInfo *>(
        AllocateAntRecord(sizeof(QAnnotationInfo), "qant_AnnotationInfoCreate", slot));
    if (!info) return nullptr;
    info->library = static_cast<QAntStyleLibrary *>(
        AllocateAntRecord(sizeof(QAntStyleLibrary), "qant_AnnotationInfoCreate", slot));
    if (!info->library) {
        // Only info itself exists at this point, so freeing it undoes the whole call; the caller
        // gets either a complete record or null.
        qmsc_HeapFree(info);
        return nullptr;
    }
    return info;
}

extern "C" void qant_AnnotationInfoDelete(QAnnotationInfo *info)
{
    if (!info) return;
    FreeChain(info->elements);
    FreeLibrary(info->library);
    qmsc_HeapFree(info);
}

extern "C" void qant_ElementDelete(QAntElement *element)
{
    // Deletes this one element and what it owns. Its neighbours are not relinked, so a caller
    // walking a chain has to read next first and let go of the pointer afterwards.
    if (!element) return;
    FreeDetail(element);
    qmsc_HeapFree(element);
}

extern "C" QAntCoordConv *qant_CoordSysConversionSetValues(QAntCoordConv *existing, double xScale, double yScale,
                                                          double xUnit, double yUnit, double xOffset,
                                                          double yOffset, const char *fromUnits,
                                                          const char *toUnits, QErrReport **slot)
{
    QAntCoordConv *c = existing;
    // A new record starts with null unit texts, which lets the replacements below treat new and
    // reused records alike.
    if (!c) c = static_cast<QAntCoordConv *>(
        AllocateAntRecord(sizeof(QAntCoordConv), "qant_CoordSysConversionSetValues", slot));
    if (!c) return nullptr;
    c->xScale = xScale;
    c->yScale = yScale;
    c->xUnit = xUnit;
    c->yUnit = yUnit;
    c->xOffset = xOffset;
    c->yOffset = yOffset;
    ReplaceAntText(&c->fromUnits, fromUnits);
    ReplaceAntText(&c->toUnits, toUnits);
    return c;
}

extern "C" void qant_CoordSysConversionFree(QAntCoordConv **conversion)
{
    // Takes the address of the caller's pointer so that it can be cleared; calling again with the
    // same variable then does nothing.
    if (!conversion || !*conversion) return;
    qmsc_HeapFree((*conversion)->fromUnits);
    qmsc_HeapFree((*conversion)->toUnits);
    qmsc_HeapFree(*conversion);
    *conversion = nullptr;
}

extern "C" void qant_SetAntBoundingBox(QAnnotationInfo *info, const QBbox *box, QErrReport **slot)
{
    if (!info || !box) {
        qerr_Report(slot, "qant_SetAntBoundingBox", 2, "No annotation or no bounding box given");
        return;
    }
    // The box is copied, so the caller keeps its own. Its corners are stored as given, without
    // being put in order.
    info->boundingBox = *box;
    info->hasBoundingBox = 1;
}

// The page grows to hold every element; a page already set is kept as the
// least it covers, so margins around the drawing survive.
extern "C" void qant_ComputeAntBoundingBox(QAnnotationInfo *info, QAntCoordConv *, QErrReport **slot)
{
    if (!info) {
        qerr_Report(slot, "qant_ComputeAntBoundingBox", 2, "No annotation given");
        return;
    }
    QBbox box{};
    bool any = false;
    if (info->hasBoundingBox) {
        // Passing both corners through ExtendBox also orders them: (100, 0) and (0, 50) come out
        // as (0, 0) and (100, 50).
        ExtendBox(box, any, info->boundingBox.x1, info->boundingBox.y1);
        ExtendBox(box, any, info->boundingBox.x2, info->boundingBox.y2);
    }
    ExtendBoxByChain(box, any, info->elements);
    // With no earlier box and no finite point the record stays marked as having no box, instead of
    // gaining an empty one at the origin.
    if (!any) return;
    info->boundingBox = box;
    info->hasBoundingBox = 1;
}

namespace {
void FreeStyle(QAntStyle *style)
{
    if (!style) return;
    // The kind tells which member of the union is in use; the texts of another member must not be
    // touched, as their bytes would not be pointers.
    if (style->kind == QANT_STYLE_LINE) qmsc_HeapFree(style->u.line.widthUnits.name);
    if (style->kind == QANT_STYLE_TEXT) {
        qmsc_HeapFree(style->u.text.sizeUnits.name);
        qmsc_HeapFree(style->u.text.fontFile);
    }
    qmsc_HeapFree(style);
}

void FreeLibrary(QAntStyleLibrary *lib)
{
    if (!lib) return;
    for (int i = 0; i < lib->count; ++i) FreeStyle(lib->styles[i]);
    qmsc_HeapFree(lib->styles);
    qmsc_HeapFree(lib);
}
}  // namespace

void FreeAntStyle(QAntStyle *style) { FreeStyle(style); }
