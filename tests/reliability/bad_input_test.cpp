// Bad input through a live tool instance, as a user meets it: each case
// gives the message the user is shown and leaves the tool's set, settings,
// dendrogram, title and picture as they were, with no host heap block lost.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "tests/support/full_disk.h"
#include "platform/orvui/orvui_testing.h"
#include "tool_session.h"

namespace {

// Every test gets a fresh tool with five classes loaded and a drawing width of 8. Most cases go
// through ExpectRefused, which takes a snapshot of the tool, runs one command and compares the
// message, the snapshot and the number of heap blocks. The damaged files are made from the sound
// texts below by cutting them or replacing one piece, so the expected line numbers depend on the
// layout of these texts. The cases of one test share the tool, so each case also relies on the
// ones before it having changed nothing.
const char kNativeTwoClasses[] =
    "sigarbor-signatures 1\nbands 2\nband b1\nband b2\nclasses 2\n\n"
    "class one\npoints 10\nmeans 1.5 2.5\ncovariance\n2\n0.5 3\nend\n\n"
    "class two\npoints 12\nmeans 4 1\ncovariance\n1\n0 1\nend\n";
// The same two classes as the native text, in the GRASS layout. The blanks at the line ends
// matter: some cases search for a piece that includes them.
const char kGrassTwoClasses[] = "1\n#\nb1 b2 \n#one\n10\n1.5 2.5 \n2 \n0.5 3 \n#two\n12\n4 1 \n1 \n0 1 \n";
// Describes 3 spectra of 2 values of 4 bytes, so the data file that goes with it has to hold 24
// bytes.
const char kEnviHeader[] =
    "ENVI\nsamples = 2\nlines = 3\nbands = 1\nheader offset = 0\nfile type = ENVI Spectral Library\n"
    "data type = 4\nbyte order = 0\nspectra names = { one , two , three }\n";

// Changes the first match only. If from does not occur, the text comes back as it was, and the
// case then opens a sound file and fails because no message is shown.
std::string Replace(std::string text, const std::string &from, const std::string &to)
{
    size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

std::string ReplaceAll(std::string text, const std::string &from, const std::string &to)
{
    // The search goes on behind the inserted text, so a replacement that contains from is not
    // replaced again. An empty from would match everywhere and the loop would not end.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Bytes no reader recognises, the same on every run.
std::string Garbage(size_t size)
{
    std::string bytes(size, '\0');
    // A fixed start value and unsigned arithmetic that wraps at 32 bits give the same bytes each
    // time. The top byte is used because the low bits of such a generator repeat after a short
    // while.
    uint32_t state = 12345;
    for (char &c : bytes) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 24);
    }
    // The first byte is fixed to a value outside ASCII; the size has to be at least 1 for this.
    bytes[0] = '\x89';
    return bytes;
}

// Owns both the set and the tool: the tool is given the set in SetUp, and TearDown releases both.
class BadInput : public SessionTest {
protected:
    BadInput() : SessionTest("badinput") {}

    void SetUp() override
    {
        SessionTest::SetUp();
        // A fatal failure in the base class only leaves that function, so it has to be asked for
        // here before going on.
        if (HasFatalFailure()) return;
        set = MakeSignatureSet({"alpha", "beta", "gamma", "delta", "epsilon"}, 3);
        QErrReport *slot = nullptr;
        tool = plugin->init(&slot);
        // Deleted before the assertions, which would otherwise leave the function with the report
        // still held.
        qerr_DeleteErrorReportEx(&slot);
        ASSERT_NE(tool, nullptr);
        ASSERT_NE(tool->frame, nullptr);
        plugin->loadSignatures(tool, set, "start.sig");
        Invoke(tool, "setdrawingwidth", {"8"});
    }

    void TearDown() override
    {
        // The tool goes first, then the events still waiting are handled, and the set it was
        // loaded with is deleted last. After a failed SetUp there may be no tool.
        if (tool) plugin->destroy(tool);
        qgut_ProcessEvents();
        DeleteSignatureSet(set);
        SessionTest::TearDown();
    }

    // Runs the command and checks the promise: every expected fragment in
    // the message shown (nothing shown when there are none), nothing else
    // changed, nothing leaked.
    void ExpectRefused(const std::string &label, const char *command, const std::vector<std::string> &argv,
                       const std::vector<std::string> &expected)
    {
        SCOPED_TRACE(label);
        ToolSnapshot before = Snapshot(tool);
        // Counted for each case, so a leak is reported under the label of the case that caused it.
        long blocks = qmsc_HeapLiveBlocks();
        PrintedReports printed;
        Invoke(tool, command, argv);
        // With no fragments the loop below checks nothing, so silence needs a check of its own.
        if (expected.empty()) {
            EXPECT_EQ(printed.All(), "");
        }
        // Each fragment is searched for separately, which leaves the words between them free.
        for (const std::string &fragment : expected)
            EXPECT_NE(printed.All().find(fragment), std::string::npos)
                << "shown: " << printed.All() << "expected to contain: " << fragment;
        EXPECT_EQ(Snapshot(tool), before);
        EXPECT_EQ(qmsc_HeapLiveBlocks(), blocks);
    }

    std::string Path(const std::string &name) const { return dir + "/" + name; }

    QSignatureSet *set = nullptr;
    ToolState *tool = nullptr;
};

// A case can need two files because an ENVI library is a header and a data file; short.hdr is
// opened and short.sli is read through it.
struct FileCase {
    const char *label;
    std::vector<std::pair<std::string, std::string>> files;  // name, bytes; the first is opened
    const char *message;  // after "Cannot read signatures from 'PATH': "; "*/" stands for the test's folder
};

TEST_F(BadInput, DamagedSignatureFilesAreRefusedAndTheCurrentSetStays)
{
    const std::string native = kNativeTwoClasses, grass = kGrassTwoClasses, envi = kEnviHeader;
    // Six 4-byte values, all zero bytes: exactly the 24 bytes the sound ENVI header asks for.
    const std::string sixFloats(24, '\0');
    const std::vector<FileCase> cases = {
        {"empty", {{"empty.sig", ""}}, "the file is empty"},
        {"truncated native", {{"cut.sig", native.substr(0, native.find("0.5 3"))}},
         "line 12: the file ends inside the covariance"},
        {"truncated GRASS", {{"cut.grass", grass.substr(0, grass.find("#two") + 8)}}, "line 11: class 'two' ends early: expected 2 means"},
        {"binary garbage", {{"garbage.bin", Garbage(600)}}, "not a signature file that can be read here"},
        {"band count 0", {{"b0.sig", Replace(native, "bands 2", "bands 0")}},
         "line 2: the band count must be a whole number from 1 to 10000"},
        {"band count 2^31", {{"b31.sig", Replace(native, "bands 2", "bands 2147483648")}},
         "line 2: the band count must be a whole number from 1 to 10000: the number '2147483648'"},
        {"means not matching the bands", {{"few.sig", Replace(native, "means 1.5 2.5", "means 1.5")}},
         "line 9: expected 2 means, found 1"},
        {"GRASS means not matching the bands", {{"few.grass", Replace(grass, "1.5 2.5 ", "1.5 ")}},
         "line 6: expected 2 means of class 'one', found 1"},
        {"NaN", {{"nan.sig", Replace(native, "means 4 1", "means nan 1")}},
         "line 17: the value 'nan' is not a finite number"},
        {"infinity", {{"inf.sig", Replace(native, "0.5 3", "0.5 inf")}}, "line 12: the value 'inf' is not a finite number"},
        {"GRASS NaN", {{"nan.grass", Replace(grass, "4 1 ", "4 NaN ")}}, "line 11: the value 'NaN' is not a finite number"},
        {"duplicate band names", {{"dup.sig", Replace(native, "band b2", "band b1")}},
         "line 4: band name 'b1' appears twice"},
        {"GRASS duplicate band names", {{"dup.grass", Replace(grass, "b1 b2", "b1 b1")}},
         "line 3: band name 'b1' appears twice"},
        {"ENVI data shorter than its header says", {{"short.hdr", envi}, {"short.sli", sixFloats.substr(0, 20)}},
         "the library data '*/short.sli' holds 20 bytes, but its header asks for 0 header bytes and 3 spectra of 2 values of 4 bytes (24 in all)"},
        {"ENVI library without its header", {{"alone.sli", sixFloats}}, "the ENVI header of this spectral library is missing"},
        {"ENVI sample count 2^31", {{"huge.hdr", Replace(envi, "samples = 2", "samples = 2147483648")}, {"huge.sli", sixFloats}},
         "ENVI header '*/huge.hdr': line 2: 'samples': the number '2147483648' is outside 1 to 10000"},
    };
    for (const FileCase &c : cases) {
        // All files of a case are written before the first is opened, since reading one may need
        // the other.
        for (const auto &[name, bytes] : c.files) WriteFile(Path(name), bytes);
        std::string opened = Path(c.files[0].first);
        ExpectRefused(c.label, "opensignaturefile", {opened},
                      {"Cannot read signatures from '" + opened + "': " + ReplaceAll(c.message, "*/", dir + "/")});
    }
}

TEST_F(BadInput, FilesThatCannotBeOpenedAreRefusedAndTheCurrentSetStays)
{
    ExpectRefused("missing file", "opensignaturefile", {Path("missing.sig")},
                  {"Cannot read signatures from '" + Path("missing.sig") + "': No such file or directory"});
    ExpectRefused("directory", "opensignaturefile", {dir},
                  {"Cannot read signatures from '" + dir + "': not a regular file"});
    // An empty argument list is ignored without a message.
    ExpectRefused("no file name at all", "opensignaturefile", {}, {});
    // This has to stay the last case, because the return ends the test for root.
    if (RunningAsRoot()) {
        std::cout << "skipped: a file without read permission (root reads it anyway)\n";
        return;
    }
    WriteFile(Path("locked.sig"), kNativeTwoClasses);
    // Mode 0 takes the read permission from the owner as well, so the test itself cannot open the
    // file.
    chmod(Path("locked.sig").c_str(), 0);
    ExpectRefused("no read permission", "opensignaturefile", {Path("locked.sig")},
                  {"Cannot read signatures from '" + Path("locked.sig") + "': Permission denied"});
}

TEST_F(BadInput, CommandsWithBadArgumentsKeepTheSettings)
{
    struct CommandCase {
        const char *label;
        const char *command;
        std::vector<std::string> argv;
    };
    // A width of 1 stands for 100 pixels. So 0.001 is a tenth of a pixel, 100000.01 is one pixel
    // more than ten million, and 21474836.47 gives 2147483647, the largest 32-bit integer. These
    // values sit at the edges where a check made after the conversion to an integer could be
    // passed by an overflow.
    const std::vector<CommandCase> cases = {
        {"drawing width without an argument", "setdrawingwidth", {}},
        {"drawing width without a number", "setdrawingwidth", {"wide"}},
        {"drawing width 1e300", "setdrawingwidth", {"1e300"}},
        {"negative drawing width", "setdrawingwidth", {"-5"}},
        {"zero drawing width", "setdrawingwidth", {"0"}},
        {"drawing width below one pixel", "setdrawingwidth", {"0.001"}},
        {"drawing width near -2^31 pixels", "setdrawingwidth", {"-21474836"}},
        {"drawing width near 2^31 pixels", "setdrawingwidth", {"21474836.47"}},
        {"drawing width above ten million pixels", "setdrawingwidth", {"100000.01"}},
        {"drawing width NaN", "setdrawingwidth", {"nan"}},
        {"distance without an argument", "setdistance", {}},
        {"unknown distance", "setdistance", {"distmanhattan"}},
        {"agglomeration without an argument", "setagglomeration", {}},
        {"unknown agglomeration", "setagglomeration", {"agglomrandom"}},
        {"origin without an argument", "setorigin", {}},
    };
    // The empty list means that no message may be shown: these commands leave the settings alone
    // in silence.
    for (const CommandCase &c : cases) ExpectRefused(c.label, c.command, c.argv, {});
}

// The widest drawing the tool takes, ten million pixels (the window's own
// field stops at a hundred thousand), breaks nothing: the tool draws and
// exports it, and a sound width brings back the very same picture.
TEST_F(BadInput, WidestDrawingLosesNothing)
{
    ToolSnapshot before = Snapshot(tool);
    long blocks = qmsc_HeapLiveBlocks();
    // The two ends of the accepted range: 100000 is ten million pixels and 0.01 is a single one.
    for (const char *width : {"100000", "0.01"}) {
        SCOPED_TRACE(width);
        Invoke(tool, "setdrawingwidth", {width});
        PrintedReports printed;
        Invoke(tool, "savetopostscript", {Path("extreme.ps")});
        Invoke(tool, "savetoannotation", {Path("extreme.svg")});
        EXPECT_EQ(printed.All(), "");
        // The dendrogram has to outlive both the drawing and the exports.
        EXPECT_TRUE(tool->root);
    }
    // Back to the width set in SetUp; with another one the snapshots would differ even if nothing
    // was lost.
    Invoke(tool, "setdrawingwidth", {"8"});
    EXPECT_EQ(Snapshot(tool), before);
    EXPECT_EQ(qmsc_HeapLiveBlocks(), blocks);
}

TEST_F(BadInput, ExportsThatCannotBeWrittenSayWhyAndChangeNothing)
{
    const char *const commands[] = {"savetopostscript", "savetoencapsulatedps", "savetoannotation"};
    for (const char *command : commands) {
        std::string missing = Path("no/such/folder/out.file");
        ExpectRefused(std::string(command) + " into a missing folder", command, {missing},
                      {"'" + missing + "'", ": No such file or directory"});
        // Looks for the topmost missing folder, so a folder made on the way to the file would be
        // noticed.
        EXPECT_FALSE(std::filesystem::exists(Path("no")));
        // The message names the kind of file, not a lack of space, so the device is refused for
        // what it is.
        ExpectRefused(std::string(command) + " to /dev/full", command, {"/dev/full"},
                      {"'/dev/full'", ": it is a device, not a regular file"});
        {
            // Writing past 100 bytes fails while this object lives. The braces end the limit
            // before the next export, which would otherwise fail for the same reason.
            FileSizeLimit limit(100);  // the disk fills up during the export
            ExpectRefused(std::string(command) + " onto a full disk", command, {Path("big.out")},
                          {"'" + Path("big.out") + "'", ": File too large"});
        }
        // The part written before the failure must not stay behind as a broken file.
        EXPECT_FALSE(std::filesystem::exists(Path("big.out")));
        ExpectRefused(std::string(command) + " without a file name", command, {}, {});
    }
    if (RunningAsRoot()) {
        std::cout << "skipped: exports into a read-only folder (root writes there anyway)\n";
        return;
    }
    std::filesystem::create_directory(Path("readonly"));
    // The folder can be read and entered, but no file can be created in it.
    chmod(Path("readonly").c_str(), 0555);
    for (const char *command : commands) {
        std::string locked = Path("readonly/out.file");
        ExpectRefused(std::string(command) + " into a read-only folder", command, {locked},
                      {"'" + locked + "'", ": Permission denied"});
    }
}

TEST_F(BadInput, UnknownCommandsAndPartsAreReportedNotRun)
{
    ToolSnapshot before = Snapshot(tool);
    QErrReport *slot = nullptr;
    // The count passed below is 1: the closing null pointer is not part of it.
    const char *argv[] = {"x", nullptr};
    // The command name is looked up in the frame of the live tool, and the report has to repeat
    // it.
    EXPECT_EQ(qgut_FrameInvokeCommand(tool->frame, "nosuchcommand", 1, argv, &slot), -1);
    ASSERT_NE(slot, nullptr);
    EXPECT_NE(std::string(slot->message).find("nosuchcommand"), std::string::npos) << slot->message;
    qerr_DeleteErrorReportEx(&slot);
    // Looking up an unknown frame or part gives null and takes no report slot.
    EXPECT_EQ(qgui_PartFind(tool->script, "nosuchframe"), nullptr);
    EXPECT_EQ(qgui_FrameFindPart(tool->frame, "nosuchpart"), nullptr);
    EXPECT_EQ(Snapshot(tool), before);
}

TEST_F(BadInput, BrokenWindowScriptsGiveFileLineAndColumnAndNoWindow)
{
    struct ScriptCase {
        const char *label;
        const char *text;
        const char *message;  // after "PATH:"
    };
    // The column is that of the unknown name, not of the statement: in the second case four blanks
    // and the 18 characters up to and including the blank after "call" put the name at column 23.
    const ScriptCase cases[] = {
        {"syntax error", "frame f {\n    size 10\n}\n", "3:1: expected an integer, found '}'"},
        {"unknown command", "menu m {\n    item a \"A\" { call nosuchcommand }\n}\n",
         "2:23: unknown command 'nosuchcommand'"},
        {"unknown part", "frame f {\n    button b \"B\" at 0 0 size 10 10 { call setdrawingwidth value nosuchfield }\n}\n",
         "2:65: unknown field 'nosuchfield'"},
    };
    // Holds setdrawingwidth so that the third script gets past its command and fails at the field;
    // nosuchcommand must not be added.
    const QguiCommand commands[] = {{"setdrawingwidth", [](void *, void *, int, char **) { return 0; }},
                                    {nullptr, nullptr}};
    for (const ScriptCase &c : cases) {
        SCOPED_TRACE(c.label);
        std::string path = Path("broken.qsl");
        WriteFile(path, c.text);
        // Both counts are taken before the parse, so a window left open or a block left behind by
        // a half-built script is noticed.
        int frames = DisplayedFrames();
        long blocks = qmsc_HeapLiveBlocks();
        QErrReport *slot = nullptr;
        QguiScript *script = qgui_ParseVa(nullptr, path.c_str(), qgui_GetTheRoot()->display, &slot, 1, commands, nullptr);
        EXPECT_EQ(script, nullptr);
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(std::string(slot->message), path + ":" + c.message);
        // Deleted before the blocks are counted, so that the report itself is not taken for a
        // leak.
        qerr_DeleteErrorReportEx(&slot);
        EXPECT_EQ(DisplayedFrames(), frames);
        EXPECT_EQ(qmsc_HeapLiveBlocks(), blocks);
    }
}

}  // namespace
