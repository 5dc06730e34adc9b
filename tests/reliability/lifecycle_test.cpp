// Lifecycles without leaks: a tool instance is opened, loaded, given a
// selection, driven through commands, made to open a signature file,
// clicked, cut, saved, exported and closed, over and over, by qden_Destroy
// and by "closedendogramtool" in turn, and the plug-in itself loaded and
// unloaded. After every life the host heap must hold exactly the blocks
// and the bytes it held before, and (in the sanitizer build)
// LeakSanitizer must find nothing.
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#define SIGARBOR_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SIGARBOR_ASAN 1
#endif
#endif
#ifdef SIGARBOR_ASAN
// From the sanitizer runtime (GCC ships no header that declares it).
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);
extern "C" int __lsan_do_recoverable_leak_check(void);
#else
#include <malloc.h>
#endif

#include <cstdlib>
#include <filesystem>

#include "platform/orvui/orvui_testing.h"
#include "tool_session.h"

namespace {

// A thousand lives: a leak of one block per life, or per hundred, shows.
// Under AddressSanitizer a life costs about 80 ms here, so the sanitizer
// run keeps the full count.
constexpr int kCycles = 1000;

// Bytes of the process heap in use, for blocks that outside the host heap
// (Qt's windows, images) might pile up while still reachable, which
// LeakSanitizer does not call a leak. The sanitizer's count leaves out its
// quarantine of freed blocks.
size_t HeapBytesInUse()
{
#ifdef SIGARBOR_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

struct Calls {
    int destroyed = 0;
    QdenTool *destroyedTool = nullptr;
    int selections = 0;
};

void OnDestroy(QdenTool *tool, void *data)
{
    auto *calls = static_cast<Calls *>(data);
    ++calls->destroyed;
    calls->destroyedTool = tool;
}

void OnSelection(QSelection *, void *data)
{
    ++static_cast<Calls *>(data)->selections;
}

void Deliver(QguiCanvas *canvas, int kind, int x, int y, int button)
{
    QguiEvent event{kind, {x, y, button}};
    qgut_CanvasDeliverEvent(canvas, &event);
}

void Click(ToolState *tool, QguiPoint at)
{
    QguiCanvas *canvas = qgut_PartCanvas(tool->detailPart);
    Deliver(canvas, QGUI_EVENT_PRESS, at.x, at.y, 1);
    Deliver(canvas, QGUI_EVENT_RELEASE, at.x, at.y, 1);
    qgut_ProcessEvents();
}

enum class Ending { destroyExport, closeCommand };

class Lifecycle : public SessionTest {
protected:
    explicit Lifecycle(bool loadsPlugin = true) : SessionTest("lifecycle", loadsPlugin) {}

    void SetUp() override
    {
        SessionTest::SetUp();
        if (HasFatalFailure()) return;
        set = MakeSignatureSet({"water", "forest", "grass", "urban", "soil", "crops"}, 4);
        selection = qsel_SelectionCreate(6);
        qsel_SelectionSet(selection, 1);
        qsel_SelectionSet(selection, 4);
        QErrReport *slot = nullptr;
        ASSERT_EQ(qsig_SignatureArrayWrite(set, (dir + "/cycle.sig").c_str(), &slot), 0);  // what each life opens
    }

    void TearDown() override
    {
        DeleteSignatureSet(set);
        qsel_SelectionDestroy(selection);
        SessionTest::TearDown();
    }

    // Opens and loads a tool as a host does; stops the test when the window
    // lacks what the cycle drives.
    ToolState *Open(Calls *calls)
    {
        QErrReport *slot = nullptr;
        ToolState *tool = plugin->init(&slot);
        qerr_DeleteErrorReportEx(&slot);
        if (!tool) return nullptr;
        plugin->setDestroyCallback(tool, OnDestroy, calls);
        plugin->setSelectionCallback(tool, OnSelection, calls);
        plugin->loadSignatures(tool, set, "cycle.sig");
        plugin->selectionSet(tool, selection);
        qgut_ProcessEvents();
        return tool;
    }

    // A point of the detail view whose click reaches a node, found by trying.
    bool FindClickPoint(ToolState *tool, Calls *calls, QguiPoint *found)
    {
        QguiCanvas *canvas = qgut_PartCanvas(tool->detailPart);
        int width = 0, height = 0;
        QErrReport *slot = nullptr;
        qgui_CanvasGetDimensions(canvas, &width, &height, &slot);
        qerr_DeleteErrorReportEx(&slot);
        for (int x = 4; x < width; x += 12)
            for (int y = 2; y < height; y += 3) {
                int before = calls->selections;
                Click(tool, {x, y});
                if (calls->selections > before) {
                    *found = {x, y};
                    return true;
                }
            }
        return false;
    }

    // One whole life; the export format and the ending vary with cycle.
    // Without settle, what the toolkit has queued is left for the caller.
    void Cycle(int cycle, Ending ending, QguiPoint clickAt, bool settle = true)
    {
        Calls calls;
        ToolState *tool = Open(&calls);
        ASSERT_NE(tool, nullptr) << "cycle " << cycle;
        Invoke(tool, "setdistance", {cycle % 2 ? "distsam" : "distnormalmean"});
        Invoke(tool, "setagglomeration", {cycle % 3 ? "agglomwards" : "agglomaverage"});
        Invoke(tool, "setorigin", {"originminimum"});
        Invoke(tool, "setdrawingwidth", {"7.5"});
        Click(tool, clickAt);
        EXPECT_EQ(calls.selections, 1) << "cycle " << cycle << ": the click selected nothing";
        Invoke(tool, "opensignaturefile", {dir + "/cycle.sig"});  // replaces the host's set; the saves below write it
        Invoke(tool, "cutintoclusters", {"3"});
        Invoke(tool, "savemergedsignatures", {dir + (cycle % 2 ? "/merged.qsig" : "/merged.sig")});
        static const char *const exports[][2] = {
            {"savetopostscript", "cycle.ps"}, {"savetoencapsulatedps", "cycle.eps"}, {"savetoannotation", "cycle.svg"}};
        const char *const *exportRow = exports[cycle % 3];
        Invoke(tool, exportRow[0], {dir + "/" + exportRow[1]});
        if (ending == Ending::closeCommand)
            Invoke(tool, "closedendogramtool", {});
        else
            plugin->destroy(tool);
        if (settle) qgut_ProcessEvents();
        EXPECT_EQ(calls.destroyed, 1) << "cycle " << cycle;
        EXPECT_EQ(calls.destroyedTool, tool) << "cycle " << cycle;
    }

    QSignatureSet *set = nullptr;
    QSelection *selection = nullptr;
};

TEST_F(Lifecycle, EveryCycleFreesEveryBlockOfTheTool)
{
    // The first life also fills what lives as long as the process (interned
    // keyword symbols, the toolkit's caches): count from after it.
    Calls calls;
    ToolState *tool = Open(&calls);
    ASSERT_NE(tool, nullptr);
    ASSERT_NE(tool->frame, nullptr);
    ASSERT_NE(tool->detailPart, nullptr);
    ASSERT_NE(qgut_PartCanvas(tool->detailPart), nullptr);
    QguiPoint clickAt{};
    ASSERT_TRUE(FindClickPoint(tool, &calls, &clickAt)) << "no click in the detail view reached a node";
    Invoke(tool, "savetopostscript", {dir + "/warmup.ps"});
    plugin->destroy(tool);
    qgut_ProcessEvents();

    const long baseline = qmsc_HeapLiveBlocks(), baselineBytes = qmsc_HeapLiveBytes();
    const int framesBefore = DisplayedFrames();
    size_t bytesAtFirstHundred = 0;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        if (cycle == 100) bytesAtFirstHundred = HeapBytesInUse();
        ASSERT_NO_FATAL_FAILURE(Cycle(cycle, cycle % 2 ? Ending::closeCommand : Ending::destroyExport, clickAt));
        ASSERT_EQ(qmsc_HeapLiveBlocks(), baseline) << "host heap blocks left after cycle " << cycle;
        ASSERT_EQ(qmsc_HeapLiveBytes(), baselineBytes) << "host heap bytes left after cycle " << cycle;
        ASSERT_EQ(DisplayedFrames(), framesBefore) << "a window was left open after cycle " << cycle;
        if (HasFailure()) break;
    }
    // Caches may grow at first (glyphs, icons); after a hundred lives a life
    // must cost nothing that stays. Measured growth is about 0.2 MB (0.5 MB
    // under AddressSanitizer); 4 MB lets no leak of 5 KB per life through.
    const double grownMegabytes = (double(HeapBytesInUse()) - double(bytesAtFirstHundred)) / (1 << 20);
    std::cout << "lifecycle: process heap grew " << grownMegabytes << " MB from cycle 100 to " << kCycles << "\n";
    EXPECT_LT(grownMegabytes, 4.0) << "memory outside the host heap piles up with every life";
}

// A host may unload the plug-in when its last window closes and load it
// again later. Each load must leave nothing behind once dlclose returns: no
// block of the host heap, no thread, no mapping of the library (which
// would mean that something still holds it open: a registration of a
// static destructor, a unique symbol, a thread-local), and nothing the
// toolkit would call back into after the code is gone.
class PluginReload : public Lifecycle {
protected:
    PluginReload() : Lifecycle(false) {}

    void TearDown() override
    {
        std::string ignored;
        ClosePluginLibrary(&library, &ignored);
        plugin = nullptr;
        Lifecycle::TearDown();
    }

    void Load()
    {
        std::string error;
        ASSERT_TRUE(OpenPluginLibrary(&library, &error)) << error;
        plugin = &library.exports;
    }

    // Closes the library and checks that the process has let go of it.
    void Unload(int cycle)
    {
        plugin = nullptr;
        std::string error;
        ASSERT_TRUE(ClosePluginLibrary(&library, &error)) << error;
        qgut_ProcessEvents();  // anything the toolkit still had queued for the library would run now
        ASSERT_FALSE(LibraryMapped(PluginPath())) << "the library is still mapped after dlclose, cycle " << cycle;
    }

    // The plug-in's whole time in the process: loaded, one life, unloaded.
    void Visit(int cycle, QguiPoint clickAt)
    {
        ASSERT_NO_FATAL_FAILURE(Load());
        // A host may unload at once after qden_Destroy: whatever the toolkit
        // still has queued then runs after the code is gone.
        ASSERT_NO_FATAL_FAILURE(
            Cycle(cycle, cycle % 2 ? Ending::closeCommand : Ending::destroyExport, clickAt, false));
#ifdef SIGARBOR_ASAN
        // Leaks are looked for while the library's symbols are still there
        // to name the allocation; at exit they would be gone. A leak of
        // every load shows at the first look, one of unloading at the next.
        if (cycle % 10 == 0) {
            ASSERT_EQ(__lsan_do_recoverable_leak_check(), 0) << "LeakSanitizer found a leak in cycle " << cycle;
        }
#endif
        ASSERT_NO_FATAL_FAILURE(Unload(cycle));
    }

    PluginLibrary library;
};

// A hundred loads: a leak of one block, or one byte, per load shows.
constexpr int kLoads = 100;

TEST_F(PluginReload, EveryUnloadLeavesNothingBehind)
{
    if (LibraryMapped(PluginPath())) {
        // Another test of this process holds the library for good (the
        // session loader): this one runs again, alone, in a process of its own.
        ASSERT_EQ(std::getenv("SIGARBOR_RELOAD_ALONE"), nullptr) << "the library was loaded before the test began";
        const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        CommandRun alone = RunAndCapture("SIGARBOR_RELOAD_ALONE=1 " + ShellQuote(self) +
                                         " --gtest_filter=PluginReload.EveryUnloadLeavesNothingBehind");
        EXPECT_EQ(alone.status, 0) << alone.out << alone.err;
        return;
    }
    const int threadsBefore = ThreadsOutsideQtsPool();
    // The first load fills what lives as long as the process (interned
    // keyword symbols in the host, the toolkit's caches).
    ASSERT_NO_FATAL_FAILURE(Load());
    Calls calls;
    ToolState *tool = Open(&calls);
    ASSERT_NE(tool, nullptr);
    QguiPoint clickAt{};
    ASSERT_TRUE(FindClickPoint(tool, &calls, &clickAt)) << "no click in the detail view reached a node";
    plugin->destroy(tool);
    qgut_ProcessEvents();
    ASSERT_NO_FATAL_FAILURE(Unload(-1));
    // A life whose computations split over the cores (2048 signatures: the
    // distance matrix and the clustering run on worker teams): their threads
    // are joined by the time the library is gone.
    ASSERT_NO_FATAL_FAILURE(Load());
    tool = Open(&calls);
    ASSERT_NE(tool, nullptr);
    Invoke(tool, "opensignaturefile", {SamplePath("large-2048.qsig")});
    ASSERT_NE(tool->signatureSet, nullptr);
    EXPECT_EQ(tool->signatureSet->count, 2048);
    plugin->destroy(tool);
    ASSERT_NO_FATAL_FAILURE(Unload(-1));
    ASSERT_EQ(ThreadsOutsideQtsPool(), threadsBefore) << "a worker thread outlived the library";
    for (int cycle = 0; cycle < 6; ++cycle)  // every kind of export and ending once
        ASSERT_NO_FATAL_FAILURE(Visit(cycle, clickAt));

    const long baseline = qmsc_HeapLiveBlocks(), baselineBytes = qmsc_HeapLiveBytes();
    const int framesBefore = DisplayedFrames();
    for (int cycle = 0; cycle < kLoads; ++cycle) {
        ASSERT_NO_FATAL_FAILURE(Visit(cycle, clickAt));
        ASSERT_EQ(qmsc_HeapLiveBlocks(), baseline) << "host heap blocks left after unload " << cycle;
        ASSERT_EQ(qmsc_HeapLiveBytes(), baselineBytes) << "host heap bytes left after unload " << cycle;
        ASSERT_EQ(DisplayedFrames(), framesBefore) << "a window was left open after unload " << cycle;
        ASSERT_EQ(ThreadsOutsideQtsPool(), threadsBefore) << "a thread outlived unload " << cycle;
    }
    // What the last lives saved reads back: the three clusters of the cut.
    for (const char *saved : {"/merged.qsig", "/merged.sig"}) {
        QErrReport *slot = nullptr;
        void *scratch = nullptr;
        QSignatureSet *merged = qsig_SignatureArrayRead((dir + saved).c_str(), "Signature_Array", &scratch,
                                                        qint_GetInit(), &slot);
        ASSERT_NE(merged, nullptr) << saved << ": " << (slot && slot->message ? slot->message : "");
        EXPECT_EQ(merged->count, 3) << saved;
        DeleteSignatureSet(merged);
        qerr_DeleteErrorReportEx(&slot);
    }
}

}  // namespace
