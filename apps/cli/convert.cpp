// `sigarbor convert IN OUT`: any signature file orvix reads, written in the
// native format. The bundled samples are made with it.
#include <cstdio>
#include <cstring>
#include <string>

#include "apps/cli/commands.h"
#include "apps/editor/error_text.h"
#include "orvix.h"

namespace {

void PrintConvertHelp(FILE *out)
{
    std::fprintf(out,
                 "usage: sigarbor convert IN OUT\n\n"
                 "Reads the signature file IN (native, GRASS i.gensig or ENVI spectral library,\n"
                 "detected from the content) and writes it to OUT in the native format.\n"
                 "Inverse covariances are recomputed on reading. Exit status 2 on any error\n"
                 "(OUT is then left as it was).\n\n"
                 "options:\n"
                 "  -h, --help   show this help and exit\n");
}

int ConvertFail(const std::string &message)
{
    std::fprintf(stderr, "sigarbor convert: %s\n", message.c_str());
    return 2;
}

int Convert(const char *in, const char *out)
{
    QErrReport *report = nullptr;
    void *scratch = nullptr;
    QSignatureSet *set = qsig_SignatureArrayRead(in, "Signature_Array", &scratch, qint_GetInit(), &report);
    if (!set) return ConvertFail(std::string("cannot read '") + in + "': " + TakeReportText(&report, "no signatures"));
    if (report) qerr_DeleteErrorReportEx(&report);
    std::string error;
    bool done = qsig_SignatureArrayWrite(set, out, &report) == 0 && !report;
    if (!done) error = std::string("cannot write '") + out + "': " + TakeReportText(&report, "write failed");
    qsig_SignatureArrayDelete(set, nullptr);
    return done ? 0 : ConvertFail(error);
}

}  // namespace

int CmdConvert(int argc, char **argv)
{
    if (argc >= 2 && (!std::strcmp(argv[1], "-h") || !std::strcmp(argv[1], "--help"))) {
        PrintConvertHelp(stdout);
        return 0;
    }
    if (argc != 3 || argv[1][0] == '-' || argv[2][0] == '-') {
        PrintConvertHelp(stderr);
        return 2;
    }
    return Convert(argv[1], argv[2]);
}
