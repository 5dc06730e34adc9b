// `sigarbor train IMAGE TRAINING -o OUT`: signatures straight from an image
// and its training areas, written in the native or the GRASS format.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "apps/cli/commands.h"
#include "apps/cli/progress_bar.h"
#include "apps/cli/render_support.h"
#include "imagery/train.h"
#include "orvix.h"

namespace {

const char prefix[] = "sigarbor train";

struct TrainOptions {
    TrainRequest request;
    std::string output;
    std::string format = "native";
    bool quiet = false;
};

// Signature writers by --format name.
struct FormatRow {
    const char *name;
    int (*write)(const QSignatureSet *set, const char *fileName, QErrReport **slot);
};
const FormatRow formats[] = {
    {"native", qsig_SignatureArrayWrite},
    {"grass", qsig_SignatureArrayWriteGrass},
    {nullptr, nullptr},
};

void PrintTrainHelp(FILE *out)
{
    std::fprintf(out,
                 "usage: sigarbor train IMAGE TRAINING -o OUT [--format native|grass] [--class-field NAME]\n"
                 "                      [--name-field NAME] [--all-touched] [--threads N] [--quiet]\n\n"
                 "Computes one signature per training class (pixel count, band means, sample\n"
                 "covariance) from IMAGE, any raster GDAL reads (or IMAGE,IMAGE,... single-band\n"
                 "rasters on one grid), over TRAINING: a class raster on the image's grid (0 and\n"
                 "nodata are not training) or a vector layer OGR reads (polygons, reprojected to\n"
                 "the image's CRS). Pixels that are nodata or masked in any band are skipped.\n"
                 "Exit status 2 on any error; OUT is then left as it was.\n\n"
                 "options:\n"
                 "  -o, --output FILE     the signature file to write (required)\n"
                 "  --format FORMAT       native (default) or grass (GRASS i.gensig, version 1)\n"
                 "  --class-field NAME    vector attribute naming the class, integer or text\n"
                 "                        (default: a field called 'class', else the first\n"
                 "                        integer or text field)\n"
                 "  --name-field NAME     vector attribute, or attribute-table column of a class\n"
                 "                        raster, that holds the class names (default: the\n"
                 "                        raster's category names, else the class value)\n"
                 "  --all-touched         every pixel a polygon touches trains (default: only\n"
                 "                        pixels whose centre lies inside)\n"
                 "  --threads N           worker threads (default: one per core)\n"
                 "  --quiet               no progress bar on standard error\n"
                 "  -h, --help            show this help and exit\n");
}

int Fail(const std::string &message)
{
    std::fprintf(stderr, "%s: %s\n", prefix, message.c_str());
    return 2;
}

// The value of option name: "--name=value" or "--name value". Null when
// arg is not that option; *missing when it is but no value follows.
const char *OptionValue(const char *name, int argc, char **argv, int *i, bool *missing)
{
    const char *arg = argv[*i];
    size_t length = std::strlen(name);
    if (std::strncmp(arg, name, length) != 0) return nullptr;
    if (arg[length] == '=') return arg + length + 1;
    if (arg[length] != '\0') return nullptr;
    if (*i + 1 >= argc) {
        *missing = true;
        return nullptr;
    }
    return argv[++*i];
}

bool ParseThreads(const char *text, int *threads)
{
    char *end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (!*text || *end || value < 1 || value > 1024) return false;
    *threads = static_cast<int>(value);
    return true;
}

// 0 to run, 1 after --help, 2 on a usage error (message printed).
int ParseOne(int argc, char **argv, int *i, TrainOptions *o, std::vector<std::string> *positional)
{
    const char *arg = argv[*i];
    bool missing = false;
    const char *value;
    if (!std::strcmp(arg, "-h") || !std::strcmp(arg, "--help")) return PrintTrainHelp(stdout), 1;
    if (!std::strcmp(arg, "--all-touched")) o->request.allTouched = true;
    else if (!std::strcmp(arg, "--quiet")) o->quiet = true;
    else if ((value = OptionValue("-o", argc, argv, i, &missing)) || (value = OptionValue("--output", argc, argv, i, &missing))) o->output = value;
    else if ((value = OptionValue("--format", argc, argv, i, &missing))) o->format = value;
    else if ((value = OptionValue("--class-field", argc, argv, i, &missing))) o->request.classField = value;
    else if ((value = OptionValue("--name-field", argc, argv, i, &missing))) o->request.nameField = value;
    else if ((value = OptionValue("--threads", argc, argv, i, &missing))) {
        if (!ParseThreads(value, &o->request.threads)) return Fail(std::string("--threads '") + value + "': expected a whole number from 1 to 1024");
    } else if (missing) return Fail(std::string(arg) + " needs a value");
    else if (arg[0] == '-' && arg[1]) return Fail(std::string("unknown option '") + arg + "' (see 'sigarbor train --help')");
    else positional->push_back(arg);
    return missing ? Fail(std::string(arg) + " needs a value") : 0;
}

int ParseTrainOptions(int argc, char **argv, TrainOptions *o)
{
    std::vector<std::string> positional;
    for (int i = 1; i < argc; i++)
        if (int status = ParseOne(argc, argv, &i, o, &positional)) return status;
    if (positional.size() != 2) {
        PrintTrainHelp(stderr);
        return 2;
    }
    o->request.image = positional[0];
    o->request.training = positional[1];
    if (o->output.empty()) return Fail("-o OUT is required: the signature file to write");
    return 0;
}

const FormatRow *FindFormat(const std::string &name)
{
    for (const FormatRow *f = formats; f->name; f++)
        if (name == f->name) return f;
    return nullptr;
}

// The newest report's own message, one line, and the slot emptied.
std::string TakeMessage(QErrReport **slot, const char *fallback)
{
    std::string message = *slot && (*slot)->message ? (*slot)->message : fallback;
    qerr_DeleteErrorReportEx(slot);
    return message;
}

int Train(TrainOptions *o, const FormatRow *format)
{
    AtomicOutput output;
    std::string error;
    if (!AtomicOutputOpen(&output, o->output, &error)) return Fail(error);
    AtomicOutputRemoveOnSignal();
    ProgressBar bar;
    ProgressBarInit(&bar, prefix, o->quiet);
    o->request.progress = ProgressBarUpdate;
    o->request.progressData = &bar;
    std::vector<std::string> warnings;
    QErrReport *report = nullptr;
    QSignatureSet *set = TrainSignatures(o->request, &warnings, &report);
    ProgressBarFinish(&bar);
    for (const std::string &warning : warnings) std::fprintf(stderr, "%s: warning: %s\n", prefix, warning.c_str());
    bool done = set != nullptr;
    if (!done) error = TakeMessage(&report, "training failed");
    if (done && format->write(set, output.temp.c_str(), &report) != 0) {
        error = "cannot write '" + o->output + "': " + TakeMessage(&report, "write failed");
        done = false;
    }
    done = done && AtomicOutputCommit(&output, &error);
    AtomicOutputDiscard(&output);
    qsig_SignatureArrayDelete(set, nullptr);
    return done ? 0 : Fail(error);
}

}  // namespace

int CmdTrain(int argc, char **argv)
{
    TrainOptions options;
    int parsed = ParseTrainOptions(argc, argv, &options);
    if (parsed) return parsed == 1 ? 0 : 2;
    const FormatRow *format = FindFormat(options.format);
    if (!format) return Fail("--format '" + options.format + "': expected native or grass");
    return Train(&options, format);
}
