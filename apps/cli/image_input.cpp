// An image and its training areas as the input of a sub-command.
#include "apps/cli/image_input.h"

#include <cstdio>
#include <vector>

#include "apps/cli/progress_bar.h"

// Lets a sub-command train signatures from an image instead of reading a signature file. The
// option rows point into the caller's SignatureInput, so it must outlive parsing. The check then
// adds the file operand and turns a problem with the combination into a usage error. It has to run
// before training, because it sets the file field that the load receives.
OptionSpec ImageOptionRow(SignatureInput *input)
{
    return {.name = "--image", .kind = OPTION_TEXT, .slot = &input->image, .valueName = "IMAGE",
            .help = "train the signatures from this image (as 'sigarbor train')\ninstead of reading FILE; needs --training"};
}

OptionSpec TrainingOptionRow(SignatureInput *input)
{
    return {.name = "--training", .kind = OPTION_TEXT, .slot = &input->training, .valueName = "TRAINING",
            .help = "the class raster or polygons of the --image"};
}

int CheckImageInput(const CommandLine &line, const char *file, SignatureInput *input)
{
    input->file = file ? file : "";
    std::string problem = SignatureInputProblem(*input);
    return problem.empty() ? 0 : UsageError(line, problem);
}

QSignatureSet *TrainImageInput(const char *command, SignatureInput *input, std::string *error)
{
    std::string prefix = std::string("sigarbor ") + command;
    ProgressBar bar;
    ProgressBarInit(&bar, prefix.c_str(), false);
    input->progress = ProgressBarUpdate;
    input->progressData = &bar;
    std::vector<std::string> warnings;
    QErrReport *report = nullptr;
    QSignatureSet *set = SignatureInputLoad(*input, &warnings, &report);
    ProgressBarFinish(&bar);
    // The bar is local to this call, so the callback that draws on it is withdrawn from the
    // caller's input before returning.
    input->progress = nullptr;
    for (const std::string &warning : warnings) std::fprintf(stderr, "%s: warning: %s\n", prefix.c_str(), warning.c_str());
    // The report or its message may be null; the fixed text covers both cases.
    if (!set) *error = report && report->message ? report->message : "training failed";
    qerr_DeleteErrorReportEx(&report);
    return set;
}
