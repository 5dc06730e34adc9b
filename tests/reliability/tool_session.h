// A live tool instance as a host has one: the plug-in loaded with dlopen
// from the build tree, the toolkit offscreen, a small signature set, and
// what a test needs to see: the reports shown to the user and a snapshot of
// the state that bad input must leave as it was.
#ifndef SIGARBOR_TESTS_RELIABILITY_TOOL_SESSION_H
#define SIGARBOR_TESTS_RELIABILITY_TOOL_SESSION_H

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "apps/editor/plugin_loader.h"
#include "orvui.h"
#include "tool/qden.h"
#include "tool/tool_state.h"
#include "tests/support/commands.h"
#include "tests/support/paths.h"
#include "tests/support/toolkit.h"

// The six exports of build/lib/libsigarbor.so, resolved as the editor does.
using Plugin = DendrogramPlugin;
// Null (and a message in *error) when the library or an export is missing.
// The library stays loaded for the rest of the process: LeakSanitizer needs
// its symbols to name where a leak at exit was allocated.
const Plugin *LoadPlugin(std::string *error);

// The plug-in opened for a while, as a host that unloads it has it.
struct PluginLibrary {
    Plugin exports{};  // exports.library: the dlopen handle
};
std::string PluginPath();  // build/lib/libsigarbor.so, without links
// dlopen and the six exports; false (and a message) when either fails.
bool OpenPluginLibrary(PluginLibrary *library, std::string *error);
// dlclose; false (and dlerror's message) when the loader refused.
bool ClosePluginLibrary(PluginLibrary *library, std::string *error);
// Whether the library's code or data is mapped into this process: an
// executable or writable mapping of the file in /proc/self/maps. A
// read-only mapping alone is a reader of the file, such as the sanitizers'
// symbolizer, which keeps the debug information of a library it has seen.
bool LibraryMapped(const std::string &path);
// The threads of this process (/proc/self/task) but those of Qt's global
// thread pool, which Qt starts for its own image work and ends when they
// have been idle for a while.
int ThreadsOutsideQtsPool();

// A set of names.size() classes of bands bands, with covariance and inverse.
// The caller owns it (qsig_SignatureArrayDelete).
QSignatureSet *MakeSignatureSet(const std::vector<std::string> &names, int bands);
void DeleteSignatureSet(QSignatureSet *set);

// Collects every report printed with qerr_PrintErrorReport while it lives.
struct PrintedReports {
    PrintedReports();
    ~PrintedReports();
    std::string All() const;
    std::vector<std::string> texts;
};

// What bad input must not change: the tool's set, settings, dendrogram and
// window, and the picture of the detail view.
struct ToolSnapshot {
    std::vector<std::string> names;
    int32_t bandCount;
    int32_t measure, linkage, originAtMinimum, drawingWidth;
    bool hasRoot;
    std::string fileName, title;
    uint64_t detailPicture;  // hash of the detail view's pixels
    bool operator==(const ToolSnapshot &) const = default;
};
ToolSnapshot Snapshot(const ToolState *tool);
void PrintTo(const ToolSnapshot &snapshot, std::ostream *out);  // for test failures

// How many frames the toolkit shows.
int DisplayedFrames();

// Runs a command of the tool's window as a menu would; argv as given.
int Invoke(ToolState *tool, const char *name, const std::vector<std::string> &argv);

// The pixels of a canvas folded into one number.
uint64_t CanvasHash(QguiCanvas *canvas);

// A fresh folder for one test, removed by the caller.
std::string MakeTempDir(const std::string &tag);
void WriteFile(const std::string &path, const std::string &bytes);
bool RunningAsRoot();

// The set-up every reliability fixture starts from: the plug-in loaded, the
// toolkit up and a fresh folder named for the fixture, removed (with its
// permissions given back first) after the test. A derived SetUp calls this
// one first and returns when it failed. A fixture that loads and unloads
// the plug-in itself passes loadsPlugin false and sets plugin while loaded.
class SessionTest : public ::testing::Test {
protected:
    explicit SessionTest(const char *tag, bool loadsPlugin = true) : tag(tag), loadsPlugin(loadsPlugin) {}
    void SetUp() override;
    void TearDown() override;

    const char *tag;
    bool loadsPlugin;
    const Plugin *plugin = nullptr;
    std::string dir;
};

#endif
