// The commands run from the toolkit's command table behind a guard: an
// allocation that fails inside one (a set too large for the memory) is
// reported and goes no further, never into Qt's event loop.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <set>
#include <string>

#include <link.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "tool_fixture.h"

namespace {

// Counts allocations down while armed; the one that reaches zero throws, as
// it would when the memory is exhausted. Only one fails per arming, so the
// report of the failure can itself be made.
std::atomic<int> failingAllocation{0};

// The failure strikes the allocations our own code makes (directly or
// through the standard library), never one Qt makes for itself: Qt is built
// without exceptions, so a failure inside it would unwind its frames without
// their clean-ups and lose what Qt held, which no code of ours can prevent.
// What our code allocates is leak-checked in full.
struct CodeRange {
    uintptr_t from, to;
};
CodeRange qtCode[256];
std::atomic<int> qtRanges{0};

int NoteQtObject(struct dl_phdr_info *info, size_t, void *)
{
    const char *name = info->dlpi_name ? info->dlpi_name : "";
    if (!std::strstr(name, "libQt6") && !std::strstr(name, "/qt6/plugins/")) return 0;
    for (int k = 0; k < info->dlpi_phnum && qtRanges < 256; ++k) {
        const ElfW(Phdr) &segment = info->dlpi_phdr[k];
        if (segment.p_type != PT_LOAD || !(segment.p_flags & PF_X)) continue;
        uintptr_t from = info->dlpi_addr + segment.p_vaddr;
        qtCode[qtRanges++] = {from, from + segment.p_memsz};
    }
    return 0;
}

// The code of the Qt libraries and plug-ins loaded now (it allocates nothing,
// so it may run before every arming).
void NoteQtCode()
{
    qtRanges = 0;
    dl_iterate_phdr(NoteQtObject, nullptr);
}

bool CalledFromQt(void *returnAddress)
{
    auto address = reinterpret_cast<uintptr_t>(returnAddress);
    for (int k = 0; k < qtRanges; ++k)
        if (address >= qtCode[k].from && address < qtCode[k].to) return true;
    return false;
}

}  // namespace

void *operator new(std::size_t bytes)
{
    if (failingAllocation.load(std::memory_order_relaxed) > 0 && !CalledFromQt(__builtin_return_address(0)) &&
        failingAllocation.fetch_sub(1) == 1)
        throw std::bad_alloc();
    if (void *block = std::malloc(bytes ? bytes : 1)) return block;
    throw std::bad_alloc();
}

// The nothrow form too, or its blocks (the worker team's) would come from
// the default allocator and go back through the free above.
void *operator new(std::size_t bytes, const std::nothrow_t &) noexcept
{
    try {
        return ::operator new(bytes);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

void operator delete(void *block) noexcept { std::free(block); }
void operator delete(void *block, std::size_t) noexcept { std::free(block); }

namespace {

class CommandGuard : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartToolkit();
        tool = ToolInit();
        ASSERT_NE(tool, nullptr);
        QSignatureSet *set = ReadSet(GrassSample());
        ASSERT_NE(set, nullptr);
        ToolLoadSignatures(tool, set, GrassSample());
        DeleteSet(set);
        folder = std::filesystem::temp_directory_path() / ("sigarbor-guard-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        setenv("SOURCE_DATE_EPOCH", "0", 1);  // the same document from every run
    }
    void TearDown() override
    {
        DestroyTool(tool);
        std::filesystem::remove_all(folder);
    }
    ToolState *tool = nullptr;
    std::filesystem::path folder;
};

std::string Contents(const std::string &file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) return "(no file)";
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteWholeFile(const std::string &file, const std::string &text)
{
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

const QguiCommand *Row(const char *command)
{
    const QguiCommand *row = toolCommands;
    while (row->name && std::string(row->name) != command) ++row;
    return row->name ? row : nullptr;
}

int RunCommand(const QguiCommand *row, void *tool, const std::string &argument)
{
    char *argv[] = {const_cast<char *>(argument.c_str()), nullptr};
    return row->function(nullptr, tool, argument.empty() ? 0 : 1, argv);
}

// Every command of the table, with an argument it accepts, and the n-th
// allocation inside it failing for n = 1 .. 12: no exception leaves the
// command, when the command gave up it said so, nothing it allocated is
// lost, and a file it was to replace is either left as it was or replaced
// by the whole document (no half-written file, no temporary left beside it).
TEST_F(CommandGuard, FailedAllocationIsReportedNotThrown)
{
    const std::string sample = GrassSample(), out = (folder / "out").string();
    const struct {
        const char *command;
        std::string argument;
    } cases[] = {
        {"opensignaturefile", sample},    {"savetoannotation", out + ".svg"}, {"savetopostscript", out + ".ps"},
        {"savetoencapsulatedps", out + ".eps"}, {"setdistance", "distsam"}, {"setagglomeration", "agglomwards"},
        {"setorigin", "originminimum"},   {"setdrawingwidth", "12"},         {"cutintoclusters", "3"},
        {"cutatheight", "10"},            {"setclasscolours", "1"},          {"savememberships", out + ".csv"},
        {"savemergedsignatures", out + ".qsig"}, {"cutnone", ""}, {"findleaf", ""}, {"fitdrawingwidth", ""},
    };
    NoteQtCode();
    ASSERT_GT(qtRanges.load(), 0) << "no Qt library found: the failures would strike inside Qt";
    // What a file holds before each try of the command that writes it.
    const std::string previous = "the user's file, which a failed save must leave alone\n";
    std::set<std::string> written;
    int refused = 0;
    for (const auto &c : cases) {
        const bool writes = c.argument.rfind(out, 0) == 0;
        std::string whole;  // what the command writes when nothing fails
        if (writes) {
            PrintedReports printed;
            ASSERT_EQ(RunCommand(Row(c.command), tool, c.argument), 0);
            ASSERT_EQ(printed.All(), "") << c.command;
            whole = Contents(c.argument);
            written.insert(c.argument);
        }
        for (int n = 1; n <= 12; ++n) {
            SCOPED_TRACE(std::string(c.command) + ", allocation " + std::to_string(n));
            if (writes) WriteWholeFile(c.argument, previous);
            PrintedReports printed;
            int result = 0;
            const QguiCommand *row = Row(c.command);
            ASSERT_NE(row, nullptr);
            NoteQtCode();
            failingAllocation = n;
            EXPECT_NO_THROW(result = RunCommand(row, tool, c.argument));
            failingAllocation = 0;
            if (writes) {
                std::string now = Contents(c.argument);
                EXPECT_TRUE(now == previous || now == whole) << now.substr(0, 200);
                std::set<std::string> names;
                for (const auto &entry : std::filesystem::directory_iterator(folder))
                    names.insert(entry.path().string());
                for (const std::string &file : written) names.erase(file);
                EXPECT_TRUE(names.empty()) << "left behind: " << *names.begin();
            }
            if (result != 0) {
                ++refused;
                EXPECT_EQ(result, -1);
                EXPECT_NE(printed.All().find(std::string(c.command) + ": Out of memory"), std::string::npos)
                    << printed.All();
            }
        }
    }
    EXPECT_GT(refused, 0) << "no allocation failed inside a command: the test no longer reaches the guard";
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "a failed command lost what it had allocated (see above)";
#endif
    // The tool still works afterwards.
    PrintedReports printed;
    EXPECT_EQ(RunCommand(Row("setdistance"), tool, "disteuclidean"), 0);
    EXPECT_EQ(printed.All(), "");
    EXPECT_EQ(CountLeaves(tool->root), 6);
}

}  // namespace
