// The pieces of tool_session.h.
#include "tool_session.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/orvui/orvui_testing.h"
#include "tests/support/paths.h"

namespace {

// The hook finds its collector through data, the pointer the constructor registers. A null text is
// stored as an empty string, since a std::string cannot be built from null.
void CollectReport(const char *text, void *data)
{
    static_cast<PrintedReports *>(data)->texts.push_back(text ? text : "");
}

}  // namespace

std::string PluginPath()
{
    std::error_code ignored;
    std::string path = BinaryDir() + "/lib/libsigarbor.so";
    // Links are resolved because LibraryMapped compares this text with the paths in
    // /proc/self/maps. A missing file yields an empty path here, not an exception, and the plain
    // path is returned for dlopen to report on.
    std::filesystem::path canonical = std::filesystem::canonical(path, ignored);
    return canonical.empty() ? path : canonical.string();
}

bool OpenPluginLibrary(PluginLibrary *library, std::string *error)
{
    *library = PluginLibrary{};
    Plugin &p = library->exports;
    // RTLD_NOW makes an unresolved function fail here and not at its first call.
    p.library = dlopen(PluginPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!p.library) {
        *error = dlerror();
        return false;
    }
    std::string missing;
    if (PluginResolveExports(&p, &missing)) return true;
    *error = "libsigarbor.so lacks " + missing;
    // The handle is closed before the reset erases it, so a failed open leaves nothing for
    // ClosePluginLibrary to close.
    dlclose(p.library);
    *library = PluginLibrary{};
    return false;
}

bool ClosePluginLibrary(PluginLibrary *library, std::string *error)
{
    // The handle is copied out because the struct is emptied whether or not dlclose succeeds. A
    // second call, as in a TearDown after an unload, finds null and returns true.
    void *handle = library->exports.library;
    *library = PluginLibrary{};
    if (!handle || dlclose(handle) == 0) return true;
    *error = dlerror();
    return false;
}

bool LibraryMapped(const std::string &path)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    // The leading space ties the match to the start of the path field, so a longer path with the
    // same ending does not count.
    const std::string tail = " " + path;
    while (std::getline(maps, line)) {
        // address range, then permissions such as "r-xp"
        std::istringstream fields(line);
        std::string range, permissions;
        fields >> range >> permissions;
        bool ofTheFile = line.size() >= tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
        // Index 1 is the write flag and index 2 the execute flag: "rw-p" and "r-xp" count, "r--p"
        // does not.
        if (ofTheFile && permissions.size() >= 3 && (permissions[1] == 'w' || permissions[2] == 'x')) return true;
    }
    return false;
}

int ThreadsOutsideQtsPool()
{
    std::error_code ignored;
    int count = 0;
    // The calling thread is counted too, so the result means something only against an earlier
    // count. Errors end the walk without throwing.
    for (auto it = std::filesystem::directory_iterator("/proc/self/task", ignored);
         it != std::filesystem::directory_iterator(); it.increment(ignored)) {
        std::ifstream comm(it->path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name != "Thread (pooled)") ++count;  // the name Qt gives its pool's threads
    }
    return count;
}

const Plugin *LoadPlugin(std::string *error)
{
    static PluginLibrary library;
    static std::string failure;
    static bool tried = false;
    // The library is tried once per process; after a failure each later call returns null with the
    // same message.
    if (!tried) {
        tried = true;
        OpenPluginLibrary(&library, &failure);  // never closed: see the header
    }
    if (!failure.empty()) {
        *error = failure;
        return nullptr;
    }
    return &library.exports;
}

QSignatureSet *MakeSignatureSet(const std::vector<std::string> &names, int bands)
{
    QErrReport *slot = nullptr;
    int count = static_cast<int>(names.size());
    QSignatureSet *set = qsig_SignatureArrayCreate(1, count, bands, &slot);
    for (int i = 0; set && i < count; ++i) {
        QSignature *s = qsig_SignatureAt(set, i);
        qmsc_HeapFree(s->name);
        s->name = qstr_Duplicate(names[i].c_str());
        s->pointCount = 50 + i;
        qgda_BaseDataDelete(s->covariance, &slot);
        s->covariance = qgda_BaseDataCreate(bands, bands, QGDA_DOUBLE, 1, 0, &slot);
        // For the first band, classes 0 to 3 get means 0.37, 10.74, 21.85 and 33.7, with gaps of
        // 10.37, 11.11 and 11.85.
        for (int k = 0; k < bands; ++k) {
            // Means spread unevenly so that no two merge distances tie.
            s->stats[k].mean = 10.0 * i + (i * i + 1) * 0.37 * (k + 1);
            QGDA_AT(s->covariance, k, k) = 1.0 + 0.1 * i + 0.2 * k;
        }
        // The inverse is computed last, once the new covariance has its diagonal.
        qsig_SignatureComputeInverse(s);
    }
    qerr_DeleteErrorReportEx(&slot);
    return set;
}

void DeleteSignatureSet(QSignatureSet *set)
{
    QErrReport *slot = nullptr;
    qsig_SignatureArrayDelete(set, &slot);
    qerr_DeleteErrorReportEx(&slot);
}

PrintedReports::PrintedReports()
{
    qerr_SetPrintHook(CollectReport, this);
}

PrintedReports::~PrintedReports()
{
    // The hook is cleared, not handed back to an earlier collector, so collectors must not
    // overlap.
    qerr_SetPrintHook(nullptr, nullptr);
}

std::string PrintedReports::All() const
{
    std::string all;
    for (const std::string &text : texts) all += text + "\n";
    return all;
}

ToolSnapshot Snapshot(const ToolState *tool)
{
    ToolSnapshot s{};
    if (tool->signatureSet) {
        s.bandCount = tool->signatureSet->bandCount;
        for (int i = 0; i < tool->signatureSet->count; ++i)
            s.names.push_back(qsig_SignatureAt(tool->signatureSet, i)->name);
    }
    s.measure = tool->measure;
    s.linkage = tool->linkage;
    s.originAtMinimum = tool->originAtMinimum;
    s.drawingWidth = tool->drawingWidth;
    s.hasRoot = tool->root != nullptr;
    s.fileName = tool->signatureFileName ? tool->signatureFileName : "";
    s.title = tool->frame ? qgut_FrameTitle(tool->frame) : "";
    // Queued redraws run before the pixels are hashed; otherwise two snapshots of the same state
    // could differ.
    qgut_ProcessEvents();
    QguiCanvas *canvas = tool->detailPart ? qgut_PartCanvas(tool->detailPart) : nullptr;
    s.detailPicture = canvas ? CanvasHash(canvas) : 0;
    return s;
}

void PrintTo(const ToolSnapshot &s, std::ostream *out)
{
    *out << "{names:";
    for (const std::string &name : s.names) *out << " '" << name << "'";
    *out << ", bands " << s.bandCount << ", measure " << s.measure << ", linkage " << s.linkage << ", origin "
         << s.originAtMinimum << ", width " << s.drawingWidth << ", root " << (s.hasRoot ? "yes" : "no") << ", file '"
         << s.fileName << "', title '" << s.title << "', picture " << std::hex << s.detailPicture << std::dec << "}";
}

int DisplayedFrames()
{
    QguiFrame *frames[256];
    return qgut_DisplayedFrames(frames, 256);
}

int Invoke(ToolState *tool, const char *name, const std::vector<std::string> &argv)
{
    std::vector<const char *> texts;
    for (const std::string &a : argv) texts.push_back(a.c_str());
    // The closing null is not counted: {"3"} passes a count of 1 and two pointers.
    texts.push_back(nullptr);
    QErrReport *slot = nullptr;
    // The command may destroy the tool, as closedendogramtool does, so tool is not used after this
    // call.
    int result = qgut_FrameInvokeCommand(tool->frame, name, static_cast<int>(argv.size()), texts.data(), &slot);
    qerr_DeleteErrorReportEx(&slot);
    qgut_ProcessEvents();
    return result;
}

uint64_t CanvasHash(QguiCanvas *canvas)
{
    int width = 0, height = 0;
    QErrReport *slot = nullptr;
    qgui_CanvasGetDimensions(canvas, &width, &height, &slot);
    qerr_DeleteErrorReportEx(&slot);
    // An empty canvas returns this starting value, while Snapshot uses 0 for no canvas.
    uint64_t hash = 1469598103934665603ull;  // FNV-1a
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) hash = (hash ^ qgut_CanvasPixel(canvas, x, y)) * 1099511628211ull;
    return hash;
}

std::string MakeTempDir(const std::string &tag)
{
    std::string pattern = std::filesystem::temp_directory_path().string() + "/sigarbor-" + tag + "-XXXXXX";
    // mkdtemp writes the chosen name over the X's in pattern itself; failure gives an empty
    // string, which SetUp checks.
    if (!mkdtemp(pattern.data())) return {};
    return pattern;
}

void WriteFile(const std::string &path, const std::string &bytes)
{
    // The temporary stream is closed at the end of the statement, so the file can be read on
    // return.
    std::ofstream(path, std::ios::binary) << bytes;
}

bool RunningAsRoot()
{
    return geteuid() == 0;
}

void SessionTest::SetUp()
{
    if (loadsPlugin) {
        std::string error;
        plugin = LoadPlugin(&error);
        ASSERT_NE(plugin, nullptr) << error;
    }
    StartToolkit();
    dir = MakeTempDir(tag);
    ASSERT_FALSE(dir.empty());
}

void SessionTest::TearDown()
{
    // GoogleTest calls TearDown even after a fatal failure in SetUp, when there may be no folder
    // yet.
    if (dir.empty()) return;
    std::error_code ignored;
    // Entries cannot be unlinked from a folder without write and search permission, so this
    // precedes remove_all.
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(dir, ignored);
}
