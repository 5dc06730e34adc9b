// Lifecycles without leaks: a tool instance is opened, loaded, given a
// selection, driven through commands, made to open a signature file,
// clicked, exported and closed, over and over, by qden_Destroy and by
// "closedendogramtool" in turn. After every life the host heap must hold
// exactly the blocks and the bytes it held before, and (in the
// sanitizer build) LeakSanitizer must find nothing at exit.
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
#else
#include <malloc.h>
#endif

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
    Lifecycle() : SessionTest("lifecycle") {}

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
    void Cycle(int cycle, Ending ending, QguiPoint clickAt)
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
        Invoke(tool, "opensignaturefile", {dir + "/cycle.sig"});  // replaces the host's set; the export saves it
        static const char *const exports[][2] = {
            {"savetopostscript", "cycle.ps"}, {"savetoencapsulatedps", "cycle.eps"}, {"savetoannotation", "cycle.svg"}};
        const char *const *exportRow = exports[cycle % 3];
        Invoke(tool, exportRow[0], {dir + "/" + exportRow[1]});
        if (ending == Ending::closeCommand)
            Invoke(tool, "closedendogramtool", {});
        else
            plugin->destroy(tool);
        qgut_ProcessEvents();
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

}  // namespace
