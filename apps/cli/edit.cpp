// `sigarbor edit [FILE]`: the signature editor with its Dendrogram Tool.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <QApplication>
#include <QMainWindow>

#include "apps/cli/commands.h"
#include "apps/cli/image_input.h"
#include "apps/cli/options.h"
#include "apps/editor/editor.h"
#include "apps/editor/install_layout.h"
#include "orvui.h"

namespace {

// Starts the interactive editor on a signature file, a training image or the bundled sample.
// CmdEdit parses the command line into EditOptions, resolves the input path and checks for a
// display, all before Qt is started, so these failures end with a plain message and a status. It
// then creates the editor, restores its settings, loads the input, shows the window and runs the
// event loop. A load that fails at that stage is printed but leaves the editor running.
struct EditOptions {
    std::string file;  // "" = the bundled sample
    SignatureInput image;  // --image and --training instead of FILE
    bool openTool;     // --dendrogram: open a tool at start
    bool verbose;      // --verbose: note tool and selection events
};

// 0 to run, 1 after --help, 2 on a usage error.
int ParseEditOptions(int argc, char **argv, EditOptions *o)
{
    const OptionSpec options[] = {
        ImageOptionRow(&o->image),
        TrainingOptionRow(&o->image),
        {.name = "--dendrogram", .kind = OPTION_FLAG, .slot = &o->openTool,
         .help = "open a Dendrogram Tool at start (default: off)"},
        {.name = "--verbose", .kind = OPTION_FLAG, .slot = &o->verbose,
         .help = "note tools opened and closed and selections on standard error\n(default: off)"},
        {},
    };
    std::string description = std::string("Opens the signature editor on FILE (any signature format sigarbor reads;\n"
                                           "default: the bundled sample ") +
                              bundledSampleName +
                              "). Tools > Dendrogram... opens a Dendrogram\n"
                              "Tool, loaded from the plug-in libsigarbor.so.";
    const CommandLine line = {
        .command = "edit",
        .synopsis = "[FILE] [--dendrogram] [--verbose]\n--image IMAGE --training TRAINING [--dendrogram] [--verbose]",
        .description = description.c_str(),
        .options = options,
        .epilog = "environment:\n"
                  "  SIGARBOR_PLUGIN   path of the plug-in to load instead of the installed one",
        .maxOperands = 1,
    };
    std::vector<const char *> operands;
    if (ParseOutcome parsed = ParseCommandLine(line, argc, argv, &operands)) return parsed;
    if (!operands.empty()) o->file = operands[0];
    // Without an operand the check gets null rather than the empty string that o->file holds.
    return CheckImageInput(line, operands.empty() ? nullptr : operands[0], &o->image);
}

// The file to open: FILE as given, or the bundled sample; "" and a message when neither is readable.
std::string ResolveInput(const EditOptions &options)
{
    if (!options.file.empty()) {
        if (access(options.file.c_str(), R_OK) == 0) return options.file;
        std::fprintf(stderr, "sigarbor edit: cannot read '%s': %s\n", options.file.c_str(), std::strerror(errno));
        return "";
    }
    // A missing sample also gives "", but CmdEdit tells the cases apart by options.file and goes
    // on to open the editor with no file.
    std::string sample = BundledSamplePath();
    if (sample.empty()) std::fprintf(stderr, "sigarbor edit: the bundled sample %s is not installed\n", bundledSampleName);
    return sample;
}

// Qt aborts the process when it cannot reach a display; say so first.
bool HaveDisplay()
{
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char *value = std::getenv(name);
        // A variable set to the empty string counts as unset. QT_QPA_PLATFORM is accepted by
        // itself, so QT_QPA_PLATFORM=offscreen passes with no display.
        if (value && *value) return true;
    }
    std::fprintf(stderr,
                 "sigarbor edit: no display (DISPLAY and WAYLAND_DISPLAY are not set); "
                 "'sigarbor render' draws the Dendrogram Tool without one\n");
    return false;
}

}  // namespace

int CmdEdit(int argc, char **argv)
{
    // The braces matter: openTool and verbose have no initializers of their own, and the parser is
    // given only their addresses.
    EditOptions options{};
    if (int parsed = ParseEditOptions(argc, argv, &options)) return ExitStatusOf(parsed);
    bool fromImage = SignatureInputIsImage(options.image);
    std::string input = fromImage ? "" : ResolveInput(options);
    // An empty input is fatal only when the user named a FILE. With --image it is expected, and
    // without FILE it means the sample is absent.
    if (input.empty() && !options.file.empty() && !fromImage) return 2;
    if (!HaveDisplay()) return 2;

    // Qt must not see our options; it gets a command line of its own.
    static int qtArgc = 1;
    // QApplication keeps references to argc and argv, so they must outlive it; static storage
    // ensures that. The name is a writable array because argv holds char *, not const char *.
    static char programName[] = "sigarbor";
    static char *qtArgv[] = {programName, nullptr};
    QApplication application(qtArgc, qtArgv);
    QErrReport *report = nullptr;
    qgui_Initialize(&qtArgc, qtArgv, &report);
    if (report) {
        qerr_PrintErrorReport(report, 0, 0);
        qerr_DeleteErrorReportEx(&report);
        return 2;
    }
    Editor *editor = EditorCreate();
    editor->verbose = options.verbose;
    editor->useSettings = true;
    EditorRestoreSettings(editor);
    if (fromImage && !EditorNewFromImage(editor, options.image.image, options.image.training))
        std::fprintf(stderr, "sigarbor edit: %s\n", editor->messages.back().c_str());
    if (!input.empty() && !EditorOpenFile(editor, input))
        std::fprintf(stderr, "sigarbor edit: %s\n", editor->messages.back().c_str());
    editor->window->show();
    // Opened after the input is loaded and the window is shown, so the tool starts on an editor
    // that already has its signatures.
    if (options.openTool) EditorOpenTool(editor);
    int status = application.exec();
    // The editor owns a Qt window, which must go while application still exists; application is
    // destroyed only when this function returns.
    EditorDestroy(editor);
    return status;
}
