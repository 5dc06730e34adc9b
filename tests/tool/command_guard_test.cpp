// The commands run from the toolkit's command table behind a guard: an
// allocation that fails inside one (a set too large for the memory) is
// reported and goes no further, never into Qt's event loop.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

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

// What a command had allocated when an allocation failed inside it may stay
// behind: Qt's painter is not exception-safe, and neither is every export
// step. The promise checked here is that the failure is reported and the
// tool goes on, so the leak checker is told to look away meanwhile.
void IgnoreLeaks(bool ignore)
{
#if defined(__SANITIZE_ADDRESS__)
    ignore ? __lsan_disable() : __lsan_enable();
#else
    (void)ignore;
#endif
}

}  // namespace

void *operator new(std::size_t bytes)
{
    if (failingAllocation.load(std::memory_order_relaxed) > 0 && failingAllocation.fetch_sub(1) == 1)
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
    }
    void TearDown() override
    {
        DestroyTool(tool);
        std::filesystem::remove_all(folder);
    }
    ToolState *tool = nullptr;
    std::filesystem::path folder;
};

// Every command of the table, with an argument it accepts, and the n-th
// allocation inside it failing for n = 1 .. 12: no exception leaves the
// command, and when the command gave up it said so.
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
    int refused = 0;
    for (const auto &c : cases) {
        for (int n = 1; n <= 12; ++n) {
            SCOPED_TRACE(std::string(c.command) + ", allocation " + std::to_string(n));
            PrintedReports printed;
            char *argv[] = {const_cast<char *>(c.argument.c_str()), nullptr};
            int result = 0;
            const QguiCommand *row = toolCommands;
            while (row->name && std::string(row->name) != c.command) ++row;
            ASSERT_NE(row->name, nullptr);
            IgnoreLeaks(true);
            failingAllocation = n;
            EXPECT_NO_THROW(result = row->function(nullptr, tool, c.argument.empty() ? 0 : 1, argv));
            failingAllocation = 0;
            IgnoreLeaks(false);
            if (result != 0) {
                ++refused;
                EXPECT_EQ(result, -1);
                EXPECT_NE(printed.All().find(std::string(c.command) + ": Out of memory"), std::string::npos)
                    << printed.All();
            }
        }
    }
    EXPECT_GT(refused, 0) << "no allocation failed inside a command: the test no longer reaches the guard";
    // The tool still works afterwards.
    PrintedReports printed;
    char euclidean[] = "disteuclidean";
    char *argv[] = {euclidean, nullptr};
    const QguiCommand *row = toolCommands;
    while (std::string(row->name) != "setdistance") ++row;
    EXPECT_EQ(row->function(nullptr, tool, 1, argv), 0);
    EXPECT_EQ(printed.All(), "");
    EXPECT_EQ(CountLeaves(tool->root), 6);
}

}  // namespace
