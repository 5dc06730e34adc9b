// `sigarbor separability`: the pairwise separability table of a signature
// set, as a table for people (poorly separable pairs marked) or as CSV.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "apps/cli/commands.h"
#include "orvix.h"
#include "analysis/separability_math.h"

namespace {

// Transformed divergence below this is the usual sign that two training
// classes overlap too much to be told apart reliably.
constexpr double kPoorTransformedDivergence = 1700.0;

struct MeasureColumn {
    const char *keyword;  // value of --measure
    const char *title;    // table heading
    const char *csvName;  // CSV heading
    double SeparabilityPair::*field;
    const char *tableFormat;
};

const MeasureColumn measureColumns[] = {
    {"divergence", "divergence", "divergence", &SeparabilityPair::divergence, "%.4f"},
    {"transformed-divergence", "transf. div.", "transformed_divergence", &SeparabilityPair::transformedDivergence,
     "%.1f"},
    {"bhattacharyya", "Bhattacharyya", "bhattacharyya", &SeparabilityPair::bhattacharyya, "%.4f"},
    {"jeffries-matusita", "Jeffries-Matusita", "jeffries_matusita", &SeparabilityPair::jeffriesMatusita, "%.4f"},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

struct Options {
    const char *file = nullptr;
    std::vector<const MeasureColumn *> columns;
    bool csv = false;
};

struct ClassPair {
    int a, b;
    SeparabilityPair values;
};

const char usage[] =
    "usage: sigarbor separability FILE [--measure MEASURE] [--format table|csv]\n"
    "\n"
    "Prints the separability of every pair of classes of the signature file FILE.\n"
    "\n"
    "  --measure MEASURE  divergence, transformed-divergence, bhattacharyya,\n"
    "                     jeffries-matusita or all (default all)\n"
    "  --format FORMAT    table (default; pairs with transformed divergence below\n"
    "                     1700 are marked '*') or csv (full precision)\n"
    "  --help             this text\n"
    "\n"
    "Classes are numbered from 0 in file order, as in 'sigarbor cluster'. A pair that involves a class without\n"
    "a usable covariance prints n/a, with the reason on standard error.\n";

int UsageError(const char *format, const char *value)
{
    std::fprintf(stderr, "sigarbor separability: ");
    std::fprintf(stderr, format, value);
    std::fprintf(stderr, "\n(see 'sigarbor separability --help')\n");
    return 2;
}

bool SetMeasure(Options *options, const char *keyword)
{
    options->columns.clear();
    for (const MeasureColumn *c = measureColumns; c->keyword; ++c)
        if (!std::strcmp(keyword, "all") || !std::strcmp(keyword, c->keyword)) options->columns.push_back(c);
    return !options->columns.empty();
}

// The value of option `name` given as "--name VALUE" or "--name=VALUE"; nullptr when argv[*i] is another option.
const char *OptionValue(int argc, char **argv, int *i, const char *name, bool *missing)
{
    size_t length = std::strlen(name);
    if (std::strncmp(argv[*i], name, length)) return nullptr;
    if (argv[*i][length] == '=') return argv[*i] + length + 1;
    if (argv[*i][length] != '\0') return nullptr;
    if (*i + 1 >= argc) {
        *missing = true;
        return nullptr;
    }
    return argv[++*i];
}

// 0 to go on, 1 after --help, 2 after an error (already reported).
int ParseOptions(int argc, char **argv, Options *options)
{
    SetMeasure(options, "all");
    for (int i = 1; i < argc; ++i) {
        bool missing = false;
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::fputs(usage, stdout);
            return 1;
        }
        if (const char *value = OptionValue(argc, argv, &i, "--measure", &missing)) {
            if (!SetMeasure(options, value))
                return UsageError("unknown measure '%s' (expected divergence, transformed-divergence,"
                                  " bhattacharyya, jeffries-matusita or all)",
                                  value);
        } else if (const char *value = OptionValue(argc, argv, &i, "--format", &missing)) {
            if (std::strcmp(value, "table") && std::strcmp(value, "csv"))
                return UsageError("unknown format '%s' (expected table or csv)", value);
            options->csv = !std::strcmp(value, "csv");
        } else if (missing) {
            return UsageError("option '%s' needs a value", argv[i]);
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            return UsageError("unknown option '%s'", argv[i]);
        } else if (options->file) {
            return UsageError("only one signature file, not also '%s'", argv[i]);
        } else {
            options->file = argv[i];
        }
    }
    if (!options->file) return UsageError("%s", "no signature file given");
    return 0;
}

const char *ClassName(const QSignatureSet *set, int index)
{
    const char *name = qsig_SignatureAt(set, index)->name;
    return name ? name : "";
}

// One note per class that cannot enter a measure, so a user knows why its pairs print n/a.
void ReportUnusableClasses(const QSignatureSet *set)
{
    int withCovariance = 0;
    for (int i = 0; i < set->count; ++i) withCovariance += qsig_SignatureAt(set, i)->covariance != nullptr;
    if (set->count > 1 && withCovariance == 0) {  // a library of means: one note, not one per class
        std::fprintf(stderr, "sigarbor separability: no class has a covariance (means only); every pair is n/a\n");
        return;
    }
    for (int i = 0; i < set->count; ++i) {
        const QSignature *s = qsig_SignatureAt(set, i);
        if (const char *problem = CovarianceProblem(s, set->bandCount))
            std::fprintf(stderr, "sigarbor separability: class %d '%s' %s; its pairs are n/a\n", i,
                         ClassName(set, i), problem);
        else if (const char *problem = DivergenceProblem(s, set->bandCount))
            std::fprintf(stderr, "sigarbor separability: class %d '%s' %s; its divergence values are n/a\n", i,
                         ClassName(set, i), problem);
    }
}

std::vector<ClassPair> ComputeAllPairs(const QSignatureSet *set)
{
    QErrReport *slot = nullptr;
    QSeparabilityTemp *temp = qsig_SeparabilityTempCreate(set->bandCount, &slot);
    if (slot) qerr_DeleteErrorReportEx(&slot);
    std::vector<ClassPair> pairs;
    for (int a = 0; a < set->count; ++a)
        for (int b = a + 1; b < set->count; ++b)
            pairs.push_back({a, b,
                             ComputeSeparabilityPair(qsig_SignatureAt(set, a), qsig_SignatureAt(set, b),
                                                     set->bandCount, temp)});
    if (temp) qsig_SeparabilityTempFree(temp);
    return pairs;
}

// A divergence the host could compute but that is missing anyway deserves a note of its own.
void ReportMissingDivergences(const QSignatureSet *set, const std::vector<ClassPair> &pairs)
{
    for (const ClassPair &p : pairs) {
        if (!std::isnan(p.values.divergence)) continue;
        if (DivergenceProblem(qsig_SignatureAt(set, p.a), set->bandCount)) continue;
        if (DivergenceProblem(qsig_SignatureAt(set, p.b), set->bandCount)) continue;
        std::fprintf(stderr, "sigarbor separability: the divergence of classes %d and %d could not be computed; n/a\n",
                     p.a, p.b);
    }
}

std::string CsvField(const char *text)
{
    if (!std::strpbrk(text, ",\"\r\n")) return text;
    std::string quoted = "\"";
    for (const char *c = text; *c; ++c) quoted += *c == '"' ? std::string("\"\"") : std::string(1, *c);
    return quoted + "\"";
}

std::string FormatValue(const char *format, double value)
{
    if (std::isnan(value)) return "n/a";
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

void PrintCsv(const QSignatureSet *set, const Options &options, const std::vector<ClassPair> &pairs)
{
    std::printf("index_a,name_a,index_b,name_b");
    for (const MeasureColumn *c : options.columns) std::printf(",%s", c->csvName);
    std::printf("\n");
    for (const ClassPair &p : pairs) {
        std::printf("%d,%s,%d,%s", p.a, CsvField(ClassName(set, p.a)).c_str(), p.b,
                    CsvField(ClassName(set, p.b)).c_str());
        for (const MeasureColumn *c : options.columns) std::printf(",%s", FormatValue("%.17g", p.values.*c->field).c_str());
        std::printf("\n");
    }
}

std::string ClassLabel(const QSignatureSet *set, int index)
{
    return std::to_string(index) + " " + ClassName(set, index);
}

bool IsPoorlySeparable(const SeparabilityPair &values)
{
    return values.transformedDivergence < kPoorTransformedDivergence;  // false for n/a
}

void PrintTable(const QSignatureSet *set, const Options &options, const std::vector<ClassPair> &pairs)
{
    int labelWidth = 7;
    for (int i = 0; i < set->count; ++i) labelWidth = std::max(labelWidth, int(ClassLabel(set, i).size()));
    std::printf("  %-*s  %-*s", labelWidth, "class A", labelWidth, "class B");
    for (const MeasureColumn *c : options.columns) std::printf("  %17s", c->title);
    std::printf("\n");
    int poor = 0;
    for (const ClassPair &p : pairs) {
        bool mark = IsPoorlySeparable(p.values);
        poor += mark;
        std::printf("%c %-*s  %-*s", mark ? '*' : ' ', labelWidth, ClassLabel(set, p.a).c_str(), labelWidth,
                    ClassLabel(set, p.b).c_str());
        for (const MeasureColumn *c : options.columns)
            std::printf("  %17s", FormatValue(c->tableFormat, p.values.*c->field).c_str());
        std::printf("\n");
    }
    if (pairs.empty()) std::printf("  (fewer than two classes: no pairs)\n");
    std::printf("\n* transformed divergence below %.0f (of at most 2000): the two classes are poorly separable;"
                " %d of %zu pairs.\n",
                kPoorTransformedDivergence, poor, pairs.size());
}

}  // namespace

int CmdSeparability(int argc, char **argv)
{
    Options options;
    if (int status = ParseOptions(argc, argv, &options)) return status == 1 ? 0 : 2;
    QErrReport *slot = nullptr;
    QSignatureSet *set = qsig_SignatureArrayRead(options.file, nullptr, nullptr, qint_GetInit(), &slot);
    if (!set) {
        char *text = slot ? qerr_FormatErrorReport(slot) : nullptr;
        std::fprintf(stderr, "sigarbor separability: cannot read '%s': %s\n", options.file,
                     text ? text : "unknown error");
        qmsc_HeapFree(text);
        qerr_DeleteErrorReportEx(&slot);
        return 2;
    }
    if (slot) qerr_DeleteErrorReportEx(&slot);
    ReportUnusableClasses(set);
    std::vector<ClassPair> pairs = ComputeAllPairs(set);
    ReportMissingDivergences(set, pairs);
    if (options.csv)
        PrintCsv(set, options, pairs);
    else
        PrintTable(set, options, pairs);
    qsig_SignatureArrayDelete(set, &slot);
    if (slot) qerr_DeleteErrorReportEx(&slot);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "sigarbor separability: cannot write the table: %s\n", std::strerror(errno));
        return 2;
    }
    return 0;
}
