/*
 * orvui_driver.h: driving the toolkit from a program instead of a user: run a
 * frame's script command as its menu item would, let pending events run,
 * find, resize and grab frames, read pixels, menu and message state. Batch
 * tools (`sigarbor render`) and tests use it; a plug-in never includes it.
 * Part of the shipped toolkit library, which needs nothing beyond Qt Widgets
 * for it.
 */
#ifndef ORVUI_DRIVER_H
#define ORVUI_DRIVER_H

#include "orvui.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The on-screen canvas of a part, or NULL before it is created. */
ORVUI_API QguiCanvas *qgut_PartCanvas(QguiPart *part);
/* Hands event to the canvas's handler, as the toolkit would. */
ORVUI_API void qgut_CanvasDeliverEvent(QguiCanvas *canvas, const QguiEvent *event);
/* Pixel (x, y) of an on-screen or off-screen canvas as 0xAARRGGBB; 0 outside. */
ORVUI_API uint32_t qgut_CanvasPixel(QguiCanvas *canvas, int x, int y);
/* Whole canvas as PNG, written through the host's replace-on-close files
 * (qfio_OpenReplacing); 0 on success, else -1 and a report in *slot. */
ORVUI_API int qgut_CanvasSavePng(QguiCanvas *canvas, const char *fileName, QErrReport **slot);
/* The frame's window (menu bar, parts, message line) as PNG, written like
 * qgut_CanvasSavePng; 0 on success, else -1 and a report in *slot. */
ORVUI_API int qgut_FrameGrabPng(QguiFrame *frame, const char *fileName, QErrReport **slot);
/* Enabled and checked state of a named item of the frame's menus; 0 when
 * found, -1 when no item has that name. */
ORVUI_API int qgut_MenuItemState(QguiFrame *frame, const char *item, int *enabled, int *checked);
/* The message line and the title; toolkit-owned text valid until the next call. */
ORVUI_API const char *qgut_FrameMessage(QguiFrame *frame);
ORVUI_API const char *qgut_FrameTitle(QguiFrame *frame);
/* Runs the script command name of the frame's command table with argc texts,
 * with the frame's context, as a menu item would. Returns the command's
 * result, or -1 (and a report) when the table has no such command. */
ORVUI_API int qgut_FrameInvokeCommand(QguiFrame *frame, const char *name, int argc, const char *const *argv,
                                      QErrReport **slot);
/* Shows value in the frame's number field name without running its handler,
 * for a setting made through the field's command; 0 when found, else -1. */
ORVUI_API int qgut_FrameShowNumber(QguiFrame *frame, const char *name, double value);
/* Resizes the frame's window, as a user dragging its border would. */
ORVUI_API void qgut_FrameResize(QguiFrame *frame, int width, int height);
/* Runs pending events (including deferred paints) until none is left. */
ORVUI_API void qgut_ProcessEvents(void);
/* The frames currently displayed, newest last; returns how many (<= capacity written). */
ORVUI_API int qgut_DisplayedFrames(QguiFrame **frames, int capacity);
/* Cursors pushed on the canvas and not yet popped; -1 for no canvas. */
ORVUI_API int qgut_CanvasCursorDepth(QguiCanvas *canvas);

#ifdef __cplusplus
}
#endif

#endif
