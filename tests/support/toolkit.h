// The toolkit of the tests: offscreen unless the environment names another
// platform, started once per test executable.
#ifndef SIGARBOR_TESTS_SUPPORT_TOOLKIT_H
#define SIGARBOR_TESTS_SUPPORT_TOOLKIT_H

#include <string>

// Starts the toolkit (and with it the application) the first time; returns
// the toolkit's error text, "" when it started (also on later calls).
std::string StartToolkit();

#endif
