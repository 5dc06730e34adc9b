// Where the command finds its own files. The build tree mirrors the install
// tree (bin/, lib/, share/sigarbor/), so one rule serves both.
#ifndef SIGARBOR_APPS_INSTALL_LAYOUT_H
#define SIGARBOR_APPS_INSTALL_LAYOUT_H

#include <string>

// Folder of the running executable, "" when unknown.
std::string ExecutableFolder();

// The bundled sample that edit and render open when given no file: under
// <exe>/../share/sigarbor/samples when installed, else in the source tree
// the program was built from. "" when neither exists.
std::string BundledSamplePath();

// The name of that sample, for help texts.
extern const char bundledSampleName[];

#endif
