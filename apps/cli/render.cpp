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
#include "apps/editor/error_text.h"
#include "apps/editor/install_layout.h"
#include "orvui.h"
#include "apps/cli/pdf_export.h"
#include "platform/orvui/orvui_testing.h"
#include "apps/editor/plugin_loader.h"
#include "apps/cli/render_support.h"

namespace {

const char prefix[] = "sigarbor render";

// The window's keywords, as its menus pass them, each with the short names
// a user may type instead (the same as `sigarbor cluster` accepts).
struct KeywordRow {
    const char *keyword;
    const char *aliases[3];  // unused entries are null
};
const KeywordRow distanceKeywords[] = {
    {"disteuclidean", {"euclidean"}},
    {"distnormalmean", {"normalmean"}},
    {"distscaledmean", {"scaledmean"}},
    {"distprogressive", {"progressive"}},
    {"distdivergence", {"divergence"}},
    {"distsam", {"sam", "angle"}},
    {nullptr, {}},
};
const KeywordRow linkageKeywords[] = {
    {"agglomsimple", {"single", "simple"}},
    {"agglomcomplete", {"complete"}},
    {"agglomsimpleaverage", {"mcquitty", "weighted", "simpleaverage"}},
    {"agglomaverage", {"average"}},
    {"agglomcentroid", {"centroid"}},
    {"agglommedian", {"median"}},
    {"agglomwards", {"ward", "wards"}},
    {nullptr, {}},
};
const KeywordRow originKeywords[] = {
    {"originzero", {"zero"}},
    {"originminimum", {"minimum"}},
    {nullptr, {}},
};

struct RenderOptions {
    std::string input;  // "" = the bundled sample
    std::string distance, linkage, origin, width;  // window keywords; "" = leave as the tool starts
    std::string select, selectNames;               // comma lists as given
    std::string cutCount, cutHeight;               // texts for the Cut menu's commands; "" = no cut
    std::string classColours;                      // "1" with --class-colours
    int windowWidth, windowHeight;                 // 0 = the window script's size
    std::string ps, eps, annotation, png, pdf;     // outputs; "" = not written
};

// A run of the tool: everything that must be released on every way out.
struct RenderJob {
    RenderOptions options;
    QSignatureSet *set;           // owned
    QSelection *selection;        // owned, or null without --select
    DendrogramPlugin plugin;
    void *tool;                   // the plug-in's tool instance, or null
    QguiFrame *frame;             // its window
    int reportsPrinted;           // error reports printed while the tool ran
    std::vector<AtomicOutput> outputs;
};

// ---- options ----------------------------------------------------------------

struct OptionRow {
    const char *name;
    std::string RenderOptions::*field;  // null: handled by its own parser below
    const char *valueName;  // null: a switch without a value, which stores "1"
    const char *help;
};

const OptionRow optionTable[] = {
    {"--distance", &RenderOptions::distance, "KEYWORD",
     "distance measure: disteuclidean (default), distnormalmean, distscaledmean,\n"
     "                          distprogressive, distdivergence, distsam; or euclidean,\n"
     "                          normalmean, scaledmean, progressive, divergence, sam"},
    {"--linkage", &RenderOptions::linkage, "KEYWORD",
     "linkage: agglomsimple (default), agglomcomplete, agglomsimpleaverage,\n"
     "                          agglomaverage, agglomcentroid, agglommedian, agglomwards;\n"
     "                          or single, complete, mcquitty, average, centroid, median, ward"},
    {"--origin", &RenderOptions::origin, "KEYWORD",
     "start of the distance axis: originzero (default) or originminimum;\n"
     "                          or zero, minimum"},
    {"--width", &RenderOptions::width, "VALUE",
     "drawing width in hundreds of pixels, as the window's width field\n"
     "                          from 2 to 1000 (default: 8, the window's starting value)"},
    {"--select", &RenderOptions::select, "I,J,...", "select signatures by index, 0-based (default: none)"},
    {"--select-names", &RenderOptions::selectNames, "A,B,...", "select signatures by name (default: none)"},
    {"--cut-count", &RenderOptions::cutCount, "K", "colour the clusters of a cut into K clusters (default: no cut)"},
    {"--cut-height", &RenderOptions::cutHeight, "H", "colour the clusters of a cut at distance H (default: no cut)"},
    {"--class-colours", &RenderOptions::classColours, nullptr,
     "fill the leaves with the signatures' own colours (default: grey)"},
    {"--size", nullptr, "WxH", "window size in pixels, 100 to 10000 each (default: as the window opens)"},
    {"--ps", &RenderOptions::ps, "FILE", "write the detail view as PostScript (default: not written)"},
    {"--eps", &RenderOptions::eps, "FILE", "write the detail view as Encapsulated PostScript (default: not written)"},
    {"--annotation", &RenderOptions::annotation, "FILE",
     "write the whole tree as an SVG annotation layer (default: not written)"},
    {"--svg", &RenderOptions::annotation, "FILE", "the same as --annotation"},
    {"--png", &RenderOptions::png, "FILE",
     "write a PNG of the whole window: both views and the message line\n"
     "                          (default: not written)"},
    {"--pdf", &RenderOptions::pdf, "FILE", "write the whole tree as a vector PDF (default: not written)"},
    {nullptr, nullptr, nullptr, nullptr},
};

void PrintRenderHelp(FILE *out)
{
    std::fprintf(out,
                 "usage: sigarbor render [FILE] [options]\n\n"
                 "Opens the Dendrogram Tool offscreen on FILE (default: the bundled sample %s),\n"
                 "applies the options as the window's menus would, and writes the outputs.\n"
                 "At least one output option is needed. Exit status 0 on success, 2 on any error\n"
                 "(no output file is left behind then).\n\noptions:\n",
                 bundledSampleName);
    for (const OptionRow *row = optionTable; row->name; ++row) {
        std::string left = std::string(row->name) + (row->valueName ? std::string(" ") + row->valueName : "");
        std::fprintf(out, "  %-22s  %s\n", left.c_str(), row->help);
    }
    std::fprintf(out, "  %-22s  %s\n", "-h, --help", "show this help and exit");
}

bool Fail(const std::string &message)
{
    std::fprintf(stderr, "%s: %s\n", prefix, message.c_str());
    return false;
}

bool ParseSize(const std::string &text, RenderOptions *options)
{
    int width = 0, height = 0;
    char tail = 0;
    if (std::sscanf(text.c_str(), "%dx%d%c", &width, &height, &tail) != 2 || width < 100 || height < 100 ||
        width > 10000 || height > 10000)
        return Fail("--size '" + text + "': expected WxH, each from 100 to 10000 pixels, e.g. 800x600");
    options->windowWidth = width;
    options->windowHeight = height;
    return true;
}

bool StoreOption(const OptionRow *row, const std::string &value, RenderOptions *options)
{
    if (!row->field) return ParseSize(value, options);
    if (value.empty()) return Fail(std::string(row->name) + ": empty value");
    options->*row->field = value;
    return true;
}

const OptionRow *FindOption(const std::string &name)
{
    for (const OptionRow *row = optionTable; row->name; ++row)
        if (name == row->name) return row;
    return nullptr;
}

// 0 to run, 1 after --help, 2 on a usage error.
int ParseRenderOptions(int argc, char **argv, RenderOptions *options)
{
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            PrintRenderHelp(stdout);
            return 1;
        }
        if (arg.size() < 2 || arg[0] != '-') {
            if (!options->input.empty()) return Fail("more than one FILE given ('" + arg + "')"), 2;
            options->input = arg;
            continue;
        }
        size_t equals = arg.find('=');
        std::string name = arg.substr(0, equals);
        const OptionRow *row = FindOption(name);
        if (!row) return Fail("unknown option '" + name + "' (see 'sigarbor render --help')"), 2;
        std::string value;
        if (!row->valueName) {
            if (equals != std::string::npos) return Fail(name + " takes no value"), 2;
            value = "1";
        } else if (equals != std::string::npos) {
            value = arg.substr(equals + 1);
        } else if (i + 1 < argc) {
            value = argv[++i];
        } else {
            return Fail(name + " needs a value: " + row->valueName), 2;
        }
        if (!StoreOption(row, value, options)) return 2;
    }
    return 0;
}

bool RowNames(const KeywordRow *row, const std::string &text)
{
    if (text == row->keyword) return true;
    for (const char *alias : row->aliases)
        if (alias && text == alias) return true;
    return false;
}

// Replaces *keyword by the window's keyword it names; false when none.
bool CanonicalKeyword(const char *option, const KeywordRow *table, std::string *keyword)
{
    if (keyword->empty()) return true;
    for (const KeywordRow *row = table; row->keyword; ++row)
        if (RowNames(row, *keyword)) {
            *keyword = row->keyword;
            return true;
        }
    std::string known;
    for (const KeywordRow *row = table; row->keyword; ++row)
        known += std::string(known.empty() ? "" : ", ") + row->keyword;
    return Fail(std::string(option) + ": unknown keyword '" + *keyword + "' (one of " + known + ")");
}

bool ValidWidth(const std::string &text)
{
    if (text.empty()) return true;
    char *end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || *end || !std::isfinite(value) || value < 2.0 || value > 1000.0)
        return Fail("--width '" + text + "': expected a number from 2 to 1000 (hundreds of pixels)");
    return true;
}

bool ValidateKeywords(RenderOptions *options)
{
    if (!options->cutCount.empty() && !options->cutHeight.empty())
        return Fail("give --cut-count or --cut-height, not both");
    return CanonicalKeyword("--distance", distanceKeywords, &options->distance) &&
           CanonicalKeyword("--linkage", linkageKeywords, &options->linkage) &&
           CanonicalKeyword("--origin", originKeywords, &options->origin) && ValidWidth(options->width);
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
    if (input.empty()) input = BundledSamplePath();
    if (input.empty()) return Fail(std::string("the bundled sample ") + bundledSampleName + " is not installed");
    if (access(input.c_str(), R_OK) != 0) return Fail("cannot read '" + input + "': " + std::strerror(errno));
    QErrReport *report = nullptr;
    void *scratch = nullptr;
    job->set = qsig_SignatureArrayRead(input.c_str(), "Signature_Array", &scratch, qint_GetInit(), &report);
    if (!job->set) return Fail("cannot read '" + input + "': " + TakeReportText(&report, "no signatures"));
    if (report) qerr_DeleteErrorReportEx(&report);
    return true;
}

std::vector<std::string> SplitCommas(const std::string &text)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t comma; (comma = text.find(',', start)) != std::string::npos; start = comma + 1)
        parts.push_back(text.substr(start, comma - start));
    parts.push_back(text.substr(start));
    return parts;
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

bool OpenOutputs(RenderJob *job)
{
    const RenderOptions &o = job->options;
    for (const std::string *target : {&o.ps, &o.eps, &o.annotation, &o.png, &o.pdf}) {
        if (target->empty()) continue;
        AtomicOutput output;
        std::string error;
        if (!AtomicOutputOpen(&output, *target, &error)) return Fail(error);
        job->outputs.push_back(output);
    }
    return true;
}

const std::string *TempFor(RenderJob *job, const std::string &target)
{
    for (const AtomicOutput &output : job->outputs)
        if (output.target == target) return &output.temp;
    return nullptr;
}

bool CommitOutputs(RenderJob *job)
{
    for (AtomicOutput &output : job->outputs) {
        std::string error;
        if (!AtomicOutputCommit(&output, &error)) return Fail(error);
    }
    return true;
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

// An export into the temporary file of target.
bool Save(RenderJob *job, const char *command, const std::string &target)
{
    return Invoke(job, command, *TempFor(job, target), "writing " + target);
}

bool StartTool(RenderJob *job)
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
    job->plugin.loadSignatures(job->tool, job->set, job->options.input.c_str());
    if (job->selection) job->plugin.selectionSet(job->tool, job->selection);
    if (job->options.windowWidth) qgut_FrameResize(job->frame, job->options.windowWidth, job->options.windowHeight);
    qgut_ProcessEvents();
    return true;
}

// The snapshot must not show the field's starting value beside a drawing of
// another width.
bool ShowWidthInField(RenderJob *job)
{
    qgut_FrameShowNumber(job->frame, "drawingwidth", std::strtod(job->options.width.c_str(), nullptr));
    return true;
}

bool ApplySettings(RenderJob *job)
{
    const RenderOptions &o = job->options;
    return (o.distance.empty() || Apply(job, "setdistance", o.distance)) &&
           (o.linkage.empty() || Apply(job, "setagglomeration", o.linkage)) &&
           (o.origin.empty() || Apply(job, "setorigin", o.origin)) &&
           (o.width.empty() || (Apply(job, "setdrawingwidth", o.width) && ShowWidthInField(job))) &&
           (o.cutCount.empty() || Apply(job, "cutintoclusters", o.cutCount)) &&
           (o.cutHeight.empty() || Apply(job, "cutatheight", o.cutHeight)) &&
           (o.classColours.empty() || Apply(job, "setclasscolours", o.classColours));
}

bool WritePdf(RenderJob *job)
{
    AtomicOutput svg;
    std::string error;
    if (!AtomicOutputOpen(&svg, job->options.pdf + ".svg", &error)) return Fail(error);
    bool written = Invoke(job, "savetoannotation", svg.temp, "writing " + job->options.pdf) &&
                   (WriteSvgAsPdf(svg.temp, *TempFor(job, job->options.pdf), &error) || Fail(error));
    AtomicOutputDiscard(&svg);
    return written;
}

bool WriteOutputs(RenderJob *job)
{
    const RenderOptions &o = job->options;
    if (!o.ps.empty() && !Save(job, "savetopostscript", o.ps)) return false;
    if (!o.eps.empty() && !Save(job, "savetoencapsulatedps", o.eps)) return false;
    if (!o.annotation.empty() && !Save(job, "savetoannotation", o.annotation)) return false;
    if (!o.pdf.empty() && !WritePdf(job)) return false;
    if (!o.png.empty() && qgut_FrameGrabPng(job->frame, TempFor(job, o.png)->c_str()) != 0)
        return Fail("cannot write '" + o.png + "': the window could not be grabbed");
    return true;
}

bool RunTool(RenderJob *job)
{
    ProgressNote note;
    ProgressNoteBegin(&note, prefix, "clustering " + std::to_string(job->set->count) + " signatures");
    bool started = StartTool(job);
    ProgressNoteEnd(&note);
    return started && ApplySettings(job) && WriteOutputs(job);
}

void ReleaseJob(RenderJob *job)
{
    for (AtomicOutput &output : job->outputs) AtomicOutputDiscard(&output);
    if (job->tool) job->plugin.destroy(job->tool);
    if (job->selection) qsel_SelectionDestroy(job->selection);
    if (job->set) qsig_SignatureArrayDelete(job->set, nullptr);
}

}  // namespace

int CmdRender(int argc, char **argv)
{
    RenderJob job{};
    int parsed = ParseRenderOptions(argc, argv, &job.options);
    if (parsed) return parsed == 1 ? 0 : 2;
    if (!ValidateKeywords(&job.options) || !HasOutput(job.options)) return 2;
    AtomicOutputRemoveOnSignal();
    if (!ReadInput(&job) || !BuildSelection(&job) || !OpenOutputs(&job)) {
        ReleaseJob(&job);
        return 2;
    }
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    qInstallMessageHandler(FilterQtMessages);
    static int qtArgc = 1;
    static char programName[] = "sigarbor";
    static char *qtArgv[] = {programName, nullptr};
    QApplication application(qtArgc, qtArgv);
    QErrReport *report = nullptr;
    qgui_Initialize(&qtArgc, qtArgv, &report);
    if (report) {
        Fail(TakeReportText(&report, "the toolkit did not start"));
        ReleaseJob(&job);
        return 2;
    }
    qerr_SetPrintHook(CountPrintedReport, &job);
    bool done = RunTool(&job) && CommitOutputs(&job);
    ReleaseJob(&job);
    qerr_SetPrintHook(nullptr, nullptr);
    return done ? 0 : 2;
}
