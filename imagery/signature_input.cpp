// A signature file or an image with training areas, the same to every command.
#include "imagery/signature_input.h"

// Turns a command's source options into a signature set: the check rejects half-given or
// conflicting options, and the loader trains when image and training are both set, otherwise
// reading the file.
std::string SignatureInputProblem(const SignatureInput &input)
{
    bool image = !input.image.empty(), training = !input.training.empty();
    if (image != training) return image ? "--image needs --training TRAINING" : "--training needs --image IMAGE";
    if (image && !input.file.empty())
        return "give a signature file or --image with --training, not both ('" + input.file + "')";
    return "";
}

bool SignatureInputIsImage(const SignatureInput &input) { return !input.image.empty() && !input.training.empty(); }

QSignatureSet *SignatureInputLoad(const SignatureInput &input, std::vector<std::string> *warnings, QErrReport **slot)
{
    // With only one of image and training set, this would read file instead, so
    // SignatureInputProblem has to be asked first.
    if (!SignatureInputIsImage(input))
        return qsig_SignatureArrayRead(input.file.c_str(), "Signature_Array", nullptr, qint_GetInit(), slot);
    TrainRequest request;
    request.image = input.image;
    request.training = input.training;
    request.progress = input.progress;
    request.progressData = input.progressData;
    return TrainSignatures(request, warnings, slot);
}
