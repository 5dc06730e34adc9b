// Set-up shared by the host application's tests.
#include "editor_fixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <QApplication>

#include "platform/orvui/orvui_testing.h"
#include "tests/command_output.h"

// Without the variable, paths are relative to the current directory; BinaryDir does the same.
std::string SourceDir()
{
    const char *dir = std::getenv("SIGARBOR_SOURCE_DIR");
    return dir ? dir : ".";
}

std::string BinaryDir()
{
    const char *dir = std::getenv("SIGARBOR_BINARY_DIR");
    return dir ? dir : ".";
}

std::string SamplePath(const std::string &name)
{
    return SourceDir() + "/samples/" + name;
}

std::string SigarborBinary()
{
    return BinaryDir() + "/bin/sigarbor";
}

namespace {

// Holding the list in a function creates it at the first call, whichever caller comes first.
std::vector<std::string> &MadeFolders()
{
    static std::vector<std::string> folders;
    return folders;
}

void RemoveMadeFolders()
{
    // The error_code overload reports failure without throwing, so one folder that cannot be
    // removed does not stop the clean-up at exit.
    std::error_code ignored;
    for (const std::string &folder : MadeFolders()) std::filesystem::remove_all(folder, ignored);
}

}  // namespace

std::string TempDir()
{
    // mkdtemp writes the final name into this array, so it cannot be a string literal.
    char pattern[] = "/tmp/sigarbor-apps-XXXXXX";
    const char *dir = mkdtemp(pattern);
    // The shared /tmp must not enter the list, or it would be removed recursively at exit.
    if (!dir) return "/tmp";
    // Registered once, with the first folder. MadeFolders() has built its static list by then, and
    // exit runs in reverse order, so the handler still finds the list alive.
    if (MadeFolders().empty()) std::atexit(RemoveMadeFolders);
    MadeFolders().push_back(dir);
    return dir;
}

void EnsureToolkit()
{
    static QApplication *application = nullptr;
    if (application) return;
    // QApplication keeps references to argc and argv, so they must live as long as it does.
    static int argc = 1;
    static char name[] = "test_apps";
    static char *argv[] = {name, nullptr};
    application = new QApplication(argc, argv);
    QErrReport *report = nullptr;
    qgui_Initialize(&argc, argv, &report);
    if (report) qerr_DeleteErrorReportEx(&report);
}

std::vector<QguiFrame *> DisplayedFrames()
{
    QguiFrame *frames[64];
    int count = qgut_DisplayedFrames(frames, 64);
    return std::vector<QguiFrame *>(frames, frames + count);
}

QguiCanvas *FrameCanvas(QguiFrame *frame, const char *partName)
{
    QguiPart *part = qgui_FrameFindPart(frame, partName);
    return part ? qgut_PartCanvas(part) : nullptr;
}

int CountPixels(QguiCanvas *canvas, unsigned colour)
{
    int width = 0, height = 0;
    qgui_CanvasGetDimensions(canvas, &width, &height, nullptr);
    int count = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if ((qgut_CanvasPixel(canvas, x, y) & 0xffffff) == colour) ++count;
    return count;
}

int RunCommand(const std::string &command, std::string *errorOutput)
{
    char pattern[] = "/tmp/sigarbor-stderr-XXXXXX";
    int fd = mkstemp(pattern);
    // mkstemp has created the file; the shell reopens it by name, so the descriptor is not needed.
    if (fd >= 0) close(fd);
    std::string errorFile = pattern;
    int status = std::system((command + " 2>" + errorFile).c_str());
    if (errorOutput) {
        std::ifstream in(errorFile);
        std::stringstream text;
        text << in.rdbuf();
        *errorOutput = text.str();
    }
    std::remove(errorFile.c_str());
    // Unpacks the wait status: exit code 2 comes back as 2, while a shell ended by a signal gives
    // -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string CommandOutput(const std::string &command)
{
    return RunAndCapture(command).output;
}

bool HaveProgram(const char *name)
{
    // "command -v" is built into the shell and exits with 0 when it finds the name.
    return RunCommand(std::string("command -v ") + name + " >/dev/null") == 0;
}
