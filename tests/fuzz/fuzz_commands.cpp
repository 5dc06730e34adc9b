// libFuzzer target: the command layer of a live tool instance.
//
// One tool instance lives across runs, as in a host session. Each run first
// puts it back into a known state (the same small set and selection,
// default measure, linkage, origin and width, no cut, no class colours,
// Letter paper) so that a finding replays from its input alone, then plays
// the input as up to kMaxSteps lines:
//   first byte < 0xE0: command (byte % commands) of the tool's table;
//   0xE0 .. 0xEF:      a canvas event on the detail view (kind, x, y, button from the next bytes);
//   0xF0 .. 0xFF:      a command whose name is the text up to the first tab.
// The rest of the line, split at tabs, gives the argument texts; an empty
// rest means no argument at all. File arguments ("opensignaturefile" and
// every "save..." command) are redirected into the scratch folder, so
// nothing outside it is read or written.
//
// Speed: the window is built once, at half the script's size, and hidden,
// so Qt paints nothing on a screen nobody sees; the tool still draws every
// picture into its views' canvases as it would on screen. The reset between runs gives back only
// what the last run changed, each with the command a user would use, so a
// run that changed one setting costs one redraw, not one per setting.
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "orvui.h"
#include "orvui_driver.h"
#include "tool/choices.h"
#include "tool/qden.h"
#include "tool/tool.h"
#include "tool/tool_state.h"

namespace {

// The tool's commands in the order of its table (the first nine have
// always been there, so older findings keep their meaning).
int CommandCount()
{
    static const int count = [] {
        int n = 0;
        while (toolCommands[n].name) ++n;
        return n;
    }();
    return count;
}
constexpr int kMaxSteps = 12;
const int kEventKinds[] = {QGUI_EVENT_EXPOSE, QGUI_EVENT_RESIZE, QGUI_EVENT_ENTER,  QGUI_EVENT_LEAVE,
                           QGUI_EVENT_PRESS,  QGUI_EVENT_RELEASE, QGUI_EVENT_DOUBLE_CLICK, QGUI_EVENT_MOTION,
                           QGUI_EVENT_SCROLL};

struct Session {
    ToolState *tool;          // the live instance, or NULL after it closed itself
    QSignatureSet *set;       // the host's set; owned here
    QSelection *selection;    // the host's selection; owned here
    std::string openDir;      // files "opensignaturefile" may be pointed at
    std::string outDir;       // where exports go; emptied after every run
};

Session session;

void OnDestroy(QdenTool *tool, void *)
{
    if (tool == session.tool) session.tool = nullptr;
}

// Four classes of three bands with covariance and inverse, and names that
// carry PostScript and XML specials into the exports.
QSignatureSet *MakeSet()
{
    const char *names[] = {"water", "forest (old) \\ 100%", "<urban & \"dense\">", "bare soil"};
    const double means[4][3] = {{10, 20, 30}, {12, 25, 31}, {40, 42, 44}, {41, 40, 47}};
    QErrReport *slot = nullptr;
    QSignatureSet *set = qsig_SignatureArrayCreate(1, 4, 3, &slot);
    if (!set) FuzzFail("cannot make the fuzz set");
    for (int i = 0; i < 4; ++i) {
        QSignature *s = qsig_SignatureAt(set, i);
        s->name = qstr_Duplicate(names[i]);
        s->pointCount = 100;
        s->covariance = qgda_BaseDataCreate(3, 3, QGDA_DOUBLE, 1, 0, &slot);
        for (int k = 0; k < 3; ++k) {
            s->stats[k].mean = means[i][k];
            QGDA_AT(s->covariance, k, k) = 1.0 + i + k;
        }
        qsig_SignatureComputeInverse(s);
    }
    qerr_DeleteErrorReportEx(&slot);
    return set;
}

void WriteText(const std::string &path, std::string_view text)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) FuzzFail("cannot write a scratch file");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

void StartTool()
{
    QErrReport *slot = nullptr;
    session.tool = qden_Init(&slot);
    qerr_DeleteErrorReportEx(&slot);
    if (!session.tool) FuzzFail("qden_Init gave no tool");
    // Half the script's size: a quarter of the pixels to clear and copy
    // at every redraw, and a drawing wider and taller than the detail view,
    // so its scrolling is in play too.
    if (session.tool->frame) qgut_FrameResize(session.tool->frame, 400, 300);
    FuzzHideWindows();
    qden_SetDestroyCallback(session.tool, OnDestroy, nullptr);
    // A host opens a tool with its set: a tool that closed itself comes back loaded.
    qden_LoadSignatures(session.tool, session.set, "fuzz.sig");
    qden_SelectionSet(session.tool, session.selection);
}

int Invoke(const char *name, std::vector<std::string> args)
{
    if (!session.tool) StartTool();
    std::vector<const char *> argv;
    for (const std::string &a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    QErrReport *slot = nullptr;
    int result = qgut_FrameInvokeCommand(session.tool->frame, name, static_cast<int>(args.size()), argv.data(), &slot);
    qerr_DeleteErrorReportEx(&slot);
    return result;
}

constexpr int32_t kResetWidth = 600;  // pixels: "setdrawingwidth 6"

bool SameSelection(const QSelection *a, const QSelection *b, int count)
{
    for (int i = 0; i < count; ++i)
        if (!qsel_SelectionIsSet(a, i) != !qsel_SelectionIsSet(b, i)) return false;
    return true;
}

// Same starting point for every run. A setting the last run left at its
// starting value is not set again: the command would redraw the very same
// picture. The tree depends only on the set and the settings, so the order
// of the steps does not change where they lead.
void Reset()
{
    if (!session.tool) StartTool();
    ToolState *tool = session.tool;
    bool reloaded = tool->ownFile != 0;  // a file opened by the last run replaced the host's set
    if (reloaded) qden_LoadSignatures(tool, session.set, "fuzz.sig");
    if (tool->measure != MEASURE_EUCLIDEAN) Invoke("setdistance", {"disteuclidean"});
    if (tool->linkage != LINKAGE_SINGLE) Invoke("setagglomeration", {"agglomsimple"});
    if (tool->originAtMinimum != ORIGIN_ZERO) Invoke("setorigin", {"originzero"});
    if (tool->drawingWidth != kResetWidth || tool->fitWidthPending) Invoke("setdrawingwidth", {"6"});
    if (tool->cutKind != CutNone) Invoke("cutnone", {});
    if (tool->classColours) Invoke("setclasscolours", {"0"});
    Invoke("setpaper", {"letter"});  // no redraw
    if (reloaded || !tool->selection || !SameSelection(tool->selection, session.selection, session.set->count))
        qden_SelectionSet(tool, session.selection);
}

// A file name from an argument text that stays inside dir.
std::string Inside(const std::string &dir, std::string_view text)
{
    std::string name(text.substr(0, 40));
    for (char &c : name)
        if (c == '/' || c == '\0') c = '_';
    if (name.empty() || name == "." || name == "..") name = "out";
    return dir + "/" + name;
}

// "opensignaturefile" gets one of a few prepared paths, chosen by the first
// byte of its argument; the "content" choice writes the rest as the file.
std::string OpenTarget(std::string_view text)
{
    unsigned choice = text.empty() ? 0 : static_cast<unsigned char>(text[0]) % 5;
    switch (choice) {
    case 0: return session.openDir + "/missing.sig";
    case 1: return session.openDir;  // a directory
    case 2: return session.openDir + "/empty.sig";
    case 3: return session.openDir + "/good.sig";
    default: {
        std::string path = session.openDir + "/content.sig";
        WriteText(path, text.substr(1));
        return path;
    }
    }
}

std::vector<std::string> SplitArgs(std::string_view rest)
{
    std::vector<std::string> args;
    if (rest.empty()) return args;
    size_t start = 0;
    for (;;) {
        size_t tab = rest.find('\t', start);
        args.emplace_back(rest.substr(start, tab == std::string_view::npos ? tab : tab - start));
        if (tab == std::string_view::npos) return args;
        start = tab + 1;
    }
}

void DeliverEvent(std::string_view bytes)
{
    if (!session.tool || !session.tool->detailPart) return;
    QguiCanvas *canvas = qgut_PartCanvas(session.tool->detailPart);
    if (!canvas) return;
    auto at = [&](size_t i) { return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0u; };
    QguiEvent event{};
    event.kind = kEventKinds[at(0) % (sizeof kEventKinds / sizeof kEventKinds[0])];
    event.data[0] = static_cast<int32_t>(at(1) * 4) - 64;
    event.data[1] = static_cast<int32_t>(at(2) * 4) - 64;
    event.data[2] = static_cast<int32_t>(at(3) % 4);
    qgut_CanvasDeliverEvent(canvas, &event);
}

void PlayLine(std::string_view line)
{
    unsigned selector = static_cast<unsigned char>(line[0]);
    std::string_view rest = line.substr(1);
    if (selector >= 0xE0 && selector < 0xF0) {
        DeliverEvent(rest);
        return;
    }
    std::string name;
    if (selector < 0xE0) {
        name = toolCommands[selector % CommandCount()].name;
    } else {
        size_t tab = rest.find('\t');
        name = std::string(rest.substr(0, tab));
        rest = tab == std::string_view::npos ? std::string_view() : rest.substr(tab + 1);
    }
    std::vector<std::string> args = SplitArgs(rest);
    if (name == "opensignaturefile" && !args.empty()) args[0] = OpenTarget(args[0]);
    if (name.rfind("save", 0) == 0 && !args.empty()) args[0] = Inside(session.outDir, args[0]);
    Invoke(name.c_str(), args);
}

// What no command may break: a set stays loaded (a failed open keeps the
// old one) and the settings keep values the tool knows.
void CheckToolState()
{
    const ToolState *tool = session.tool;
    if (!tool) return;
    if (!tool->signatureSet) FuzzFail("the tool lost its signature set");
    if (tool->signatureSet->count > 0 && !tool->root) FuzzFail("a loaded set without a dendrogram");
    if (tool->measure < 0 || tool->measure > 5) FuzzFail("measure code out of range");
    if (tool->linkage < 0 || tool->linkage > 6) FuzzFail("linkage code out of range");
    if (tool->originAtMinimum != 0 && tool->originAtMinimum != 1) FuzzFail("origin flag out of range");
}

void EmptyOutDir()
{
    std::error_code ignored;
    for (const auto &entry : std::filesystem::directory_iterator(session.outDir, ignored))
        std::filesystem::remove_all(entry.path(), ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzStartToolkit();
    session.set = MakeSet();
    session.selection = qsel_SelectionCreate(4);
    qsel_SelectionSet(session.selection, 0);
    qsel_SelectionSet(session.selection, 2);
    session.openDir = FuzzScratchDir() + "/open";
    session.outDir = FuzzScratchDir() + "/out";
    std::filesystem::create_directories(session.openDir);
    std::filesystem::create_directories(session.outDir);
    WriteText(session.openDir + "/empty.sig", "");
    QErrReport *slot = nullptr;
    qsig_SignatureArrayWrite(session.set, (session.openDir + "/good.sig").c_str(), &slot);
    qerr_DeleteErrorReportEx(&slot);
    StartTool();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Reset();
    std::string_view input(reinterpret_cast<const char *>(data), size);
    int steps = 0;
    size_t start = 0;
    while (start < input.size() && steps < kMaxSteps) {
        size_t end = input.find('\n', start);
        std::string_view line = input.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!line.empty()) {
            PlayLine(line);
            qgut_ProcessEvents();
            CheckToolState();
            ++steps;
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    EmptyOutDir();
    return 0;
}
