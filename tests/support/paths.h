// Where a test finds the source tree, the build, the samples, the files
// other programs wrote, and a scratch folder of its own. ctest sets the
// SIGARBOR_*_DIR variables; a test run by hand falls back on the folders of
// the build that compiled it.
#ifndef SIGARBOR_TESTS_SUPPORT_PATHS_H
#define SIGARBOR_TESTS_SUPPORT_PATHS_H

#include <string>

std::string SourceDir();
std::string BinaryDir();
std::string SharedDataDir();                      // tests/data/shared: files other programs wrote
std::string SharedPath(const std::string &relative);  // SharedDataDir()/relative
std::string SamplePath(const std::string &name);  // samples/NAME in the source tree
// A test name for a sample file: "large-2048.qsig" gives "large_2048".
std::string SampleTestName(const std::string &file);
std::string SigarborBinary();                     // <build>/bin/sigarbor
// A fresh folder, removed when the test executable exits.
std::string TempDir();

#endif
