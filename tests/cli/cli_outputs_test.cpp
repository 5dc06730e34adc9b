// What the sub-commands write, as a user meets it when something is wrong
// with where it goes: standard output on a full device, two outputs on one
// file, inputs that are no regular file, long names, full disks and
// interrupts. Each case with its message, exit status and what is left.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "apps/cli/render_support.h"
#include "tests/support/commands.h"
#include "tests/support/paths.h"
#include "orvix.h"

namespace {

std::set<std::string> Entries(const std::string &folder)
{
    std::set<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
}

std::string ReadWhole(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Sigarbor(const std::string &arguments) { return SigarborBinary() + " " + arguments; }

// Every sub-command that prints data, and the top-level texts: onto a device
// that takes no byte, each must fail with the system's reason instead of
// exiting 0 with its result cut off.
TEST(StandardOutput, FullDeviceIsAnErrorForEveryCommandThatPrints)
{
    const std::string six = SamplePath("landcover-6.qsig"), out = TempDir();
    const std::string matrix = out + "/m.f64";
    {
        std::ofstream file(matrix, std::ios::binary);
        const double d[] = {4, 4, 4, 6, 7, 2};
        file.write(reinterpret_cast<const char *>(d), sizeof d);
    }
    const struct {
        std::string arguments;
        const char *command;  // as the message names it
    } cases[] = {
        {"cluster " + six, "cluster"},
        {"cluster " + six + " --format newick", "cluster"},
        {"cluster " + six + " --cut-count 3", "cluster"},
        {"cluster " + six + " --cophenetic", "cluster"},
        {"cluster --matrix " + matrix + " --count 4", "cluster"},
        {"separability " + six, "separability"},
        {"merge " + six + " --cut-count 3 -o " + out + "/merged.qsig", "merge"},
        {"render --help", "render"},
        {"--version", nullptr},
        {"--help", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments);
        std::string error;
        ASSERT_EQ(RunCommand(Sigarbor(c.arguments) + " >/dev/null", &error), 0) << error;
        EXPECT_EQ(RunCommand(Sigarbor(c.arguments) + " >/dev/full", &error), 2);
        std::string who = c.command ? std::string("sigarbor ") + c.command : "sigarbor";
        EXPECT_NE(error.find(who + ": cannot write the standard output: No space left on device"), std::string::npos)
            << error;
    }
}

// A named pipe without a writer would block the open for ever; a folder
// reported a size of 2^63 - 1 bytes. Both are refused before they are
// opened; standard input given as "-" is read to its end.
TEST(MatrixInput, OnlyARegularFileOrStandardInput)
{
    const std::string out = TempDir();
    const std::string matrix = out + "/m.f64", fifo = out + "/pipe";
    {
        std::ofstream file(matrix, std::ios::binary);
        const double d[] = {4, 4, 4, 6, 7, 2};
        file.write(reinterpret_cast<const char *>(d), sizeof d);
    }
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string file;
        std::string message;
    } refused[] = {
        {fifo, "cannot read matrix file '" + fifo + "': it is a named pipe, not a regular file"},
        {out, "cannot read matrix file '" + out + "': it is a folder, not a regular file"},
        {"/dev/zero", "cannot read matrix file '/dev/zero': it is a device, not a regular file"},
        {out + "/missing", "cannot read matrix file '" + out + "/missing': No such file or directory"},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.file);
        std::string error;
        // The cap only keeps a regression from stalling the suite; no timing is asserted.
        EXPECT_EQ(RunCommand("timeout 120 " + Sigarbor("cluster --matrix " + c.file + " --count 4"), &error), 2);
        EXPECT_EQ(error, "sigarbor cluster: " + c.message + "\n");
    }
    std::string fromFile = CommandOutput(Sigarbor("cluster --matrix " + matrix + " --count 4"));
    ASSERT_NE(fromFile, "");
    EXPECT_EQ(CommandOutput("cat " + matrix + " | " + Sigarbor("cluster --matrix - --count 4")), fromFile);
    std::string error;
    EXPECT_EQ(RunCommand("head -c 40 " + matrix + " | " + Sigarbor("cluster --matrix - --count 4"), &error), 2);
    EXPECT_NE(error.find("matrix file '-' holds 40 bytes; --count 4 needs 6 doubles (48 bytes)"), std::string::npos)
        << error;
}

// Two outputs on one file, by the same name, through "./", "..", or a
// symbolic link: refused before anything is written, the file as it was.
TEST(RenderOutputs, TwoOutputsOnOneFileAreRefusedBeforeAnythingIsWritten)
{
    const std::string out = TempDir();
    std::ofstream(out + "/fig.eps") << "the user's figure\n";
    std::filesystem::create_symlink("fig.eps", out + "/link.eps");
    std::filesystem::create_directory(out + "/sub");
    const struct {
        std::string arguments;
        std::string first, second;  // the two options and names the message gives
    } cases[] = {
        {"--ps {F} --eps {F}", "--ps '{F}'", "--eps '{F}'"},
        {"--ps {F} --eps {D}/./fig.eps", "--ps '{F}'", "--eps '{D}/./fig.eps'"},
        {"--svg {D}/sub/../fig.eps --pdf {F}", "--annotation '{D}/sub/../fig.eps'", "--pdf '{F}'"},
        {"--eps {D}/link.eps --png {F}", "--eps '{D}/link.eps'", "--png '{F}'"},
        {"--ps {D}/new.ps --png {D}/sub/../new.ps", "--ps '{D}/new.ps'", "--png '{D}/sub/../new.ps'"},
    };
    auto expand = [&](std::string text) {
        for (size_t at; (at = text.find("{F}")) != std::string::npos;) text.replace(at, 3, out + "/fig.eps");
        for (size_t at; (at = text.find("{D}")) != std::string::npos;) text.replace(at, 3, out);
        return text;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments);
        std::string error;
        EXPECT_EQ(RunCommand(Sigarbor("render " + expand(c.arguments)), &error), 2);
        EXPECT_NE(error.find("sigarbor render: " + expand(c.first) + " and " + expand(c.second) +
                             " name the same file; give each output a file of its own"),
                  std::string::npos)
            << error;
        EXPECT_EQ(ReadWhole(out + "/fig.eps"), "the user's figure\n");
        EXPECT_EQ(Entries(out), (std::set<std::string>{"fig.eps", "link.eps", "sub"}));
    }
}

// Output names up to the longest a folder takes (255 bytes); a PDF beside
// an unrelated "NAME.svg" (here a folder of that name, which an intermediate
// file beside the PDF could not replace).
TEST(RenderOutputs, LongNamesAndAnUnrelatedNeighbourWork)
{
    const std::string out = TempDir();
    for (size_t length : {247u, 251u, 255u}) {
        std::string name = out + "/" + std::string(length - 4, 'e') + ".eps";
        std::string error;
        EXPECT_EQ(RunCommand(Sigarbor("render --eps " + name), &error), 0) << length << ": " << error;
        EXPECT_EQ(ReadWhole(name).rfind("%!PS-Adobe-3.0 EPSF-3.0", 0), 0u) << length;
        std::filesystem::remove(name);
    }
    std::filesystem::create_directory(out + "/t.pdf.svg");
    std::string error;
    EXPECT_EQ(RunCommand(Sigarbor("render --pdf " + out + "/t.pdf"), &error), 0) << error;
    EXPECT_EQ(ReadWhole(out + "/t.pdf").rfind("%PDF-", 0), 0u);
    EXPECT_EQ(Entries(out), (std::set<std::string>{"t.pdf", "t.pdf.svg"}));
}

// A disk that fills up during the write (a file-size limit, for any user):
// the message names the user's file, never the hidden temporary, and the
// old file is left whole with nothing beside it.
TEST(RenderOutputs, FullDiskNamesTheUsersFileAndKeepsTheOldOne)
{
    const std::string out = TempDir();
    for (const char *option : {"--ps", "--eps", "--svg", "--png", "--pdf"}) {
        SCOPED_TRACE(option);
        std::string file = out + "/figure.out";
        std::ofstream(file) << "old figure\n";
        std::string error;
        // dash counts the limit in blocks of 512 bytes: 2 blocks.
        EXPECT_EQ(RunCommand("trap '' XFSZ; ulimit -f 2; " + Sigarbor(std::string("render ") + option + " " + file),
                             &error),
                  2);
        EXPECT_NE(error.find("'" + file + "'"), std::string::npos) << error;
        EXPECT_NE(error.find("File too large"), std::string::npos) << error;
        EXPECT_EQ(error.find("/.figure.out."), std::string::npos) << "names the temporary: " << error;
        EXPECT_EQ(ReadWhole(file), "old figure\n");
        EXPECT_EQ(Entries(out), std::set<std::string>{"figure.out"});
    }
}

// What render's handler does on SIGTERM, in a child that has replacing files
// open (the window's export and the PDF's intermediate layer among them):
// every temporary and the scratch folder go, the old files stay, status 2.
TEST(RenderOutputs, TerminationRemovesEveryTemporary)
{
    const std::string out = TempDir();
    std::ofstream(out + "/kept.eps") << "old\n";
    std::string scratchPath;
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        RemoveTemporariesOnSignal();
        QErrReport *report = nullptr;
        QFile *eps = qfio_OpenReplacing((out + "/kept.eps").c_str(), &report);
        QFile *png = qfio_OpenReplacing((out + "/new.png").c_str(), &report);
        ScratchFolder scratch;
        std::string error;
        if (!eps || !png || !ScratchFolderMake(&scratch, &error)) _exit(3);
        std::string layer = ScratchFolderFile(&scratch, "layer.svg");
        QFile *svg = qfio_OpenReplacing(layer.c_str(), &report);
        if (!svg) _exit(3);
        qfio_Fprintf(svg, "<svg/>");
        qfio_Close(svg, &report);  // the layer is complete; the PDF is being written
        QFile *pdf = qfio_OpenReplacing((out + "/new.pdf").c_str(), &report);
        std::ofstream(out + "/scratch-name") << scratch.path;
        if (!pdf || Entries(out).size() != 5) _exit(4);  // kept.eps, three temporaries, scratch-name
        raise(SIGTERM);
        _exit(5);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    scratchPath = ReadWhole(out + "/scratch-name");
    ASSERT_NE(scratchPath, "");
    EXPECT_FALSE(std::filesystem::exists(scratchPath));
    std::filesystem::remove(out + "/scratch-name");
    EXPECT_EQ(Entries(out), std::set<std::string>{"kept.eps"});
    EXPECT_EQ(ReadWhole(out + "/kept.eps"), "old\n");
}

}  // namespace
