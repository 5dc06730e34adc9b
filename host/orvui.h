/*
 * orvui.h: the host GUI toolkit contract.
 *
 * Records the plug-in reads or fills are plain C structs; everything else is
 * an opaque handle owned by the toolkit. Calls that can fail take the address
 * of an error-report slot (orvix.h) last. All calls run on the GUI thread.
 */
#ifndef ORVUI_H
#define ORVUI_H

#include "orvix.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define ORVUI_API __attribute__((visibility("default")))
#else
#define ORVUI_API
#endif

typedef struct QguiScript QguiScript;    /* a parsed script; owned by whoever parsed it */
typedef struct QguiCanvas QguiCanvas;    /* on-screen or off-screen canvas */
typedef struct QguiContext QguiContext;  /* drawing context on one canvas */
typedef struct QguiMenu QguiMenu;        /* a named menu of a script */
typedef struct QguiPopupMenu QguiPopupMenu;
typedef struct QguiIcon QguiIcon;
typedef struct QguiPartClass QguiPartClass;

/* Root record of the toolkit. */
typedef struct QguiRoot {
    void *display;     /* first field: handed to qgui_ParseVa; the toolkit's application */
    const char *dataPath; /* directories searched for scripts, icons and cursors, ':'-separated */
} QguiRoot;

/* A value word of a keyword list: an integer, a data pointer or a function
 * pointer, by keyword. Pass every value through QGUI_WORD. */
typedef intptr_t QguiWord;
#define QGUI_WORD(v) ((QguiWord)(v))

typedef struct QKeywordPair {
    const char *keyword;  /* NULL ends a list */
    QguiWord value;
} QKeywordPair;

/* A part of a frame (a canvas area, a label, a field). */
typedef struct QguiPart {
    int16_t x, y, width, height;    /* geometry in the frame, pixels */
    void *instance;                 /* instance slot: the part class's record */
    const QguiPartClass *partClass; /* class slot: installed before the frame is displayed */
    QKeywordPair *creationList;     /* pairs given before creation, host heap; the class releases it */
    void *nativeWindow;             /* window handle for MoveWindow and pop-up menus */
    void *toolkit;                  /* toolkit-private */
} QguiPart;

/* A frame: a top-level window. */
typedef struct QguiFrame {
    QguiPart part;       /* the frame's own geometry and window */
    QguiMenu *menu;      /* menu bar of the frame, for qgui_MenuItemEnable */
    void *context;       /* value handed to every command of the frame */
    void *toolkit;       /* toolkit-private */
} QguiFrame;

/* Part class: a kind code, then 14 operation slots; a null slot is unsupported. */
typedef void (*QguiPartCreateProc)(QguiPart *part, QErrReport **slot);
typedef void (*QguiPartDestroyProc)(QguiPart *part);
typedef void (*QguiPartSetParametersProc)(QguiPart *part, QKeywordPair *list, QErrReport **slot);
typedef void (*QguiPartMoveProc)(QguiPart *part, int x, int y, int width, int height, QErrReport **slot);
typedef void (*QguiPartSlot)(void);
struct QguiPartClass {
    int32_t kind;
    QguiPartCreateProc create;                /* slot 1 */
    QguiPartDestroyProc destroy;              /* slot 2 */
    QguiPartSlot slot3, slot4, slot5;         /* slots 3 to 5 */
    QguiPartSetParametersProc setParameters;  /* slot 6 */
    QguiPartSlot slot7, slot8, slot9, slot10, slot11;
    QguiPartMoveProc move;                    /* slot 12 */
    QguiPartSlot slot13, slot14;
};

/* Command table of a script: {name, function} rows closed by {NULL, NULL}.
 * first is unused (NULL), context is the frame's context value, argv holds
 * argc texts followed by a NULL. Returns 0. */
typedef int (*QguiCommandProc)(void *first, void *context, int argc, char **argv);
typedef struct QguiCommand {
    const char *name;
    QguiCommandProc function;
} QguiCommand;

/* Canvas events. */
enum {
    QGUI_EVENT_EXPOSE = 100,
    QGUI_EVENT_RESIZE = 101,
    QGUI_EVENT_ENTER = 102,
    QGUI_EVENT_LEAVE = 103,
    QGUI_EVENT_PRESS = 104,
    QGUI_EVENT_RELEASE = 105,
    QGUI_EVENT_DOUBLE_CLICK = 106,
    QGUI_EVENT_MOTION = 109,
    QGUI_EVENT_SCROLL = 110,
    QGUI_EVENT_WHEEL = 111,
    QGUI_EVENT_KEY = 112
};
/* pointer (104 to 109): x, y, button word (low byte the button, second byte
 * bit 0 Shift, bit 1 Control);
 * enter, leave (102, 103): the pointer's last position, outside the canvas
 * for a leave during a drag, and 0;
 * scroll (110): 0, horizontal, vertical value;
 * wheel (111): x, y, wheel word: low byte QGUI_WHEEL_VERTICAL or
 * QGUI_WHEEL_HORIZONTAL, second byte the modifiers as in the button word,
 * upper 16 bits the signed distance in pixels (positive: the wheel turned
 * away from the user, or the touchpad moved up or left);
 * key (112): key (a QGUI_KEY_ code, or the character of a text key), the
 * modifiers as in the button word's second byte, 0. */
typedef struct QguiEvent {
    int32_t kind;
    int32_t data[3];
} QguiEvent;
enum { QGUI_WHEEL_VERTICAL = 0, QGUI_WHEEL_HORIZONTAL = 1 };
enum {
    QGUI_KEY_HOME = 0x110000, /* beyond every character */
    QGUI_KEY_END,
    QGUI_KEY_PAGE_UP,
    QGUI_KEY_PAGE_DOWN,
    QGUI_KEY_LEFT,
    QGUI_KEY_RIGHT,
    QGUI_KEY_UP,
    QGUI_KEY_DOWN
};
typedef void (*QguiEventHandler)(QguiCanvas *canvas, const QguiEvent *event, void *data);

typedef struct QguiPoint {
    int32_t x, y;
} QguiPoint;

/* Opacity fill: a stipple laid over an area. */
typedef struct QguiOpacityFill {
    int32_t kind;             /* 0 */
    QColour *colour;          /* colour of the set bits, or NULL for the context's */
    int32_t opacity;          /* 0 .. 100 percent of the set bits */
    const uint8_t *pattern;   /* 8 rows of 8 bits, row 0 first, bit 7 leftmost; NULL = 50 % checker */
} QguiOpacityFill;

/* Cursor description (keyword cursoricon). */
typedef struct QguiCursorDescription {
    int32_t kind;               /* 2 for a usable description */
    const char *const *names;   /* names[0] image, names[1] mask, on the data path */
} QguiCursorDescription;

typedef void (*QguiMenuPostCallback)(QguiPopupMenu *menu, void *data);

/* ---- Application ------------------------------------------------------------ */
ORVUI_API int qgui_Initialize(int *argc, char **argv, QErrReport **slot); /* once per process */
ORVUI_API int qgui_MainLoop(void);       /* runs until qgui_Quit or the last frame closes */
ORVUI_API void qgui_Quit(void);
ORVUI_API QguiRoot *qgui_GetTheRoot(void);

/* ---- Script ------------------------------------------------------------------ */
/* parent is NULL; display is the first field of the root record; then the word
 * 1, the command table, and NULL. Returns the script, or NULL and a report. */
ORVUI_API QguiScript *qgui_ParseVa(QguiPart *parent, const char *fileName, void *display, QErrReport **slot, ...);
ORVUI_API void qgui_ParseResultFree(QguiScript *script, QErrReport **slot);
ORVUI_API QguiFrame *qgui_PartFind(QguiScript *script, const char *name);
ORVUI_API QguiPart *qgui_FrameFindPart(QguiFrame *frame, const char *name);
ORVUI_API QguiMenu *qgui_FindMenu(QguiScript *script, const char *name);

/* ---- Frames ------------------------------------------------------------------ */
ORVUI_API void qgui_FrameContextSet(QguiFrame *frame, void *context, QErrReport **slot);
ORVUI_API void qgui_FrameDisplay(QguiFrame *frame, QErrReport **slot);
ORVUI_API void qgui_FrameRemove(QguiFrame *frame, QErrReport **slot);
ORVUI_API void qgui_FrameMessageDisplay(QguiFrame *frame, const char *text);
ORVUI_API void qgux_FrameSetTitle(QguiFrame *frame, const char *title); /* copies title */
/* Shows value in the frame's number field name without running its handler
 * (kept inside the field's range); a report when the frame has no such field. */
ORVUI_API void qgui_FrameNumberSet(QguiFrame *frame, const char *name, double value, QErrReport **slot);
ORVUI_API void qgux_CASetBusy(QguiFrame *frame, int busy);
/* A search line for the frame: a small window with a text line that
 * completes from words (any part of a word, ignoring case; the words are
 * copied). Each Return in the line, and each completion chosen, calls
 * found(text, data) with the line's text, valid during the call. Called again
 * for the same frame, it shows the same window with the new words, callback
 * and data; the window goes with the frame. The window is shown (and takes the
 * new words) when the caller has returned to the event loop. */
typedef void (*QguiFindCallback)(const char *text, void *data);
ORVUI_API void qgui_FrameFindLine(QguiFrame *frame, const char *caption, const char *const *words, int count,
                                  QguiFindCallback found, void *data, QErrReport **slot);

/* ---- Parts ------------------------------------------------------------------- */
/* (part, slot, keyword, value, ..., NULL): values as QguiWord. */
ORVUI_API void qgui_SetParameters(QguiPart *part, QErrReport **slot, ...);
ORVUI_API void qgui_SetParameterList(QguiPart *part, const QKeywordPair *list, QErrReport **slot);
ORVUI_API int qgui_PartIsValid(const QguiPart *part);

/* ---- Canvases ---------------------------------------------------------------- */
ORVUI_API QguiCanvas *qgui_CanvasCreateComplexFrameDisplayed(QguiPart *part, int a, int b, int c, int d,
                                                             QErrReport **slot);
ORVUI_API void qgui_CanvasSetEventHandler(QguiCanvas *canvas, QguiEventHandler handler, void *data,
                                          QErrReport **slot);
ORVUI_API QguiCanvas *qgui_CanvasCreateOffScreen(QguiRoot *root, int width, int height, int flags,
                                                 QErrReport **slot);
ORVUI_API QguiCanvas *qgui_CanvasCreateOffScreenCopyVis(QguiCanvas *like, int width, int height,
                                                        QErrReport **slot);
ORVUI_API void qgui_CanvasDelete(QguiCanvas *canvas, QErrReport **slot);
ORVUI_API void qgui_CanvasGetDimensions(QguiCanvas *canvas, int *width, int *height, QErrReport **slot);
/* Copies the source rectangle (sx, sy, w, h) to (dx, dy) of the context's canvas, exactly. */
ORVUI_API void qgui_CanvasCopyArea(QguiContext *destination, QguiCanvas *source, int sx, int sy, int width,
                                   int height, int dx, int dy, QErrReport **slot);
ORVUI_API void qgui_CanvasScrollBarViz(QguiCanvas *canvas, int horizontal, int vertical, QErrReport **slot);
ORVUI_API void qgui_CanvasSetHScrollMin(QguiCanvas *canvas, int value, QErrReport **slot);
ORVUI_API void qgui_CanvasSetHScrollMax(QguiCanvas *canvas, int value, QErrReport **slot);
ORVUI_API void qgui_CanvasSetHScrollPage(QguiCanvas *canvas, int value, QErrReport **slot);
ORVUI_API void qgui_CanvasSetHScrollValue(QguiCanvas *canvas, int value, QErrReport **slot);
ORVUI_API void qgui_CanvasSetVScrollMin(QguiCanvas *canvas, int value, QErrReport **slot);
ORVUI_API void qgui_CanvasSetVScrollMax(QguiCanvas *canvas, int value, QErrReport **slot);
ORVUI_API void qgui_CanvasSetVScrollPage(QguiCanvas *canvas, int value, QErrReport **slot);
ORVUI_API void qgui_CanvasSetVScrollValue(QguiCanvas *canvas, int value, QErrReport **slot);
ORVUI_API void qgui_EventFlush(void);
ORVUI_API void qgui_CanvasPushCursor(QguiCanvas *canvas, const char *image, const char *mask, QErrReport **slot);
ORVUI_API void qgui_CanvasPopCursor(QguiCanvas *canvas, QErrReport **slot);
/* A new canvas holding canvas turned by 90, 180 or 270 degrees (counter-clockwise). */
ORVUI_API QguiCanvas *qgui_CanvasRotate(QguiCanvas *canvas, int degrees, QErrReport **slot);

/* ---- Drawing contexts -------------------------------------------------------- */
ORVUI_API QguiContext *qgui_CanvasContextCreate(QguiCanvas *canvas, QErrReport **slot);
ORVUI_API void qgui_CanvasContextDelete(QguiContext *context, QErrReport **slot);
ORVUI_API void qgui_CanvasContextSetFont(QguiContext *context, const char *fontName, QErrReport **slot);
ORVUI_API void qgui_CanvasContextSetJustification(QguiContext *context, int justification, QErrReport **slot);
ORVUI_API void qgui_CanvasContextSetForeground(QguiContext *context, const QColour *colour, QErrReport **slot);
ORVUI_API void qgui_CanvasContextSetLineWidth(QguiContext *context, int width, QErrReport **slot);
ORVUI_API void qgui_CanvasContextSetLineStyle(QguiContext *context, int style, QErrReport **slot);
ORVUI_API void qgui_CanvasContextSetDashes(QguiContext *context, int offset, const signed char *pattern,
                                           int count, QErrReport **slot);
ORVUI_API void qgui_CanvasContextSetDrawMode(QguiContext *context, int mode, QErrReport **slot);
/* Extents of text relative to its anchor: width = right - left, height = bottom - top. */
ORVUI_API void qgui_CanvasContextGetStringExtents(QguiContext *context, const char *text, int *left, int *right,
                                                  int *top, int *bottom, QErrReport **slot);
/* The box the glyphs of text cover (their outlines, not the advance and the
 * line height) in the context's font and justification, relative to its
 * anchor on the baseline, y down; all 0 for a text without ink. */
ORVUI_API void qgui_CanvasContextGetStringInk(QguiContext *context, const char *text, double *left, double *right,
                                              double *top, double *bottom, QErrReport **slot);
ORVUI_API void qgui_CanvasDrawPolyline(QguiContext *context, int a, int b, const QguiPoint *points, int count,
                                       QErrReport **slot);
ORVUI_API void qgui_CanvasFillPolygon(QguiContext *context, int a, int b, const QguiPoint *points, int count,
                                      QErrReport **slot);
/* May return a scratch canvas that the caller deletes (NULL when none). */
ORVUI_API QguiCanvas *qgui_CanvasFillPolygonOpacity(QguiContext *context, int a, int b, const QguiPoint *points,
                                                    int count, const QguiOpacityFill *fill, QErrReport **slot);
ORVUI_API void qgui_CanvasFillRectangle(QguiContext *context, int a, int b, int x, int y, int width, int height,
                                        QErrReport **slot);
/* y is the baseline; x is the left edge, centre or right edge by justification. */
ORVUI_API void qgui_CanvasDrawText(QguiContext *context, const char *text, int x, int y, QErrReport **slot);

/* ---- Icons ------------------------------------------------------------------- */
ORVUI_API QguiIcon *qgui_IconLoad(const char *name, QErrReport **slot); /* from the data path */
ORVUI_API void qgui_IconFree(QguiIcon *icon);
ORVUI_API void qgui_IconDimensionsGet(const QguiIcon *icon, int *width, int *height, QErrReport **slot);
ORVUI_API void qgui_CanvasDrawIcon(QguiContext *context, const QguiIcon *icon, int x, int y,
                                   const QColour *colour, QErrReport **slot);

/* ---- Menus ------------------------------------------------------------------- */
ORVUI_API void qgui_MenuItemEnable(QguiMenu *menu, const char *item, QErrReport **slot);
ORVUI_API void qgui_MenuItemDisable(QguiMenu *menu, const char *item, QErrReport **slot);
/* Checks a check or radio item (a radio item unchecks the rest of its group);
 * the item's command is not run. */
ORVUI_API void qgui_MenuItemCheck(QguiMenu *menu, const char *item, QErrReport **slot);
ORVUI_API QguiPopupMenu *qgui_MenuPopupCreate(QguiMenu *menu, void *nativeWindow, void *context,
                                              QErrReport **slot);
ORVUI_API void qgui_MenuAddPostCallback(QguiPopupMenu *menu, QguiMenuPostCallback callback, void *data,
                                        QErrReport **slot);
/* Shows the menu at (x, y) of its native window; returns at once. */
ORVUI_API void qgui_PopupMenuPost(QguiPopupMenu *menu, int x, int y, QErrReport **slot);
ORVUI_API void qgui_MenuPopupDestroy(QguiPopupMenu *menu, QguiPart *part, QErrReport **slot);

/* ---- PostScript page helpers ------------------------------------------------- */
/* Paper of a PostScript page: US Letter (612 x 792 points) or A4 (595 x 842). */
enum { QGUI_PAPER_LETTER = 0, QGUI_PAPER_A4 = 1 };
ORVUI_API void qgui_PSPaperSize(int paper, int *width, int *height); /* points; other codes: Letter */
ORVUI_API void qgui_PSWritePostScriptHeader(QFile *stream);          /* a Letter page */
ORVUI_API void qgui_PSWritePostScriptHeaderFor(QFile *stream, int paper);
ORVUI_API void qgui_PSPrepareAPage(QFile *stream);

/* ---- Window system ----------------------------------------------------------- */
ORVUI_API int MoveWindow(void *window, int x, int y, int width, int height, int repaint);

#ifdef __cplusplus
}
#endif

#endif
