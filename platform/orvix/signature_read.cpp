// Reading signature files: the format is told from the content.
#include "orvix.h"

extern "C" QSignatureSet *qsig_SignatureArrayRead(const char *fileName, const char * /*typeName*/,
                                                  void ** /*scratch*/, QInit * /*context*/, QErrReport **slot)
{
    qerr_Report(slot, "qsig_SignatureArrayRead", 1, "Cannot read signatures from '%s': not yet supported",
                fileName ? fileName : "");
    return nullptr;
}

extern "C" int qsig_SignatureArrayWrite(const QSignatureSet * /*set*/, const char *fileName, QErrReport **slot)
{
    qerr_Report(slot, "qsig_SignatureArrayWrite", 1, "Cannot write signatures to '%s': not yet supported",
                fileName ? fileName : "");
    return -1;
}
