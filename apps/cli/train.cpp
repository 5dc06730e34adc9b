// `sigarbor train IMAGE TRAINING -o OUT`: signatures straight from an image
// and its training areas, written in the native or the GRASS format.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "apps/cli/commands.h"
#include "apps/cli/options.h"
#include "apps/cli/progress_bar.h"
#include "apps/cli/render_support.h"
#include "imagery/train.h"
#include "orvix.h"

namespace {

// The position of a word selects the writer at the same position in formatWriters: "grass" gives 1
// and so qsig_SignatureArrayWriteGrass. Add a format to both lists at the same place.
const char *const formatWords[] = {"native", "grass", nullptr};

// Signature writers in the order of formatWords.
int (*const formatWriters[])(const QSignatureSet *set, const char *fileName, QErrReport **slot) = {
    qsig_SignatureArrayWrite,
    qsig_SignatureArrayWriteGrass,
};

// Collects the command line for Train. Most options land directly in request, which goes to
// TrainSignatures; output, format and quiet stay with this command.
struct TrainOptions {
    TrainRequest request;
    std::string output;
    int32_t format = 0;  // index into formatWords
    // The option accepts 1 to 1024, so 0 can only mean that --threads was not given.
    long threads = 0;
    bool quiet = false;
};

int Fail(const std::string &message) { return CommandError("train", message); }

// 0 to run, 1 after --help, 2 after an error message.
int ParseTrainOptions(int argc, char **argv, TrainOptions *o)
{
    const OptionSpec options[] = {
        {.name = "--output", .kind = OPTION_TEXT, .slot = &o->output, .valueName = "OUT",
         .help = "the signature file to write (required; replaced only\nwhen complete)"},
        {.name = "-o", .kind = OPTION_TEXT, .slot = &o->output, .valueName = "OUT", .help = "the same as --output"},
        {.name = "--format", .kind = OPTION_WORD, .slot = &o->format, .valueName = "native|grass",
         .help = "the native format (default) or GRASS i.gensig version 1", .words = formatWords},
        {.name = "--class-field", .kind = OPTION_TEXT, .slot = &o->request.classField, .valueName = "NAME",
         .help = "vector attribute naming the class, integer or text; each\ndistinct text is a class "
                 "(default: a field called 'class',\nelse the first integer or text field)"},
        {.name = "--name-field", .kind = OPTION_TEXT, .slot = &o->request.nameField, .valueName = "NAME",
         .help = "vector attribute, or attribute-table column of a class\nraster, holding the class names "
                 "(default: the raster's\ncategory names, else the class value)"},
        {.name = "--all-touched", .kind = OPTION_FLAG, .slot = &o->request.allTouched,
         .help = "every pixel a polygon touches trains (default: the pixels\nwhose centre lies inside)"},
        {.name = "--threads", .kind = OPTION_WHOLE, .slot = &o->threads, .valueName = "N",
         .help = "worker threads (default: one per core)", .minimum = 1, .maximum = 1024},
        {.name = "--quiet", .kind = OPTION_FLAG, .slot = &o->quiet,
         .help = "no progress bar (it is drawn only on a terminal anyway)"},
        {},
    };
    const CommandLine line = {
        .command = "train",
        .synopsis = "IMAGE TRAINING -o OUT [options]",
        .description = "Computes one signature per training class (pixel count, band means, sample\n"
                       "covariance) from IMAGE, any raster GDAL reads (or IMAGE,IMAGE,... single-band\n"
                       "rasters on one grid), over TRAINING: a class raster on the image's grid (0 and\n"
                       "nodata are not training) or a vector layer OGR reads (polygons, reprojected to\n"
                       "the image's CRS). Pixels that are nodata or masked in any band are skipped;\n"
                       "classes with fewer than 2 pixels are left out with a warning.",
        .options = options,
        .epilog = "Exit status 2 on any error; OUT is then left as it was.",
        .maxOperands = 2,
    };
    std::vector<const char *> operands;
    if (ParseOutcome parsed = ParseCommandLine(line, argc, argv, &operands)) return parsed;
    // The parser's maxOperands limits the count from above; this test catches none or one.
    if (operands.size() != 2) return UsageError(line, "needs an image and a training file, IMAGE and TRAINING");
    if (o->output.empty()) return UsageError(line, "no output: give -o OUT");
    o->request.image = operands[0];
    o->request.training = operands[1];
    // The option's maximum of 1024 makes the narrowing to int lossless.
    o->request.threads = static_cast<int>(o->threads);
    return 0;
}

// The newest report's own message, one line, and the slot emptied.
std::string TakeMessage(QErrReport **slot, const char *fallback)
{
    // The condition covers both a missing report and a report without text. The message is copied
    // into the string before the report that holds it is deleted.
    std::string message = *slot && (*slot)->message ? (*slot)->message : fallback;
    qerr_DeleteErrorReportEx(slot);
    return message;
}

// A run over a large image takes minutes: learn first that OUT can be
// written (folder, kind of file), not after the work.
bool OutputWritable(const std::string &out, std::string *error)
{
    QErrReport *report = nullptr;
    // Opening a replacing file tries the real destination without changing it, since OUT is
    // replaced at close.
    QFile *probe = qfio_OpenReplacing(out.c_str(), &report);
    if (!probe) {
        *error = TakeMessage(&report, "cannot open the output");
        return false;
    }
    // The probe must be discarded, not closed: closing it would put an empty file in the place of
    // OUT.
    qfio_Discard(probe);
    return true;
}

// Probes the output, trains, then writes. The probe comes first so that a bad path costs no
// training time, and each failure ends in Fail with a message.
int Train(TrainOptions *o)
{
    std::string error;
    if (!OutputWritable(o->output, &error)) return Fail(error);
    // Must come before the writer opens its replacing file, so that an interrupt during the write
    // also removes the temporary.
    RemoveTemporariesOnSignal();
    ProgressBar bar;
    ProgressBarInit(&bar, "sigarbor train", o->quiet);
    o->request.progress = ProgressBarUpdate;
    // The request keeps a pointer to this local bar, so the bar has to outlive the TrainSignatures
    // call.
    o->request.progressData = &bar;
    std::vector<std::string> warnings;
    QErrReport *report = nullptr;
    QSignatureSet *set = TrainSignatures(o->request, &warnings, &report);
    ProgressBarFinish(&bar);
    // Warnings are printed before the result is tested, so they are seen even when training fails.
    for (const std::string &warning : warnings) std::fprintf(stderr, "sigarbor train: warning: %s\n", warning.c_str());
    if (!set) return Fail(TakeMessage(&report, "training failed"));
    // The writers replace OUT only once the new file is complete.
    int status = formatWriters[o->format](set, o->output.c_str(), &report);
    // Passing null instead of &report keeps the writer's report intact for the test and the
    // message below.
    qsig_SignatureArrayDelete(set, nullptr);
    // Success takes both a zero status and no report; a report left by a writer that returned 0
    // still counts as a failure.
    if (status == 0 && !report) return 0;
    return Fail(TakeMessage(&report, "write failed"));
}

}  // namespace

// Help, which the parser reports as 1, is a success for the shell and gives 0; any other nonzero
// outcome gives 2.
int CmdTrain(int argc, char **argv)
{
    TrainOptions options;
    int parsed = ParseTrainOptions(argc, argv, &options);
    if (parsed) return parsed == 1 ? 0 : 2;
    return Train(&options);
}
