/*
 * orvui_testing.h: what only tests need of the toolkit beyond its driver
 * API: real Qt input events on a canvas. It lives in the test-only library
 * orvui_testing, which links Qt's test library; the shipped toolkit does not.
 */
#ifndef ORVUI_TESTING_H
#define ORVUI_TESTING_H

#include "orvui_driver.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Real Qt input on the canvas widget: kind 104 press, 105 release, 106 double
 * click (press, release, double click, release), 109 motion; button 1 or 3. */
ORVUI_API void qgut_CanvasSendInput(QguiCanvas *canvas, int kind, int x, int y, int button);

#ifdef __cplusplus
}
#endif

#endif
