// Shared set-up of the host application's tests: one QApplication with the
// toolkit initialised, paths of the build and the samples, and helpers that
// find the tool's window and its views.
#ifndef SIGARBOR_TESTS_APPS_EDITOR_FIXTURE_H
#define SIGARBOR_TESTS_APPS_EDITOR_FIXTURE_H

#include <string>
#include <vector>

#include "orvui.h"
#include "tests/image_difference.h"

std::string SourceDir();
std::string BinaryDir();
std::string SamplePath(const std::string &name);  // samples/NAME in the source tree
std::string SigarborBinary();                     // <build>/bin/sigarbor
std::string TempDir();                            // a fresh folder for this test

// Creates the QApplication and initialises the toolkit, once per process.
void EnsureToolkit();

// Frames shown now, oldest first.
std::vector<QguiFrame *> DisplayedFrames();

// The on-screen canvas of a named part of a frame, or null.
QguiCanvas *FrameCanvas(QguiFrame *frame, const char *partName);

// Pixels of canvas equal to colour (0xRRGGBB, alpha ignored).
int CountPixels(QguiCanvas *canvas, unsigned colour);

// Runs a shell command; its exit status, and what it wrote to standard error.
int RunCommand(const std::string &command, std::string *errorOutput = nullptr);

// Runs a shell command; what it wrote to standard output (empty if it could not start).
std::string CommandOutput(const std::string &command);

bool HaveProgram(const char *name);

#endif
