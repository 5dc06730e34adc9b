// Where a command's signature set comes from: a signature file, or an image
// and its training areas (`--image IMAGE --training TRAINING`), so that one
// command goes from an image to a dendrogram.
#ifndef SIGARBOR_IMAGERY_SIGNATURE_INPUT_H
#define SIGARBOR_IMAGERY_SIGNATURE_INPUT_H

#include <string>
#include <vector>

#include "imagery/train.h"
#include "orvix.h"

struct SignatureInput {
    std::string file;      // a signature file in any format orvix reads, or ""
    std::string image;     // with training: the set is trained from them
    std::string training;
    TrainProgress progress = nullptr;  // told while an image is read
    void *progressData = nullptr;
};

// "" when input names one source; else why not, for the user ("give a
// signature file or --image with --training, not both").
std::string SignatureInputProblem(const SignatureInput &input);

// True when input names an image and training areas.
bool SignatureInputIsImage(const SignatureInput &input);

// Reads or trains the set; the caller owns it. Warnings of the training go
// to *warnings. NULL and a report in *slot on failure.
QSignatureSet *SignatureInputLoad(const SignatureInput &input, std::vector<std::string> *warnings, QErrReport **slot);

#endif
