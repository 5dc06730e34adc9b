// The plug-in as a host sees it: the shared library loaded with dlopen, its
// six exports the only names it shows, and one session driven through them.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>

#include "tool/qden.h"
#include "tool_fixture.h"
#include "tests/support/paths.h"
#include "tests/support/commands.h"

namespace {

// Entry points looked up by name in the shared library. A pointer stays null when the library does
// not open or lacks the name, so a test must check all six before calling through them.
struct Plugin {
    QdenInitProc init = nullptr;
    QdenLoadSignaturesProc load = nullptr;
    QdenSelectionSetProc select = nullptr;
    QdenSetSelectionCallbackProc onSelection = nullptr;
    QdenSetDestroyCallbackProc onDestroy = nullptr;
    QdenDestroyProc destroy = nullptr;
};

// Opens the library on the first call and returns the same table on later ones. No failure is
// reported here; the null pointers left behind are the only sign of it.
const Plugin &LoadPlugin()
{
    static Plugin plugin;
    static bool loaded = false;
    if (!loaded) {
        // Set before the attempt, so a failed dlopen is not repeated and later callers get the
        // same null pointers.
        loaded = true;
        // Never closed: the toolkit may still hold the plug-in's command table.
        void *library = dlopen((BinaryDir() + "/lib/libsigarbor.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library) {
            plugin.init = reinterpret_cast<QdenInitProc>(dlsym(library, "qden_Init"));
            plugin.load = reinterpret_cast<QdenLoadSignaturesProc>(dlsym(library, "qden_LoadSignatures"));
            plugin.select = reinterpret_cast<QdenSelectionSetProc>(dlsym(library, "qden_SelectionSet"));
            plugin.onSelection =
                reinterpret_cast<QdenSetSelectionCallbackProc>(dlsym(library, "qden_SetSelectionCallback"));
            plugin.onDestroy = reinterpret_cast<QdenSetDestroyCallbackProc>(dlsym(library, "qden_SetDestroyCallback"));
            plugin.destroy = reinterpret_cast<QdenDestroyProc>(dlsym(library, "qden_Destroy"));
        }
    }
    return plugin;
}

TEST(Exports, OnlyTheSixNamesAreExported)
{
    std::string command = "nm -D --defined-only " + BinaryDir() + "/lib/libsigarbor.so 2>/dev/null";
    CommandRun run = RunAndCapture(command);
    ASSERT_EQ(run.status, 0);
    std::set<std::string> functions;
    char kind;
    // One byte more than the 399 characters sscanf may store, for the terminator; change the two
    // together.
    char name[400];
    unsigned long long address;
    std::istringstream lines(run.out);
    // A line counts when it parses as a hexadecimal address, a kind letter and a name. T is a
    // global function, W a weak symbol and i an indirect function; other kinds, data among them,
    // are not collected.
    for (std::string line; std::getline(lines, line);)
        if (std::sscanf(line.c_str(), "%llx %c %399s", &address, &kind, name) == 3 && (kind == 'T' || kind == 'W' || kind == 'i'))
            functions.insert(name);
    const std::set<std::string> want = {"qden_Init", "qden_LoadSignatures", "qden_SelectionSet",
                                        "qden_SetSelectionCallback", "qden_SetDestroyCallback", "qden_Destroy"};
    // Comparing whole sets fails on an extra export as well as on a missing one.
    EXPECT_EQ(functions, want);
}

// Record filled by both callbacks through their user-data pointer. It must outlive the tool,
// because the destroy callback still writes to it.
struct Heard {
    int selections = 0;
    QSelection *lastSelection = nullptr;
    int destroys = 0;
    QdenTool *destroyed = nullptr;
};

TEST(Exports, SessionThroughTheExports)
{
    StartToolkit();
    const Plugin &p = LoadPlugin();
    ASSERT_TRUE(p.init && p.load && p.select && p.onSelection && p.onDestroy && p.destroy);
    QErrReport *slot = nullptr;
    QdenTool *tool = p.init(&slot);
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(slot, nullptr);  // the caller's slot is neither read nor written
    Heard heard;
    // The lambda captures nothing, so it converts to a plain function pointer; its state has to
    // come in through d.
    p.onSelection(tool, [](QSelection *s, void *d) {
        auto *h = static_cast<Heard *>(d);
        h->selections++;
        h->lastSelection = s;
    }, &heard);
    p.onDestroy(tool, [](QdenTool *t, void *d) {
        auto *h = static_cast<Heard *>(d);
        h->destroys++;
        h->destroyed = t;
    }, &heard);
    QSignatureSet *set = ReadSet(GrassSample());
    p.load(tool, set, GrassSample());
    // The title and leaf count are checked after this second load, so a null set must leave the
    // first tree in place.
    p.load(tool, nullptr, nullptr);
    DeleteSet(set);
    EXPECT_STREQ(qgut_FrameTitle(tool->frame), "Dendrogram Tool (grass82_sig_4bands_6classes.sig)");
    EXPECT_EQ(CountLeaves(tool->root), 6);
    QSelection *host = qsel_SelectionCreate(6);
    qsel_SelectionSet(host, 5);
    p.select(tool, host);
    // Destroyed before the checks: bit 5 must be found in the tool's own selection, not in the
    // host's.
    qsel_SelectionDestroy(host);
    EXPECT_EQ(heard.selections, 0);  // setting the selection is not reported back
    ASSERT_NE(tool->selection, nullptr);
    EXPECT_TRUE(qsel_SelectionIsSet(tool->selection, 5));

    // A real press in an empty corner of the detail view clears the selection.
    qgut_ProcessEvents();
    QguiCanvas *canvas = qgut_PartCanvas(tool->detailPart);
    ASSERT_NE(canvas, nullptr);
    qgut_CanvasSendInput(canvas, QGUI_EVENT_PRESS, tool->detailPart->width - 3, tool->detailPart->height - 3, 1);
    qgut_CanvasSendInput(canvas, QGUI_EVENT_RELEASE, tool->detailPart->width - 3, tool->detailPart->height - 3, 1);
    qgut_ProcessEvents();
    // Press and release together must give exactly one report.
    EXPECT_EQ(heard.selections, 1);
    EXPECT_EQ(heard.lastSelection, tool->selection);
    EXPECT_FALSE(qsel_SelectionIsSet(tool->selection, 5));

    p.destroy(tool);
    // Checked before events are processed again, so the callback has to run inside destroy itself.
    EXPECT_EQ(heard.destroys, 1);
    // Compares the pointer value only; the tool must not be dereferenced after destroy.
    EXPECT_EQ(heard.destroyed, tool);
    qgut_ProcessEvents();
}

}  // namespace
