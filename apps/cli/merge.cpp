// `sigarbor merge`: the classes the tree (or the user) says a classifier
// would confuse, pooled into one signature each and written as a new file.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "analysis/field_quoting.h"
#include "analysis/pooling.h"
#include "apps/cli/commands.h"
#include "apps/cli/inverses.h"
#include "apps/cli/options.h"
#include "apps/cli/render_support.h"
#include "apps/editor/error_text.h"
#include "orvix.h"
#include "tool/set_cut.h"

namespace {

// Reads a signature file, pools chosen groups of its classes and writes the result as a new file.
// Parsing fills one Options record, which the run then only reads. The groups come either from
// names the user typed or from cutting the cluster tree, and both pass the same check before
// pooling. The table of groups is printed only after the output has been written. Failures travel
// as text in an error string and end as one message with status 2.
const char *const formatWords[] = {"native", "grass", nullptr};
// ParseWord stores the index of the matching word, so these values must keep the order of
// formatWords: "grass" stores 1, which is FORMAT_GRASS.
enum { FORMAT_NATIVE, FORMAT_GRASS };

struct Options {
    const char *file = nullptr;
    std::string output;
    std::string groups;
    long cutCount = 0;
    double cutHeight = 0.0;
    // The parser sets these through each row's given pointer. They are needed because a typed
    // value can equal a default, as with --cut-height 0.
    bool haveCount = false, haveHeight = false, haveGroups = false;
    int32_t measure = measureChoices.initial;
    int32_t linkage = linkageChoices.initial;
    int32_t format = FORMAT_NATIVE;
};

// Returns 2, the exit status of a failed command, so callers can return its result directly.
int Fail(const std::string &message) { return CommandError("merge", message); }

// The cross-checks the table cannot express; 0 or 2 after a message.
int CheckOptions(const CommandLine &line, const Options &o)
{
    if (!o.file) return UsageError(line, "no input: give a signature file");
    // Each bool counts as 0 or 1. With --cut-count 5 and --groups together the sum is 2, with none
    // of the three it is 0, and both are refused.
    if (o.haveCount + o.haveHeight + o.haveGroups != 1)
        return UsageError(line, "give exactly one of --cut-count, --cut-height and --groups");
    if (o.output.empty()) return UsageError(line, "no output: give -o OUT");
    return 0;
}

// 0 to run, 1 after --help, 2 after an error message.
int ParseOptions(int argc, char **argv, Options &o)
{
    // The slots point into o, and --output and -o share one, so whichever comes later on the line
    // wins. The empty row at the end closes the table.
    const OptionSpec options[] = {
        {.name = "--cut-count", .kind = OPTION_WHOLE, .slot = &o.cutCount, .valueName = "K",
         .help = "the K clusters of the tree, exactly as\n'sigarbor cluster --cut-count K' prints them",
         .minimum = 1, .maximum = 2000000, .given = &o.haveCount},
        {.name = "--cut-height", .kind = OPTION_NUMBER, .slot = &o.cutHeight, .valueName = "H",
         .help = "the clusters below height H", .given = &o.haveHeight},
        {.name = "--groups", .kind = OPTION_TEXT, .slot = &o.groups, .valueName = "GROUPS",
         .help = "groups by name: 'a,b;c,d,e' (';' between groups, ','\nbetween names); 'NEW=a,b' names the pooled "
                 "class NEW,\nelse it is named 'a+b'",
         .given = &o.haveGroups},
        {.name = "--distance", .kind = OPTION_CHOICE, .slot = &o.measure, .valueName = "KEYWORD",
         .help = "distance measure of the tree, one of:", .choices = &measureChoices},
        {.name = "--linkage", .kind = OPTION_CHOICE, .slot = &o.linkage, .valueName = "KEYWORD",
         .help = "linkage of the tree, one of:", .choices = &linkageChoices},
        {.name = "--output", .kind = OPTION_TEXT, .slot = &o.output, .valueName = "OUT",
         .help = "the signature file to write (replaced only when complete)"},
        {.name = "-o", .kind = OPTION_TEXT, .slot = &o.output, .valueName = "OUT", .help = "the same as --output"},
        {.name = "--format", .kind = OPTION_WORD, .slot = &o.format, .valueName = "native|grass",
         .help = "the native format (default) or GRASS i.gensig version 1", .words = formatWords},
        {},
    };
    const CommandLine line = {
        .command = "merge",
        .synopsis = "FILE (--cut-count K | --cut-height H | --groups GROUPS) -o OUT [options]",
        .description = "Pools groups of classes of FILE into one signature each: the statistics that\n"
                       "training on the union of their pixels would give. Classes in no group are\n"
                       "copied unchanged; the output keeps the order of each group's first class.\n"
                       "A table of the pooled classes (name, members, points) goes to standard output.",
        .options = options,
        .epilog = "Errors (an unknown name, a name in two groups, a group of one, K out of\n"
                  "range) exit with status 2 and write nothing.",
        .maxOperands = 1,
    };
    std::vector<const char *> operands;
    // PARSE_RUN is 0, so this branch is taken only for help or an error, and the outcome goes back
    // to CmdMerge unchanged.
    if (ParseOutcome parsed = ParseCommandLine(line, argc, argv, &operands)) return parsed;
    // At most one operand gets through the parser. The pointer refers to argv, not to the local
    // vector, so it stays valid after this function returns.
    if (!operands.empty()) o.file = operands[0];
    return CheckOptions(line, o);
}

// The groups the options ask for; false after a message in *error.
bool ChooseGroups(const Options &o, const QSignatureSet *set, std::vector<MergeGroup> *groups, std::string *error)
{
    // Names are listed in row order, so a group's member numbers index both this list and the set.
    std::vector<std::string> names = SignatureNames(set);
    if (o.haveGroups && !ParseMergeGroups(o.groups, names, groups, error)) return false;
    if (!o.haveGroups) {
        // The first field selects a cut by height instead of by count. Narrowing the count to int
        // loses nothing, since the option table limits it to 2000000.
        const TreeCut cut{o.haveHeight, (int)o.cutCount, o.cutHeight};
        // An empty result means the cut failed.
        std::vector<int> cluster = CutSignatureSet(set, o.measure, o.linkage, cut, error);
        if (cluster.empty()) return false;
        *groups = GroupsFromClusters(cluster);
    }
    *error = MergeGroupsProblem(*groups, names);
    // The check's text is the verdict: an empty string accepts the groups, whichever way they were
    // chosen.
    return error->empty();
}


// Member numbers refer to rows of the set that was read, not of the merged one, so that set must
// still be alive here.
void PrintGroups(const std::vector<MergeGroup> &groups, const QSignatureSet *set)
{
    std::vector<std::string> names = SignatureNames(set);
    std::printf("name,members,points\n");
    for (const MergeGroup &g : groups) {
        // The names are joined with commas inside a single column, so the result goes through
        // CsvField before printing.
        std::string members;
        long points = 0;
        for (int row : g.members) {
            members += (members.empty() ? "" : ",") + names[row];
            points += qsig_SignatureAt(set, row)->pointCount;
        }
        // One member without a positive point count makes the total unknown. Counts of 300 and 200
        // print 500, but 300 and 0 print 0 instead of a partial sum.
        bool unknown = false;
        for (int row : g.members) unknown = unknown || qsig_SignatureAt(set, row)->pointCount < 1;
        std::printf("%s,%s,%ld\n", CsvField(MergeGroupName(g, names)).c_str(), CsvField(members).c_str(),
                    unknown ? 0L : points);
    }
}

// Writes merged to out whole or not at all (the writers replace a file only
// once the new one is complete); "" or the reason.
std::string WriteOutput(const QSignatureSet *merged, const char *out, bool grass)
{
    QErrReport *report = nullptr;
    if (!grass) ComputeInverses(merged, "sigarbor merge"); // the native format stores them
    int status = grass ? qsig_SignatureArrayWriteGrass(merged, out, &report)
                       : qsig_SignatureArrayWrite(merged, out, &report);
    // A report counts as a failure even when the status is 0.
    if (status == 0 && !report) return "";
    return std::string("cannot write '") + out + "': " + TakeUserText(&report, "write failed", out);
}

int Run(const Options &o)
{
    QErrReport *report = nullptr;
    QSignatureSet *set = qsig_SignatureArrayRead(o.file, "Signature_Array", nullptr, qint_GetInit(), &report);
    // Nothing else has been allocated yet, so this early return has no set to release.
    if (!set) return Fail(std::string("cannot read '") + o.file + "': " + TakeUserText(&report, "no signatures", o.file));
    // A successful read can still leave a report. It is cleared here because the pooling step
    // below reuses the same pointer.
    if (report) qerr_DeleteErrorReportEx(&report);
    std::vector<MergeGroup> groups;
    // Serves as the status of the remaining steps: empty means success, so a step that fails must
    // leave text here.
    std::string error;
    QSignatureSet *merged = nullptr;
    if (ChooseGroups(o, set, &groups, &error)) {
        merged = MergeSignatureGroups(set, groups, &report);
        if (!merged) error = TakeUserText(&report, "the classes could not be pooled");
    }
    // On success this assigns an empty string, which lets the table be printed and the command
    // return 0.
    if (merged) error = WriteOutput(merged, o.output.c_str(), o.format == FORMAT_GRASS);
    // Standard output gets no table when a step failed, so a printed table implies a written file.
    if (error.empty()) PrintGroups(groups, set);
    // Both sets are released only now because PrintGroups still reads from set. merged is null
    // here if choosing or pooling failed.
    qsig_SignatureArrayDelete(merged, nullptr);
    qsig_SignatureArrayDelete(set, nullptr);
    return error.empty() ? 0 : Fail(error);
}

}  // namespace

int CmdMerge(int argc, char **argv)
{
    Options o;
    // Help becomes status 0 and a refused line status 2; neither reaches the signature file.
    if (int parsed = ParseOptions(argc, argv, o)) return ExitStatusOf(parsed);
    // Running out of memory while reading, clustering or pooling is reported like any other
    // failure. Other exception types are not caught here.
    try {
        return Run(o);
    } catch (const std::bad_alloc &) {
        return Fail("out of memory");
    }
}
