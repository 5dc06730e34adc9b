// `sigarbor merge`: the classes the tree (or the user) says a classifier
// would confuse, pooled into one signature each and written as a new file.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "analysis/pooling.h"
#include "apps/cli/commands.h"
#include "apps/cli/render_support.h"
#include "apps/editor/error_text.h"
#include "orvix.h"
#include "tool/set_cut.h"

namespace {

const char usage[] =
    "usage: sigarbor merge FILE (--cut-count K | --cut-height H | --groups GROUPS) -o OUT\n"
    "                      [--format native|grass] [--distance KEYWORD] [--linkage KEYWORD]\n"
    "\n"
    "Pools groups of classes of FILE into one signature each: the statistics that\n"
    "training on the union of their pixels would give. Classes in no group are\n"
    "copied unchanged; the output keeps the order of each group's first class.\n"
    "A table of the pooled classes (name, members, points) goes to standard output.\n"
    "\n"
    "  --cut-count K       the groups are the K clusters of the tree, exactly as\n"
    "                      'sigarbor cluster --cut-count K' prints them\n"
    "  --cut-height H      the clusters below height H\n"
    "  --groups GROUPS     groups by name: 'a,b;c,d,e' (';' between groups, ','\n"
    "                      between names); 'NEW=a,b' names the pooled class NEW,\n"
    "                      else it is named 'a+b'\n"
    "  --distance KEYWORD  measure of the tree, as in 'sigarbor cluster' (euclidean)\n"
    "  --linkage KEYWORD   linkage of the tree, as in 'sigarbor cluster' (single)\n"
    "  -o, --output OUT    the signature file to write (replaced only when complete)\n"
    "  --format FORMAT     native (default) or grass (GRASS i.gensig version 1)\n"
    "  --help              this text\n"
    "\n"
    "Errors (an unknown name, a name in two groups, a group of one, K out of\n"
    "range) exit with status 2 and write nothing.\n";

struct Options {
    const char *file = nullptr;
    const char *output = nullptr;
    const char *groups = nullptr;
    bool haveCut = false;
    TreeCut cut{false, 0, 0.0};
    int32_t measure = 0;
    int32_t linkage = 0;
    bool grass = false;
};

int Fail(const std::string &message)
{
    std::fprintf(stderr, "sigarbor merge: %s\n", message.c_str());
    return 2;
}

bool ParseCount(const char *text, int *value)
{
    char *end = nullptr;
    long v = std::strtol(text, &end, 10);
    *value = (int)v;
    return end != text && *end == '\0' && v >= 1 && v <= 2000000000L;
}

bool ParseHeight(const char *text, double *value)
{
    char *end = nullptr;
    *value = std::strtod(text, &end);
    return end != text && *end == '\0' && !std::isnan(*value);
}

// One option with its value; 0, or 2 after a message.
int TakeOption(const std::string &name, const char *value, Options *o)
{
    if (name == "--output" || name == "-o") {
        o->output = value;
    } else if (name == "--groups") {
        o->groups = value;
    } else if (name == "--cut-count") {
        if (!ParseCount(value, &o->cut.count)) return Fail("--cut-count needs a positive whole number, not '" + std::string(value) + "'");
        o->haveCut = true;
    } else if (name == "--cut-height") {
        if (!ParseHeight(value, &o->cut.height)) return Fail("--cut-height needs a number, not '" + std::string(value) + "'");
        o->cut.byHeight = o->haveCut = true;
    } else if (name == "--distance") {
        if ((o->measure = LookupDistanceName(value)) < 0) return Fail("unknown distance keyword '" + std::string(value) + "'");
    } else if (name == "--linkage") {
        if ((o->linkage = LookupLinkageName(value)) < 0) return Fail("unknown linkage keyword '" + std::string(value) + "'");
    } else if (name == "--format") {
        if (std::strcmp(value, "native") && std::strcmp(value, "grass"))
            return Fail("unknown format '" + std::string(value) + "' (expected native or grass)");
        o->grass = !std::strcmp(value, "grass");
    } else {
        return Fail("unknown option '" + name + "' (see 'sigarbor merge --help')");
    }
    return 0;
}

// 0 to run, 1 after --help, 2 after an error message.
int ParseOptions(int argc, char **argv, Options *o)
{
    int cuts = 0;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") return 1;
        if (a.size() > 1 && a[0] == '-') {
            if (i + 1 >= argc) return Fail("option '" + a + "' needs a value");
            cuts += a == "--cut-count" || a == "--cut-height" || a == "--groups";
            if (int status = TakeOption(a, argv[++i], o)) return status;
        } else if (!o->file) {
            o->file = argv[i];
        } else {
            return Fail("more than one input file ('" + a + "')");
        }
    }
    if (!o->file) return Fail("no input: give a signature file");
    if (cuts != 1) return Fail("give exactly one of --cut-count, --cut-height and --groups");
    if (!o->output) return Fail("no output: give -o OUT");
    return 0;
}

// The groups the options ask for; false after a message in *error.
bool ChooseGroups(const Options &o, const QSignatureSet *set, std::vector<MergeGroup> *groups, std::string *error)
{
    std::vector<std::string> names = SignatureNames(set);
    if (o.groups && !ParseMergeGroups(o.groups, names, groups, error)) return false;
    if (o.haveCut) {
        std::vector<int> cluster = CutSignatureSet(set, o.measure, o.linkage, o.cut, error);
        if (cluster.empty()) return false;
        *groups = GroupsFromClusters(cluster);
    }
    *error = MergeGroupsProblem(*groups, names);
    return error->empty();
}

// CSV with the members in one quoted field, written as --groups takes them.
std::string CsvField(const std::string &text)
{
    if (text.find_first_of(",\"\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

void PrintGroups(const std::vector<MergeGroup> &groups, const QSignatureSet *set)
{
    std::vector<std::string> names = SignatureNames(set);
    std::printf("name,members,points\n");
    for (const MergeGroup &g : groups) {
        std::string members;
        long points = 0;
        for (int row : g.members) {
            members += (members.empty() ? "" : ",") + names[row];
            points += qsig_SignatureAt(set, row)->pointCount;
        }
        bool unknown = false;
        for (int row : g.members) unknown = unknown || qsig_SignatureAt(set, row)->pointCount < 1;
        std::printf("%s,%s,%ld\n", CsvField(MergeGroupName(g, names)).c_str(), CsvField(members).c_str(),
                    unknown ? 0L : points);
    }
}

// Writes merged to out whole or not at all; "" or the reason.
std::string WriteOutput(const QSignatureSet *merged, const char *out, bool grass)
{
    AtomicOutput output;
    std::string error;
    QErrReport *report = nullptr;
    bool done = AtomicOutputOpen(&output, out, &error);
    int status = 0;
    if (done) status = grass ? qsig_SignatureArrayWriteGrass(merged, output.temp.c_str(), &report)
                             : qsig_SignatureArrayWrite(merged, output.temp.c_str(), &report);
    if (done && (status != 0 || report)) {
        // The user knows the file by the name asked for, not the temporary one.
        std::string reason = TakeReportText(&report, "write failed");
        for (size_t at; (at = reason.find(output.temp)) != std::string::npos;) reason.replace(at, output.temp.size(), out);
        error = std::string("cannot write '") + out + "': " + reason;
        done = false;
    }
    done = done && AtomicOutputCommit(&output, &error);
    AtomicOutputDiscard(&output);
    return done ? "" : error;
}

int Run(const Options &o)
{
    QErrReport *report = nullptr;
    QSignatureSet *set = qsig_SignatureArrayRead(o.file, "Signature_Array", nullptr, qint_GetInit(), &report);
    if (!set) return Fail(std::string("cannot read '") + o.file + "': " + TakeReportText(&report, "no signatures"));
    if (report) qerr_DeleteErrorReportEx(&report);
    std::vector<MergeGroup> groups;
    std::string error;
    QSignatureSet *merged = nullptr;
    if (ChooseGroups(o, set, &groups, &error)) {
        merged = MergeSignatureGroups(set, groups, &report);
        if (!merged) error = TakeReportText(&report, "the classes could not be pooled");
    }
    if (merged) error = WriteOutput(merged, o.output, o.grass);
    if (error.empty()) PrintGroups(groups, set);
    qsig_SignatureArrayDelete(merged, nullptr);
    qsig_SignatureArrayDelete(set, nullptr);
    return error.empty() ? 0 : Fail(error);
}

}  // namespace

int CmdMerge(int argc, char **argv)
{
    Options o;
    int parsed = ParseOptions(argc, argv, &o);
    if (parsed == 1) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (parsed) return parsed;
    try {
        return Run(o);
    } catch (const std::bad_alloc &) {
        return Fail("out of memory");
    }
}
