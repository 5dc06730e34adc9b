// `--image IMAGE --training TRAINING` in place of a signature file, for the
// sub-commands that read a set (render, cluster, separability): the two rows
// of their option tables and the training run with its progress bar.
#ifndef SIGARBOR_APPS_CLI_IMAGE_INPUT_H
#define SIGARBOR_APPS_CLI_IMAGE_INPUT_H

#include <string>

#include "apps/cli/options.h"
#include "imagery/signature_input.h"

// The rows that fill input->image and input->training.
OptionSpec ImageOptionRow(SignatureInput *input);
OptionSpec TrainingOptionRow(SignatureInput *input);

// Checks that input names one source (file may be null); 0, or 2 after a
// usage message.
int CheckImageInput(const CommandLine &line, const char *file, SignatureInput *input);

// Trains the set of an image input, with a progress bar on a terminal and
// the warnings on standard error as "sigarbor COMMAND: warning: ...". The
// caller owns the set; NULL and a one-line message in *error on failure.
QSignatureSet *TrainImageInput(const char *command, SignatureInput *input, std::string *error);

#endif
