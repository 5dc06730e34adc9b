// Colours, fill, line and text styles and the style library that numbers
// them. A style is made (or changed) by its set-values call and then handed
// to a library, which owns it and gives it an id from 1 upwards.
#include <algorithm>

#include "annotation_internal.h"

namespace {
// Picks the record a set-values call fills: the given style if its kind matches, otherwise a new
// one. A mismatch is refused because the rules write straight into the union member of their kind,
// and would overwrite another kind's data there.
QAntStyle *StyleOf(int kind, QAntStyle *existing, const char *origin, QErrReport **slot)
{
    if (existing) {
        if (existing->kind == kind) return existing;
        qerr_Report(slot, origin, 2, "The style given is of kind %d, not %d", existing->kind, kind);
        return nullptr;
    }
    // The record comes zeroed, so a new style has id 0, which AddToLibrary takes to mean that no
    // library holds it yet.
    auto *style = static_cast<QAntStyle *>(AllocateAntRecord(sizeof(QAntStyle), origin, slot));
    if (style) style->kind = kind;
    return style;
}

// Reads the tags of one call into the style; a new style is released again
// when the list cannot be read, a given one is left as far as it was changed.
QAntStyle *SetStyleValues(int kind, QAntStyle *existing, const char *origin, std::span<const AntTagRule> rules,
                          va_list *values, QErrReport **slot)
{
    QAntStyle *style = StyleOf(kind, existing, origin, slot);
    if (!style) return nullptr;
    if (ReadAntTags(origin, rules, style, values, slot)) return style;
    // Only a style made by this call is freed. A given one may already sit in a library, which
    // would be left with a dangling pointer.
    if (!existing) FreeAntStyle(style);
    return nullptr;
}

// Out-of-range channels are clamped, not refused: 300 becomes 255 and -5 becomes 0.
int Channel(int value) { return std::clamp(value, 0, 255); }

QAntStyle *Style(void *record) { return static_cast<QAntStyle *>(record); }

// In this and the following tables, each rule must fetch exactly the arguments its tag is passed
// with, in the same order and types; a wrong count or type misreads everything after it. One
// va_arg per statement keeps that order fixed. A float argument arrives promoted to double.
const AntTagRule colourRules[] = {
    {25, [](va_list *v, void *r) {
         QAntColorStyle &c = Style(r)->u.colour;
         c.red = Channel(va_arg(*v, int));
         c.green = Channel(va_arg(*v, int));
         c.blue = Channel(va_arg(*v, int));
     }},
};

const AntTagRule fillRules[] = {
    {12, [](va_list *v, void *r) {
         Style(r)->u.fill.pattern = va_arg(*v, int);
         // Stored as a bare number and not looked up here; the SVG writer resolves it and falls
         // back to black if no colour has that id.
         Style(r)->u.fill.colourId = va_arg(*v, int);
     }},
};

const AntTagRule lineRules[] = {
    {4, [](va_list *v, void *r) { TakeAntUnits(&Style(r)->u.line.widthUnits, v); }},
    {5, [](va_list *v, void *r) {
         QAntLineStyle &l = Style(r)->u.line;
         l.lineKind = va_arg(*v, int);
         l.width = va_arg(*v, double);
         l.colourId = va_arg(*v, int);
     }},
    {6, [](va_list *v, void *r) {
         QAntLineStyle &l = Style(r)->u.line;
         // The offset is read as an int, unlike the two dash lengths, so callers must not pass a
         // double for it.
         l.dashOffset = va_arg(*v, int);
         l.dashOn = va_arg(*v, double);
         l.dashOff = va_arg(*v, double);
     }},
};

const AntTagRule textRules[] = {
    {14, [](va_list *v, void *r) { TakeAntUnits(&Style(r)->u.text.sizeUnits, v); }},
    {15, [](va_list *v, void *r) { ReplaceAntText(&Style(r)->u.text.fontFile, va_arg(*v, const char *)); }},
    {16, [](va_list *v, void *r) { Style(r)->u.text.obliqueAngle = va_arg(*v, double); }},
    {20, [](va_list *v, void *r) { Style(r)->u.text.fillStyleId = va_arg(*v, int); }},
    {21, [](va_list *v, void *r) {
         Style(r)->u.text.spacingMode = va_arg(*v, int);
         Style(r)->u.text.spacing = va_arg(*v, double);
     }},
};

// On failure the style is released: the caller gave it away either way.
int AddToLibrary(QAntStyle *style, int kind, QAntStyleLibrary *lib, const char *origin, QErrReport **slot)
{
    if (!style || style->kind != kind || !lib) {
        qerr_Report(slot, origin, 2, "No style of kind %d or no library to add it to", kind);
        // A style with a nonzero id belongs to a library, so only an unnumbered one is released
        // here.
        if (style && style->id == 0) FreeAntStyle(style);
        return 0;
    }
    if (style->id != 0) return style->id;  // already numbered; a library holds it
    if (lib->count == lib->capacity) {
        // Capacity goes 16, 32, 64 and so on. The library's fields change only after the
        // reallocation has succeeded, so its count and capacity stay valid on failure.
        int capacity = lib->capacity ? lib->capacity * 2 : 16;
        void *grown = qmsc_HeapRealloc(lib->styles, sizeof(QAntStyle *) * static_cast<size_t>(capacity));
        if (!grown) {
            qerr_Report(slot, origin, 1, "Out of memory growing the style library to %d styles", capacity);
            FreeAntStyle(style);
            return 0;
        }
        lib->styles = static_cast<QAntStyle **>(grown);
        lib->capacity = capacity;
    }
    // The first style goes to styles[0] and gets id 1, the count after the increment;
    // qant_StyleLibraryFind relies on this offset of one.
    lib->styles[lib->count++] = style;
    style->id = lib->count;
    return style->id;
}
}  // namespace

// A variadic function cannot pass on its "..." directly, so each entry point starts its own
// va_list and hands down a pointer, through which every rule advances the same list. The library
// parameter is ignored: a new style joins one only through its add call.
#define ANT_STYLE_SET_VALUES(function, kind, rules)                                                          \
    extern "C" QAntStyle *function(QInit *, QAntStyleLibrary *, QAntStyle *existing, QErrReport **slot, ...) \
    {                                                                                                        \
        va_list values;                                                                                      \
        va_start(values, slot);                                                                              \
        QAntStyle *style = SetStyleValues(kind, existing, #function, rules, &values, slot);                  \
        va_end(values);                                                                                      \
        return style;                                                                                        \
    }

// The kind and the rule table must belong together, since the kind check in StyleOf is all that
// guards the union access.
ANT_STYLE_SET_VALUES(qant_ColorSetValues, QANT_STYLE_COLOR, colourRules)
ANT_STYLE_SET_VALUES(qant_FillStyleSetValues, QANT_STYLE_FILL, fillRules)
ANT_STYLE_SET_VALUES(qant_LineStyleSetValues, QANT_STYLE_LINE, lineRules)
ANT_STYLE_SET_VALUES(qant_TextStyleSetValues, QANT_STYLE_TEXT, textRules)

extern "C" int qant_ColorAddToLibrary(QAntStyle *style, QAntStyleLibrary *lib, int, QErrReport **slot)
{
    return AddToLibrary(style, QANT_STYLE_COLOR, lib, "qant_ColorAddToLibrary", slot);
}

extern "C" int qant_FillStyleAddToLibrary(QAntStyle *style, QAntStyleLibrary *lib, int, QErrReport **slot)
{
    return AddToLibrary(style, QANT_STYLE_FILL, lib, "qant_FillStyleAddToLibrary", slot);
}

extern "C" int qant_LineStyleAddToLibrary(QAntStyle *style, QAntStyleLibrary *lib, int, QErrReport **slot)
{
    return AddToLibrary(style, QANT_STYLE_LINE, lib, "qant_LineStyleAddToLibrary", slot);
}

extern "C" int qant_TextStyleAddToLibrary(QAntStyle *style, QAntStyleLibrary *lib, int, QErrReport **slot)
{
    return AddToLibrary(style, QANT_STYLE_TEXT, lib, "qant_TextStyleAddToLibrary", slot);
}

extern "C" const QAntStyle *qant_StyleLibraryFind(const QAntStyleLibrary *lib, int id, int kind)
{
    // Rejecting ids below 1 keeps id 0, an unset reference, from indexing styles[-1].
    if (!lib || id < 1 || id > lib->count) return nullptr;
    const QAntStyle *style = lib->styles[id - 1];
    // All kinds share one numbering, so an id may exist but name another kind; returning null then
    // keeps callers from reading the wrong union member.
    return style->kind == kind ? style : nullptr;
}

// Ids are given out without gaps, so this is also the highest id in use.
extern "C" int qant_StyleLibraryCount(const QAntStyleLibrary *lib) { return lib ? lib->count : 0; }
