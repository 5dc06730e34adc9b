// TrainSignatures where the training engine is linked in.
#include "imagery/train.h"

QSignatureSet *TrainSignatures(const TrainRequest &request, std::vector<std::string> *warnings, QErrReport **slot)
{
    return TrainSignaturesInProcess(request, warnings, slot);
}
