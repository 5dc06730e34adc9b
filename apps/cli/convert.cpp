// `sigarbor convert IN OUT`: any signature file orvix reads, written in the
// native format. The bundled samples are made with it.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "apps/cli/commands.h"
#include "apps/cli/inverses.h"
#include "apps/cli/options.h"
#include "apps/editor/error_text.h"
#include "orvix.h"

namespace {

// Rewrites one signature file in the native format. CmdConvert parses the two operands and hands
// them to Convert, which reads the whole set, has the inverse covariances filled in and writes the
// set out. Read and write failures go through ConvertFail, whose result becomes the exit status.
int ConvertFail(const std::string &message) { return CommandError("convert", message); }

int Convert(const char *in, const char *out)
{
    QErrReport *report = nullptr;
    void *scratch = nullptr;
    QSignatureSet *set = qsig_SignatureArrayRead(in, "Signature_Array", &scratch, qint_GetInit(), &report);
    if (!set) return ConvertFail(std::string("cannot read '") + in + "': " + TakeUserText(&report, "no signatures", in));
    // A report can accompany a set that was read. It is cleared here because the write below
    // counts a report left in this variable as failure.
    if (report) qerr_DeleteErrorReportEx(&report);
    ComputeInverses(set, "sigarbor convert"); // the native format stores them
    std::string error;
    // Success takes both a zero return and an empty report.
    bool done = qsig_SignatureArrayWrite(set, out, &report) == 0 && !report;
    if (!done) error = std::string("cannot write '") + out + "': " + TakeUserText(&report, "write failed", out);
    qsig_SignatureArrayDelete(set, nullptr);
    return done ? 0 : ConvertFail(error);
}

}  // namespace

int CmdConvert(int argc, char **argv)
{
    const OptionSpec options[] = {{}};
    const CommandLine line = {
        .command = "convert",
        .synopsis = "IN OUT",
        .description = "Reads the signature file IN (native, GRASS i.gensig or ENVI spectral library,\n"
                       "detected from the content) and writes it to OUT in the native format.\n"
                       "Inverse covariances IN does not hold are computed for OUT.",
        .options = options,
        .epilog = "Exit status 2 on any error (OUT is then left as it was).",
        .maxOperands = 2,
    };
    std::vector<const char *> operands;
    if (ParseOutcome parsed = ParseCommandLine(line, argc, argv, &operands)) return ExitStatusOf(parsed);
    // maxOperands is only an upper limit, so a lone IN gets this far and is refused here.
    if (operands.size() != 2) return UsageError(line, "needs two files, IN and OUT");
    return Convert(operands[0], operands[1]);
}
