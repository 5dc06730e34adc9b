/*
 * orvix_ant_detail.h: the records behind annotation styles and elements, for
 * code that inspects an element chain or a style library (tests, converters).
 * Producers never need it: they go through the set-values calls of
 * orvix_ant.h.
 *
 * Tag numbers of the set-values calls and the values each one takes (in the
 * order they follow the tag; d = double, i = int, s = const char *, p = pointer):
 *
 *   colour        25 red green blue (i i i, 0..255)
 *   fill style    12 pattern colourId (i i; pattern 1 = solid)
 *   line style     4 widthUnits (i s)   5 lineKind width colourId (i d i)
 *                  6 dashOffset dashOn dashOff (i d d; dashOff 0 = solid)
 *   text style    14 sizeUnits (i s)    15 fontFile (s)   16 obliqueAngle (d)
 *                 20 fillStyleId (i)    21 spacingMode spacing (i d)
 *   polyline       5 xUnits (i s)  6 yUnits (i s)  7 lineStyleId (i)  20 blockFlags block (i p)
 *   polygon        5, 6 as polyline     8 fillStyleId (i)  19 blockFlags block (i p)
 *   rectangle      5, 6 as polyline     8 fillStyleId (i)  13 centreX centreY (d d)
 *                 14 width height (d d) 15 rotation (d, radians, counter-clockwise)
 *   text           5, 6 as polyline     9 textStyleId (i)  26 x y (d d)  28 size (d)
 *                 27 angle (d, radians, counter-clockwise)  29 justification vertical (i i)
 *                 30 textFlags text (i s)
 *   group          1 name (s)  2 description (s)  39 members (p: an element chain, taken over)
 *
 * Justification: 0 left, 1 centred, 2 right. Vertical: 0 top, 1 middle,
 * 2 baseline, 3 bottom. Every tag list ends with the tag 0. Coordinates are
 * annotation coordinates (y up) after the element's coordinate conversion.
 */
#ifndef ORVIX_ANT_DETAIL_H
#define ORVIX_ANT_DETAIL_H

#include "orvix.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct QAntUnits {
    int32_t code;  /* the caller's unit code, e.g. 3 */
    char *name;    /* e.g. "other", "points"; owned, NULL when not given */
} QAntUnits;

/* ---- Styles ---------------------------------------------------------------- */
enum { QANT_STYLE_COLOR = 1, QANT_STYLE_FILL = 2, QANT_STYLE_LINE = 3, QANT_STYLE_TEXT = 4 };

typedef struct QAntColorStyle {
    int32_t red, green, blue;  /* 0 .. 255 */
} QAntColorStyle;

typedef struct QAntFillStyle {
    int32_t pattern;   /* 1 solid */
    int32_t colourId;
} QAntFillStyle;

typedef struct QAntLineStyle {
    QAntUnits widthUnits;
    int32_t lineKind;    /* 0 plain */
    double width;
    int32_t colourId;
    int32_t dashOffset;
    double dashOn;       /* 1.0 with dashOff 0.0: solid */
    double dashOff;
} QAntLineStyle;

typedef struct QAntTextStyle {
    QAntUnits sizeUnits;
    char *fontFile;      /* "sans.otl" sans-serif, "school.otl" monospace; owned */
    double obliqueAngle; /* kept as given; not drawn */
    int32_t fillStyleId;
    int32_t spacingMode; /* kept as given; not drawn */
    double spacing;
} QAntTextStyle;

struct QAntStyle {
    int32_t kind;   /* QANT_STYLE_COLOR .. QANT_STYLE_TEXT */
    int32_t id;     /* 0 until added to a library */
    union {
        QAntColorStyle colour;
        QAntFillStyle fill;
        QAntLineStyle line;
        QAntTextStyle text;
    } u;
};

/* The style of id in lib, or NULL when lib has none of that id and kind. */
ORVIX_API const QAntStyle *qant_StyleLibraryFind(const QAntStyleLibrary *lib, int id, int kind);
ORVIX_API int qant_StyleLibraryCount(const QAntStyleLibrary *lib);

/* ---- Element details (QAntElement.detail) ----------------------------------- */
typedef struct QAntPathDetail {   /* QANT_POLYLINE and QANT_POLYGON */
    QAntUnits xUnits, yUnits;
    int32_t styleId;      /* line style of a polyline, fill style of a polygon */
    int32_t blockFlags;
    int32_t count;        /* points */
    double *points;       /* count (x, y) pairs; owned copy of the caller's block */
} QAntPathDetail;

typedef struct QAntRectangleDetail {
    QAntUnits xUnits, yUnits;
    int32_t fillStyleId;
    double centreX, centreY;
    double width, height;
    double rotation;
} QAntRectangleDetail;

typedef struct QAntTextDetail {
    QAntUnits xUnits, yUnits;
    int32_t textStyleId;
    double x, y;          /* anchor */
    double size;
    double angle;
    int32_t justification;
    int32_t vertical;
    int32_t textFlags;
    char *text;           /* owned */
} QAntTextDetail;

typedef struct QAntGroupDetail {
    char *name;           /* owned */
    char *description;    /* owned */
    QAntElement *members; /* element chain; owned */
} QAntGroupDetail;

#ifdef __cplusplus
}
#endif

#endif
