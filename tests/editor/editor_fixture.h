// What the editor's tests share beyond tests/support: finding the tool's
// windows and views and reading their pixels.
#ifndef SIGARBOR_TESTS_EDITOR_EDITOR_FIXTURE_H
#define SIGARBOR_TESTS_EDITOR_EDITOR_FIXTURE_H

#include <vector>

#include "orvui.h"
#include "tests/support/commands.h"
#include "tests/support/image_difference.h"
#include "tests/support/paths.h"
#include "tests/support/toolkit.h"

// Frames shown now, oldest first.
std::vector<QguiFrame *> DisplayedFrames();

// The on-screen canvas of a named part of a frame, or null.
QguiCanvas *FrameCanvas(QguiFrame *frame, const char *partName);

// Pixels of canvas equal to colour (0xRRGGBB, alpha ignored).
int CountPixels(QguiCanvas *canvas, unsigned colour);

#endif
