/*
 * orvix_ant.h: annotation layers, EPS framing, bounding boxes, coordinate
 * blocks and vector-graphics colours of the host core services.
 * Included by orvix.h; not meant to be included on its own.
 *
 * An annotation layer is written as an SVG document (docs/annotation-format.md).
 * The set-values calls are variadic: after the fixed arguments comes a
 * sequence of tag numbers, each followed by its values, ended by the tag 0;
 * doubles are passed as doubles, integers as int, texts as const char *,
 * records as pointers. The tags of each call and the records they fill are
 * listed in orvix_ant_detail.h. A tag a call does not know is reported and
 * the call makes nothing (the values after it cannot be read).
 */
#ifndef ORVIX_ANT_H
#define ORVIX_ANT_H

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Bounding boxes -------------------------------------------------------- */
typedef struct QBbox {
    double x1, y1;  /* first corner */
    double x2, y2;  /* second corner */
} QBbox;
ORVIX_API QBbox *qvec_BboxCreate(QErrReport **slot); /* both corners (0, 0) */
ORVIX_API void qvec_BboxDelete(QBbox *box);

/* ---- Vector-graphics colours ----------------------------------------------- */
typedef struct QVgr QVgr;  /* the colour service; one per process */
ORVIX_API QVgr *qvgr_Init(QErrReport **slot); /* never NULL on success */
typedef struct QVgrColor {
    int32_t red, green, blue;  /* 0 .. 255 */
} QVgrColor;
ORVIX_API QVgrColor *qvgr_ColorCreate(QErrReport **slot); /* black */
ORVIX_API void qvgr_ColorFree(QVgrColor *colour);

/* ---- EPS framing ------------------------------------------------------------ */
/* The DSC header of an EPS 3.0 file whose bounding box is box; flags is 1.
 * Without QEPS_CREATION_DATE in flags no date is written, so that equal
 * pictures give equal files; with it the date is SOURCE_DATE_EPOCH when that
 * is set, else now. The header ends inside the prolog: the caller may add
 * definitions before qeps_Setup closes it. */
#define QEPS_CREATION_DATE 2
ORVIX_API void qeps_HeaderNoBind(QFile *stream, const char *creator, const char *title, const QBbox *box,
                                 int flags);
ORVIX_API void qeps_Setup(QFile *stream);
ORVIX_API void qeps_Trailer(QFile *stream);

/* ---- Coordinate blocks ------------------------------------------------------ */
typedef struct QCoordBlock {
    int32_t columns;  /* values per point, 2 */
    int32_t rows;     /* points */
    double *data;     /* rows * columns, row-major; owned */
} QCoordBlock;
/* columns x rows zeroed doubles; flags 1, type 10. */
ORVIX_API QCoordBlock *qfga_BaseCoordBlockCreate(int columns, int rows, int flags, int type, QErrReport **slot);
ORVIX_API void qfga_CoordBlockDelete(QCoordBlock *block, QErrReport **slot);

/* ---- Annotation layers ------------------------------------------------------ */
typedef struct QAntStyleLibrary QAntStyleLibrary;
typedef struct QAntCoordConv QAntCoordConv;
typedef struct QAntLayer QAntLayer;
typedef struct QAntStyle QAntStyle; /* colour, fill, line or text style before it joins a library */

/* An element; its first two fields are the links of the element chain. */
typedef struct QAntElement QAntElement;
struct QAntElement {
    QAntElement *next;
    QAntElement *previous;
    int32_t kind;   /* QANT_POLYLINE .. QANT_GROUP */
    void *detail;   /* kind-specific record, see orvix_ant_detail.h; owned */
};
enum { QANT_POLYLINE = 1, QANT_RECTANGLE = 2, QANT_POLYGON = 3, QANT_TEXT = 4, QANT_GROUP = 5 };

typedef struct QAnnotationInfo {
    QAntElement *elements;      /* element chain in drawing order; owned */
    QAntStyleLibrary *library;  /* colours and styles by id; owned */
    QBbox boundingBox;          /* in annotation (y-up) coordinates */
    int32_t hasBoundingBox;     /* 1 once set or computed */
    int32_t reserved1;          /* cleared by callers after creation */
    int32_t reserved2;          /* cleared by callers after creation */
    int32_t reserved3;          /* cleared around the write */
} QAnnotationInfo;

ORVIX_API int qant_Init(QInit *init, QErrReport **slot);
ORVIX_API QAnnotationInfo *qant_AnnotationInfoCreate(QInit *init, QErrReport **slot);
ORVIX_API void qant_AnnotationInfoDelete(QAnnotationInfo *info);
/* layerName is "FILE(:NAME)": creates FILE holding the layer NAME. The layer
 * borrows info until qant_LayerClose, which deletes info too; when no layer
 * is made the caller keeps info. FILE is replaced only by a document written
 * and closed whole: write and close failures are reported by those calls. */
ORVIX_API QAntLayer *qant_LayerNew(QInit *init, QVgr *vgr, const char *layerName, QAnnotationInfo *info,
                                   const QVgrColor *colour, QErrReport **slot);
ORVIX_API int qant_AnnotationWrite(QAntLayer *layer, QErrReport **slot);
ORVIX_API void qant_LayerClose(QAntLayer *layer, QErrReport **slot);
/* Deletes the layer and the info it borrowed without writing: FILE stays as
 * it was (an export that gave up half-way). */
ORVIX_API void qant_LayerDiscard(QAntLayer *layer);
ORVIX_API QAntCoordConv *qant_CoordSysConversionSetValues(QAntCoordConv *existing, double xScale, double yScale,
                                                          double xUnit, double yUnit, double xOffset,
                                                          double yOffset, const char *fromUnits,
                                                          const char *toUnits, QErrReport **slot);
ORVIX_API void qant_CoordSysConversionFree(QAntCoordConv **conversion);
ORVIX_API void qant_SetAntBoundingBox(QAnnotationInfo *info, const QBbox *box, QErrReport **slot);
ORVIX_API void qant_ComputeAntBoundingBox(QAnnotationInfo *info, QAntCoordConv *conversion, QErrReport **slot);

/* Styles: SetValues makes a record, AddToLibrary hands it to the library
 * (which owns it from then on) and returns its id (> 0); on failure it
 * returns 0 and releases the record. */
ORVIX_API QAntStyle *qant_ColorSetValues(QInit *init, QAntStyleLibrary *lib, QAntStyle *existing,
                                         QErrReport **slot, ...);
ORVIX_API int qant_ColorAddToLibrary(QAntStyle *colour, QAntStyleLibrary *lib, int flags, QErrReport **slot);
ORVIX_API QAntStyle *qant_FillStyleSetValues(QInit *init, QAntStyleLibrary *lib, QAntStyle *existing,
                                             QErrReport **slot, ...);
ORVIX_API int qant_FillStyleAddToLibrary(QAntStyle *style, QAntStyleLibrary *lib, int flags, QErrReport **slot);
ORVIX_API QAntStyle *qant_LineStyleSetValues(QInit *init, QAntStyleLibrary *lib, QAntStyle *existing,
                                             QErrReport **slot, ...);
ORVIX_API int qant_LineStyleAddToLibrary(QAntStyle *style, QAntStyleLibrary *lib, int flags, QErrReport **slot);
ORVIX_API QAntStyle *qant_TextStyleSetValues(QInit *init, QAntStyleLibrary *lib, QAntStyle *existing,
                                             QErrReport **slot, ...);
ORVIX_API int qant_TextStyleAddToLibrary(QAntStyle *style, QAntStyleLibrary *lib, int flags, QErrReport **slot);

/* Elements: a new element (not yet on any chain) that the caller owns. */
ORVIX_API QAntElement *qant_PolylineElementSetValues(QAnnotationInfo *info, QAntElement *existing,
                                                     QAntCoordConv *conversion, QErrReport **slot, ...);
ORVIX_API QAntElement *qant_RectangleElementSetValues(QAnnotationInfo *info, QAntElement *existing,
                                                      QAntCoordConv *conversion, QErrReport **slot, ...);
ORVIX_API QAntElement *qant_PolygonElementSetValues(QAnnotationInfo *info, QAntElement *existing,
                                                    QAntCoordConv *conversion, QErrReport **slot, ...);
ORVIX_API QAntElement *qant_TextElementSetValues(QAnnotationInfo *info, QAntElement *existing,
                                                 QAntCoordConv *conversion, QErrReport **slot, ...);
/* With the member tag 39 the group takes over the chain given; when that chain
 * is info's own (or info has none) the group becomes the only element of
 * info, otherwise the caller owns the group like any other element. */
ORVIX_API QAntElement *qant_GroupElementSetValues(QAnnotationInfo *info, QAntElement *existing,
                                                  QAntCoordConv *conversion, QErrReport **slot, ...);
ORVIX_API void qant_ElementDelete(QAntElement *element); /* with its group members */

#ifdef __cplusplus
}
#endif

#endif
