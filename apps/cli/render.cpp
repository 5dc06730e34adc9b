// `sigarbor render [FILE] [options]`: the Dendrogram Tool window offscreen,
// driven through the window's own commands exactly as menu choices would,
// and saved as PostScript, EPS, SVG, PDF and a PNG of the whole window.
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <QApplication>

#include "apps/cli/commands.h"
#include "apps/cli/inverses.h"
#include "analysis/field_quoting.h"
#include "apps/cli/image_input.h"
#include "apps/cli/options.h"
#include "apps/editor/error_text.h"
#include "apps/editor/install_layout.h"
#include "orvui.h"
#include "apps/cli/pdf_export.h"
#include "orvui_driver.h"
#include "apps/editor/plugin_loader.h"
#include "apps/cli/render_support.h"
#include "tool/measures.h"

namespace {

const char prefix[] = "sigarbor render";

struct RenderOptions {
    std::string input;                       // "" = the bundled sample
    SignatureInput image;                    // --image and --training instead of FILE
    int32_t distance, linkage, origin;       // choice codes; -1 = leave as the tool starts
    double width;                            // hundreds of pixels, when widthGiven
    bool widthGiven;
    std::string select, selectNames;         // comma lists as given
    std::string cutCount, cutHeight;         // texts for the Cut menu's commands; "" = no cut
    bool classColours;                       // View > Class colours
    int32_t paper;                           // index of paperWords: letter, a4
    int windowWidth, windowHeight;           // 0 = the window script's size
    std::string ps, eps, annotation, png, pdf;  // outputs; "" = not written
};

const char *const paperWords[] = {"letter", "a4", nullptr};

// A run of the tool: everything that must be released on every way out.
struct RenderJob {
    RenderOptions options;
    QSignatureSet *set;           // owned
    QSelection *selection;        // owned, or null without --select
    DendrogramPlugin plugin;
    QdenTool *tool;               // the plug-in's tool instance, or null
    QguiFrame *frame;             // its window
    int reportsPrinted;           // error reports printed while the tool ran
    ScratchFolder scratch;        // the PDF's intermediate SVG layer
};

// ---- options ----------------------------------------------------------------

bool Fail(const std::string &message) { return CommandError("render", message) == 0; }

bool ParseSize(const char *text, void *slot)
{
    auto *options = static_cast<RenderOptions *>(slot);
    int width = 0, height = 0;
    char tail = 0;
    if (std::sscanf(text, "%dx%d%c", &width, &height, &tail) != 2 || width < 100 || height < 100 || width > 10000 ||
        height > 10000)
        return false;
    options->windowWidth = width;
    options->windowHeight = height;
    return true;
}

// 0 to run, 1 after --help, 2 on a usage error.
int ParseRenderOptions(int argc, char **argv, RenderOptions *o)
{
    const OptionSpec options[] = {
        ImageOptionRow(&o->image),
        TrainingOptionRow(&o->image),
        {.name = "--distance", .kind = OPTION_CHOICE, .slot = &o->distance, .valueName = "KEYWORD",
         .help = "distance measure, one of:", .choices = &measureChoices},
        {.name = "--linkage", .kind = OPTION_CHOICE, .slot = &o->linkage, .valueName = "KEYWORD",
         .help = "linkage, one of:", .choices = &linkageChoices},
        {.name = "--origin", .kind = OPTION_CHOICE, .slot = &o->origin, .valueName = "KEYWORD",
         .help = "start of the distance axis, one of:", .choices = &originChoices},
        {.name = "--width", .kind = OPTION_NUMBER, .slot = &o->width, .valueName = "VALUE",
         .help = "drawing width in hundreds of pixels, as the window's width field\n"
                 "(default: 8, the window's starting value)",
         .minimum = 2, .maximum = 1000, .given = &o->widthGiven},
        {.name = "--select", .kind = OPTION_TEXT, .slot = &o->select, .valueName = "I,J,...",
         .help = "select signatures by index, 0-based (default: none)"},
        {.name = "--select-names", .kind = OPTION_TEXT, .slot = &o->selectNames, .valueName = "A,B,...",
         .help = "select signatures by name (default: none)"},
        {.name = "--cut-count", .kind = OPTION_TEXT, .slot = &o->cutCount, .valueName = "K",
         .help = "colour the clusters of a cut into K clusters (default: no cut)"},
        {.name = "--cut-height", .kind = OPTION_TEXT, .slot = &o->cutHeight, .valueName = "H",
         .help = "colour the clusters of a cut at distance H (default: no cut)"},
        {.name = "--class-colours", .kind = OPTION_FLAG, .slot = &o->classColours,
         .help = "fill the leaves with the signatures' own colours (default: grey)"},
        {.name = "--paper", .kind = OPTION_WORD, .slot = &o->paper, .valueName = "PAPER",
         .help = "paper of the --ps page: letter (default) or a4; a larger view is scaled to fit",
         .words = paperWords},
        {.name = "--size", .kind = OPTION_CUSTOM, .slot = o, .valueName = "WxH",
         .help = "window size in pixels, 100 to 10000 each (default: as the window opens)", .parse = ParseSize,
         .expected = "WxH, each from 100 to 10000 pixels, e.g. 800x600"},
        {.name = "--ps", .kind = OPTION_TEXT, .slot = &o->ps, .valueName = "FILE",
         .help = "write the detail view as PostScript (default: not written)"},
        {.name = "--eps", .kind = OPTION_TEXT, .slot = &o->eps, .valueName = "FILE",
         .help = "write the detail view as Encapsulated PostScript (default: not written)"},
        {.name = "--annotation", .kind = OPTION_TEXT, .slot = &o->annotation, .valueName = "FILE",
         .help = "write the whole tree as an SVG annotation layer (default: not written)"},
        {.name = "--svg", .kind = OPTION_TEXT, .slot = &o->annotation, .valueName = "FILE",
         .help = "the same as --annotation"},
        {.name = "--png", .kind = OPTION_TEXT, .slot = &o->png, .valueName = "FILE",
         .help = "write a PNG of the whole window: both views and the message line\n(default: not written)"},
        {.name = "--pdf", .kind = OPTION_TEXT, .slot = &o->pdf, .valueName = "FILE",
         .help = "write the whole tree as a vector PDF (default: not written)"},
        {},
    };
    std::string description = std::string("Opens the Dendrogram Tool offscreen on FILE (default: the bundled sample ") +
                              bundledSampleName +
                              "),\napplies the options as the window's menus would, and writes the outputs.\n"
                              "At least one output option is needed.";
    const CommandLine line = {
        .command = "render",
        .synopsis = "[FILE] [options]",
        .description = description.c_str(),
        .options = options,
        .epilog = "Exit status 0 on success, 2 on any error (no output file is left behind then).",
        .maxOperands = 1,
    };
    o->distance = o->linkage = o->origin = -1;
    std::vector<const char *> operands;
    if (ParseOutcome parsed = ParseCommandLine(line, argc, argv, &operands)) return parsed;
    if (!operands.empty()) o->input = operands[0];
    if (CheckImageInput(line, operands.empty() ? nullptr : operands[0], &o->image)) return PARSE_ERROR;
    if (!o->cutCount.empty() && !o->cutHeight.empty()) return Fail("give --cut-count or --cut-height, not both"), PARSE_ERROR;
    return 0;
}

bool HasOutput(const RenderOptions &options)
{
    if (!options.ps.empty() || !options.eps.empty() || !options.annotation.empty() || !options.png.empty() ||
        !options.pdf.empty())
        return true;
    return Fail("nothing to write: give at least one of --ps, --eps, --annotation, --png, --pdf");
}

// ---- input and selection -------------------------------------------------------

bool ReadInput(RenderJob *job)
{
    std::string &input = job->options.input;
    if (SignatureInputIsImage(job->options.image)) {
        std::string error;
        input = job->options.image.image;
        job->set = TrainImageInput("render", &job->options.image, &error);
        return job->set ? true : Fail(error);
    }
    if (input.empty()) input = BundledSamplePath();
    if (input.empty()) return Fail(std::string("the bundled sample ") + bundledSampleName + " is not installed");
    if (access(input.c_str(), R_OK) != 0) return Fail("cannot read '" + input + "': " + std::strerror(errno));
    QErrReport *report = nullptr;
    void *scratch = nullptr;
    job->set = qsig_SignatureArrayRead(input.c_str(), "Signature_Array", &scratch, qint_GetInit(), &report);
    if (!job->set) return Fail("cannot read '" + input + "': " + TakeUserText(&report, "no signatures", input));
    if (report) qerr_DeleteErrorReportEx(&report);
    return true;
}

bool SelectIndex(RenderJob *job, const std::string &text)
{
    char *end = nullptr;
    long index = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end || index < 0 || index >= job->set->count)
        return Fail("--select '" + text + "': expected an index from 0 to " + std::to_string(job->set->count - 1));
    qsel_SelectionSet(job->selection, static_cast<int>(index));
    return true;
}

bool SelectName(RenderJob *job, const std::string &name)
{
    for (int i = 0; i < job->set->count; ++i) {
        const char *signatureName = qsig_SignatureAt(job->set, i)->name;
        if (signatureName && name == signatureName) {
            qsel_SelectionSet(job->selection, i);
            return true;
        }
    }
    return Fail("--select-names: no signature is named '" + name + "'");
}

bool BuildSelection(RenderJob *job)
{
    const RenderOptions &options = job->options;
    if (options.select.empty() && options.selectNames.empty()) return true;
    job->selection = qsel_SelectionCreate(job->set->count);
    if (!options.select.empty())
        for (const std::string &part : SplitCommas(options.select))
            if (!SelectIndex(job, part)) return false;
    if (!options.selectNames.empty())
        for (const std::string &part : SplitCommas(options.selectNames))
            if (!SelectName(job, part)) return false;
    return true;
}

// ---- outputs -------------------------------------------------------------------

// The outputs asked for, each with the option that named it.
struct NamedOutput {
    const char *option;
    const std::string *file;
};

std::vector<NamedOutput> RequestedOutputs(const RenderOptions &o)
{
    std::vector<NamedOutput> outputs;
    for (NamedOutput output : {NamedOutput{"--ps", &o.ps}, NamedOutput{"--eps", &o.eps},
                               NamedOutput{"--annotation", &o.annotation}, NamedOutput{"--png", &o.png},
                               NamedOutput{"--pdf", &o.pdf}})
        if (!output.file->empty()) outputs.push_back(output);
    return outputs;
}

// Two outputs on one file would overwrite each other, and the one written
// last (perhaps not the one the user looks at) would win: refused, whether
// the names are equal or reach the same file through a link or "./".
bool DistinctOutputs(const std::vector<NamedOutput> &outputs)
{
    for (size_t i = 0; i < outputs.size(); ++i)
        for (size_t j = i + 1; j < outputs.size(); ++j)
            if (qfio_SameFile(outputs[i].file->c_str(), outputs[j].file->c_str()))
                return Fail(std::string(outputs[i].option) + " '" + *outputs[i].file + "' and " + outputs[j].option +
                            " '" + *outputs[j].file + "' name the same file; give each output a file of its own");
    return true;
}

// Every output is tried before the tool starts, so that a name that can never
// be written (a pipe, a device, a folder, a missing or closed folder, two
// outputs on one file) is refused before anything is written; the trial
// leaves the file as it was.
bool CheckOutputs(RenderJob *job)
{
    std::vector<NamedOutput> outputs = RequestedOutputs(job->options);
    for (const NamedOutput &output : outputs) {
        QErrReport *report = nullptr;
        QFile *trial = qfio_OpenReplacing(output.file->c_str(), &report);
        if (!trial) return Fail(TakeUserText(&report, "cannot write '" + *output.file + "'"));
        qfio_Discard(trial);
    }
    return DistinctOutputs(outputs);
}

// ---- driving the tool ----------------------------------------------------------

void CountPrintedReport(const char *, void *data)
{
    ++static_cast<RenderJob *>(data)->reportsPrinted;
}

// Quiets the offscreen platform's notes about window-manager features it lacks.
void FilterQtMessages(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    static const char *const harmless[] = {"propagateSizeHints", "raise()", "grabbing the keyboard",
                                           "XDG_RUNTIME_DIR", nullptr};
    for (const char *const *h = harmless; *h; ++h)
        if (message.contains(*h)) return;
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    std::fprintf(stderr, "%s: %s\n", prefix, message.toLocal8Bit().constData());
}

// Runs a window command with one argument text, as its menu item would. An
// error report printed by the command (e.g. divergence refused) is a failure.
// what names the step in a progress note, should it take over a second.
bool Invoke(RenderJob *job, const char *command, const std::string &argument, const std::string &what)
{
    const char *arguments[] = {argument.c_str(), nullptr};
    QErrReport *report = nullptr;
    int before = job->reportsPrinted;
    ProgressNote note;
    ProgressNoteBegin(&note, prefix, what);
    int result = qgut_FrameInvokeCommand(job->frame, command, 1, arguments, &report);
    if (report) {
        qerr_PrintErrorReport(report, 0, 0);
        qerr_DeleteErrorReportEx(&report);
    }
    qgut_ProcessEvents();
    ProgressNoteEnd(&note);
    if (result != 0 || job->reportsPrinted != before)
        return Fail(std::string("the window's command ") + command + " failed");
    return true;
}

// A setting: the note names the keyword and the size of the job.
bool Apply(RenderJob *job, const char *command, const std::string &argument)
{
    return Invoke(job, command, argument,
                  std::string(command) + " " + argument + " on " + std::to_string(job->set->count) + " signatures");
}

// An export of the window; the window writes target as its Save item would.
bool Save(RenderJob *job, const char *command, const std::string &target)
{
    return Invoke(job, command, target, "writing " + target);
}

bool OpenWindow(RenderJob *job)
{
    std::string error;
    if (!PluginLoad(&job->plugin, &error)) return Fail(error);
    QguiFrame *before[64];
    int framesBefore = qgut_DisplayedFrames(before, 64);
    QErrReport *report = nullptr;
    job->tool = job->plugin.init(&report);
    if (report) qerr_DeleteErrorReportEx(&report);
    QguiFrame *frames[64];
    int count = qgut_DisplayedFrames(frames, 64);
    if (!job->tool || count <= framesBefore) return Fail("the Dendrogram Tool window did not open");
    job->frame = frames[count - 1];
    // Sized before the first tree, whose drawing width then fits the view.
    if (job->options.windowWidth) qgut_FrameResize(job->frame, job->options.windowWidth, job->options.windowHeight);
    qgut_ProcessEvents();
    return true;
}

// The signatures and the selection: the one computation of the run, the
// settings being in place already. A report printed meanwhile (a set too
// large for the memory budget) is a failure.
bool LoadSignatures(RenderJob *job)
{
    int before = job->reportsPrinted;
    job->plugin.loadSignatures(job->tool, job->set, job->options.input.c_str());
    if (job->selection) job->plugin.selectionSet(job->tool, job->selection);
    qgut_ProcessEvents();
    if (job->reportsPrinted != before) return Fail("the Dendrogram Tool could not cluster the signatures");
    return true;
}

// The snapshot must not show the field's starting value beside a drawing of
// another width.
bool ShowWidthInField(RenderJob *job)
{
    qgut_FrameShowNumber(job->frame, "drawingwidth", job->options.width);
    return true;
}

// A choice as the window's menu passes it.
bool ApplyChoice(RenderJob *job, const char *command, const ChoiceKind &kind, int32_t code)
{
    const Choice *choice = ChoiceOfCode(kind, code);
    return !choice || Apply(job, command, choice->keyword);
}

// The width as the window's field passes it; 17 digits give back the same double.
std::string WidthText(double width)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", width);
    return text;
}

// The tool refuses divergence for a set without inverses only once it has
// the set: that choice waits until the signatures are in.
bool DivergenceRefused(const RenderJob *job)
{
    return job->options.distance == MEASURE_DIVERGENCE && ComputeInverses(job->set, "sigarbor render") >= 0;
}

// Measure, linkage, origin and width go in before the signatures, so that
// the matrix and the clustering are computed once, for the final choices.
bool ApplyChoices(RenderJob *job)
{
    const RenderOptions &o = job->options;
    return (DivergenceRefused(job) || ApplyChoice(job, "setdistance", measureChoices, o.distance)) &&
           ApplyChoice(job, "setagglomeration", linkageChoices, o.linkage) &&
           ApplyChoice(job, "setorigin", originChoices, o.origin) &&
           (!o.widthGiven || (Apply(job, "setdrawingwidth", WidthText(o.width)) && ShowWidthInField(job)));
}

// What needs the tree: the cut and the leaf colours.
bool ApplyTreeSettings(RenderJob *job)
{
    const RenderOptions &o = job->options;
    return (!DivergenceRefused(job) || ApplyChoice(job, "setdistance", measureChoices, o.distance)) &&
           (o.cutCount.empty() || Apply(job, "cutintoclusters", o.cutCount)) &&
           (o.cutHeight.empty() || Apply(job, "cutatheight", o.cutHeight)) &&
           (!o.classColours || Apply(job, "setclasscolours", "1")) &&
           (o.paper == 0 || Apply(job, "setpaper", paperWords[o.paper]));
}

// The window's annotation layer, written into the scratch folder, drawn into the PDF.
bool WritePdf(RenderJob *job)
{
    std::string error;
    if (!ScratchFolderMake(&job->scratch, &error)) return Fail(error);
    std::string svg = ScratchFolderFile(&job->scratch, "layer.svg");
    if (!Invoke(job, "savetoannotation", svg, "writing " + job->options.pdf))
        return Fail("cannot write '" + job->options.pdf + "': its drawing could not be made");
    ProgressNote note;  // the conversion of a large tree takes seconds too
    ProgressNoteBegin(&note, prefix, "converting " + job->options.pdf + " to PDF");
    bool written = WriteSvgAsPdf(svg, job->options.pdf, &error) || Fail(error);
    ProgressNoteEnd(&note);
    return written;
}

bool WritePng(RenderJob *job)
{
    QErrReport *report = nullptr;
    if (qgut_FrameGrabPng(job->frame, job->options.png.c_str(), &report) == 0) return true;
    return Fail(TakeUserText(&report, "cannot write '" + job->options.png + "': the window could not be grabbed"));
}

bool WriteOutputs(RenderJob *job)
{
    const RenderOptions &o = job->options;
    return (o.ps.empty() || Save(job, "savetopostscript", o.ps)) &&
           (o.eps.empty() || Save(job, "savetoencapsulatedps", o.eps)) &&
           (o.annotation.empty() || Save(job, "savetoannotation", o.annotation)) &&
           (o.pdf.empty() || WritePdf(job)) && (o.png.empty() || WritePng(job));
}

bool RunTool(RenderJob *job)
{
    ProgressNote note;
    if (!OpenWindow(job) || !ApplyChoices(job)) return false;
    ProgressNoteBegin(&note, prefix, "clustering " + std::to_string(job->set->count) + " signatures");
    bool loaded = LoadSignatures(job);
    ProgressNoteEnd(&note);
    return loaded && ApplyTreeSettings(job) && WriteOutputs(job);
}

void ReleaseJob(RenderJob *job)
{
    ScratchFolderRemove(&job->scratch);
    if (job->tool) job->plugin.destroy(job->tool);
    if (job->selection) qsel_SelectionDestroy(job->selection);
    if (job->set) qsig_SignatureArrayDelete(job->set, nullptr);
}

}  // namespace

int CmdRender(int argc, char **argv)
{
    RenderJob job{};
    if (int parsed = ParseRenderOptions(argc, argv, &job.options)) return ExitStatusOf(parsed);
    if (!HasOutput(job.options)) return 2;
    RemoveTemporariesOnSignal();
    if (!ReadInput(&job) || !BuildSelection(&job) || !CheckOutputs(&job)) {
        ReleaseJob(&job);
        return 2;
    }
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("SIGARBOR_KEEP_MATRIX", "0", 1);  // nothing clusters again after the one load: no copy, none kept
    qInstallMessageHandler(FilterQtMessages);
    static int qtArgc = 1;
    static char programName[] = "sigarbor";
    static char *qtArgv[] = {programName, nullptr};
    QApplication application(qtArgc, qtArgv);
    QErrReport *report = nullptr;
    qgui_Initialize(&qtArgc, qtArgv, &report);
    if (report) {
        Fail(TakeUserText(&report, "the toolkit did not start"));
        ReleaseJob(&job);
        return 2;
    }
    qerr_SetPrintHook(CountPrintedReport, &job);
    bool done = RunTool(&job);
    ReleaseJob(&job);
    qerr_SetPrintHook(nullptr, nullptr);
    return done ? 0 : 2;
}
