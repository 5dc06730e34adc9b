// The training module's one export, found by name after dlopen.
#include "imagery/train.h"

extern "C" __attribute__((visibility("default"))) QSignatureSet *
sigarbor_TrainSignatures(const TrainRequest *request, std::vector<std::string> *warnings, QErrReport **slot)
{
    return TrainSignaturesInProcess(*request, warnings, slot);
}
