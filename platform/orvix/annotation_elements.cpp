// Polyline, polygon, rectangle, text and group elements. Each set-values call
// makes a new element (or changes the one given) from its tag list; the
// coordinate conversion is applied as the values are read, so an element
// holds annotation coordinates only.
#include <cstring>

#include "annotation_internal.h"

namespace {
// What a tag reader needs besides the detail record: the conversion to apply.
struct ElementBuild {
    // Untyped because all element kinds share the tag reader. The Detail named in a rule must be
    // the record type of the element being built, for DetailOf casts without checking.
    void *detail;
    const QAntCoordConv *conversion;
    int hasMembers;        // group: tag 39 was given
    QAntElement *members;  // group: taken over only once the whole list has been read
};

template <typename Detail>
Detail &DetailOf(void *build)
{
    return *static_cast<Detail *>(static_cast<ElementBuild *>(build)->detail);
}

const QAntCoordConv *ConversionOf(void *build) { return static_cast<ElementBuild *>(build)->conversion; }

// Copies the caller's coordinate block (two columns: x, y), converted; the
// caller deletes its block right after the call.
void TakeBlock(QAntPathDetail &path, const QAntCoordConv *conversion, const QCoordBlock *block)
{
    // The path is emptied before the new block is looked at, so an early return below leaves count
    // 0 with null points. A null block therefore clears an existing path.
    qmsc_HeapFree(path.points);
    path.points = nullptr;
    path.count = 0;
    if (!block || block->rows <= 0 || block->columns < 2 || !block->data) return;
    size_t rows = static_cast<size_t>(block->rows);
    path.points = static_cast<double *>(qmsc_HeapMalloc(rows * 2 * sizeof(double)));
    if (!path.points) return;
    for (size_t i = 0; i < rows; ++i) {
        // The row length is the block's own column count, and columns after the second are
        // skipped: with 3 columns, row 2 starts at value 6.
        const double *row = block->data + i * static_cast<size_t>(block->columns);
        path.points[2 * i] = ConvertAntX(conversion, row[0]);
        path.points[2 * i + 1] = ConvertAntY(conversion, row[1]);
    }
    // Set only once the array is filled, so count never promises points that were not allocated.
    path.count = block->rows;
}

template <typename Detail>
void TakeXUnits(va_list *v, void *b) { TakeAntUnits(&DetailOf<Detail>(b).xUnits, v); }
template <typename Detail>
void TakeYUnits(va_list *v, void *b) { TakeAntUnits(&DetailOf<Detail>(b).yUnits, v); }

void TakePathStyle(va_list *v, void *b) { DetailOf<QAntPathDetail>(b).styleId = va_arg(*v, int); }
void TakePathBlock(va_list *v, void *b)
{
    QAntPathDetail &path = DetailOf<QAntPathDetail>(b);
    // The flags precede the block in the argument list, so they have to be taken first.
    path.blockFlags = va_arg(*v, int);
    TakeBlock(path, ConversionOf(b), va_arg(*v, const QCoordBlock *));
}

const AntTagRule polylineRules[] = {
    {5, TakeXUnits<QAntPathDetail>},
    {6, TakeYUnits<QAntPathDetail>},
    {7, TakePathStyle},
    {20, TakePathBlock},
};

const AntTagRule polygonRules[] = {
    {5, TakeXUnits<QAntPathDetail>},
    {6, TakeYUnits<QAntPathDetail>},
    {8, TakePathStyle},
    {19, TakePathBlock},
};

// Sizes are scaled but not shifted, unlike positions: width 10 with scale 2, unit 0.5 and offset 3
// becomes 10, where ConvertAntX would give 13. A negative scale gives a negative size.
double ScaleX(const QAntCoordConv *c, double w) { return c ? w * c->xScale * c->xUnit : w; }
double ScaleY(const QAntCoordConv *c, double h) { return c ? h * c->yScale * c->yUnit : h; }

const AntTagRule rectangleRules[] = {
    {5, TakeXUnits<QAntRectangleDetail>},
    {6, TakeYUnits<QAntRectangleDetail>},
    {8, [](va_list *v, void *b) { DetailOf<QAntRectangleDetail>(b).fillStyleId = va_arg(*v, int); }},
    {13, [](va_list *v, void *b) {
         // Declarators in one declaration are evaluated left to right, so x is read before y. Two
         // va_arg calls as arguments of one function call would have no such fixed order.
         double x = va_arg(*v, double), y = va_arg(*v, double);
         DetailOf<QAntRectangleDetail>(b).centreX = ConvertAntX(ConversionOf(b), x);
         DetailOf<QAntRectangleDetail>(b).centreY = ConvertAntY(ConversionOf(b), y);
     }},
    {14, [](va_list *v, void *b) {
         double w = va_arg(*v, double), h = va_arg(*v, double);
         DetailOf<QAntRectangleDetail>(b).width = ScaleX(ConversionOf(b), w);
         DetailOf<QAntRectangleDetail>(b).height = ScaleY(ConversionOf(b), h);
     }},
    {15, [](va_list *v, void *b) { DetailOf<QAntRectangleDetail>(b).rotation = va_arg(*v, double); }},
};

const AntTagRule textRules[] = {
    {5, TakeXUnits<QAntTextDetail>},
    {6, TakeYUnits<QAntTextDetail>},
    {9, [](va_list *v, void *b) { DetailOf<QAntTextDetail>(b).textStyleId = va_arg(*v, int); }},
    {26, [](va_list *v, void *b) {
         double x = va_arg(*v, double), y = va_arg(*v, double);
         DetailOf<QAntTextDetail>(b).x = ConvertAntX(ConversionOf(b), x);
         DetailOf<QAntTextDetail>(b).y = ConvertAntY(ConversionOf(b), y);
     }},
    {28, [](va_list *v, void *b) { DetailOf<QAntTextDetail>(b).size = va_arg(*v, double); }},
    {27, [](va_list *v, void *b) { DetailOf<QAntTextDetail>(b).angle = va_arg(*v, double); }},
    {29, [](va_list *v, void *b) {
         DetailOf<QAntTextDetail>(b).justification = va_arg(*v, int);
         DetailOf<QAntTextDetail>(b).vertical = va_arg(*v, int);
     }},
    {30, [](va_list *v, void *b) {
         DetailOf<QAntTextDetail>(b).textFlags = va_arg(*v, int);
         // The element keeps its own copy, replacing any earlier text, and FreeDetail releases it.
         ReplaceAntText(&DetailOf<QAntTextDetail>(b).text, va_arg(*v, const char *));
     }},
};

const AntTagRule groupRules[] = {
    {1, [](va_list *v, void *b) { ReplaceAntText(&DetailOf<QAntGroupDetail>(b).name, va_arg(*v, const char *)); }},
    {2, [](va_list *v, void *b) {
         ReplaceAntText(&DetailOf<QAntGroupDetail>(b).description, va_arg(*v, const char *));
     }},
    {39, [](va_list *v, void *b) {
         auto *build = static_cast<ElementBuild *>(b);
         // The chain is only noted here. If a later tag fails, the group has not taken it and the
         // caller still owns it.
         build->members = va_arg(*v, QAntElement *);
         // Tells a null chain given on purpose, which empties the group, from a list without this
         // tag, which leaves the members as they are.
         build->hasMembers = 1;
     }},
};

// A new element of kind with an empty detail record, or existing when it is
// of that kind.
QAntElement *ElementOf(int kind, size_t detailBytes, QAntElement *existing, const char *origin, QErrReport **slot)
{
    if (existing) {
        // An element of another kind is refused because its detail record has a different meaning
        // to the rules; it is left unchanged.
        if (existing->kind == kind && existing->detail) return existing;
        qerr_Report(slot, origin, 2, "The element given is of kind %d, not %d", existing->kind, kind);
        return nullptr;
    }
    auto *element = static_cast<QAntElement *>(AllocateAntRecord(sizeof(QAntElement), origin, slot));
    if (!element) return nullptr;
    element->kind = kind;
    element->detail = AllocateAntRecord(detailBytes, origin, slot);
    // The element has no detail yet, so freeing the bare record is enough.
    if (!element->detail) {
        qmsc_HeapFree(element);
        return nullptr;
    }
    return element;
}

QAntElement *SetElementValues(int kind, size_t detailBytes, QAntElement *existing, const QAntCoordConv *conversion,
                              const char *origin, std::span<const AntTagRule> rules, va_list *values,
                              QErrReport **slot, ElementBuild *build)
{
    QAntElement *element = ElementOf(kind, detailBytes, existing, origin, slot);
    if (!element) return nullptr;
    *build = ElementBuild{element->detail, conversion, 0, nullptr};
    if (ReadAntTags(origin, rules, build, values, slot)) return element;
    // Only an element made by this call is deleted on failure. One passed in stays with the
    // caller, along with the values set before the failing tag.
    if (!existing) qant_ElementDelete(element);
    return nullptr;
}
}  // namespace

// Each use makes one variadic entry point, because va_start has to stand in the function that
// receives the arguments. The list travels on by pointer, so every rule continues where the last
// one stopped. #function turns the function's name into the origin text for error reports, and the
// single exit lets va_end run after success and failure alike.
#define ANT_ELEMENT_SET_VALUES(function, kind, Detail, rules)                                                  \
    extern "C" QAntElement *function(QAnnotationInfo *, QAntElement *existing, QAntCoordConv *conversion,      \
                                     QErrReport **slot, ...)                                                   \
    {                                                                                                          \
        va_list values;                                                                                        \
        va_start(values, slot);                                                                                \
        ElementBuild build{};                                                                                  \
        QAntElement *element =                                                                                 \
            SetElementValues(kind, sizeof(Detail), existing, conversion, #function, rules, &values, slot, &build); \
        va_end(values);                                                                                        \
        return element;                                                                                        \
    }

// Kind, detail type and rule table must agree, as nothing compares them. Polylines and polygons
// share one detail type and differ in tags: 7 and 20 for style and points in the first, 8 and 19
// in the second.
ANT_ELEMENT_SET_VALUES(qant_PolylineElementSetValues, QANT_POLYLINE, QAntPathDetail, polylineRules)
ANT_ELEMENT_SET_VALUES(qant_PolygonElementSetValues, QANT_POLYGON, QAntPathDetail, polygonRules)
ANT_ELEMENT_SET_VALUES(qant_RectangleElementSetValues, QANT_RECTANGLE, QAntRectangleDetail, rectangleRules)
ANT_ELEMENT_SET_VALUES(qant_TextElementSetValues, QANT_TEXT, QAntTextDetail, textRules)

// A group given members takes them over. When those members are the chain
// of info (or info has none) the group becomes info's only element;
// otherwise the caller owns the group like any other element.
extern "C" QAntElement *qant_GroupElementSetValues(QAnnotationInfo *info, QAntElement *existing,
                                                   QAntCoordConv *conversion, QErrReport **slot, ...)
{
    va_list values;
    va_start(values, slot);
    ElementBuild build{};
    QAntElement *group = SetElementValues(QANT_GROUP, sizeof(QAntGroupDetail), existing, conversion,
                                          "qant_GroupElementSetValues", groupRules, &values, slot, &build);
    va_end(values);
    // On failure this returns null; without a members tag the group comes back with its old
    // members and info is not touched.
    if (!group || !build.hasMembers) return group;
    auto *detail = static_cast<QAntGroupDetail *>(group->detail);
    // When the same chain is given again, deleting the old members would destroy the very elements
    // being set.
    if (detail->members != build.members) {
        for (QAntElement *old = detail->members; old;) {
            QAntElement *next = old->next;
            qant_ElementDelete(old);
            old = next;
        }
        detail->members = build.members;
    }
    // Once the group owns the chain, info must no longer list it directly, or deleting info would
    // leave the members reachable outside their group. If info holds some other chain, it is left
    // alone and the group stays with the caller.
    if (info && (info->elements == nullptr || info->elements == build.members)) {
        // Cuts the links of an earlier position, so that walking info's elements meets this group
        // and nothing after it.
        group->next = group->previous = nullptr;
        info->elements = group;
    }
    return group;
}
