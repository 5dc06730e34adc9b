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
#include "apps/cli/inverses.h"
#include "apps/cli/image_input.h"
#include "apps/editor/error_text.h"
#include "apps/cli/options.h"
#include "orvix.h"
#include "analysis/field_quoting.h"
#include "analysis/separability_math.h"

namespace {

// Transformed divergence below this is the usual sign that two training
// classes overlap too much to be told apart reliably.
constexpr double kPoorTransformedDivergence = 1700.0;

// Ties one measure's --measure keyword to its headings and its value. The value is reached through
// a pointer to member, so PrintCsv and PrintTable read p.values.*c->field in one loop and need no
// case per measure; a further measure takes a row in measureColumns and its keyword in the
// option's help texts.
struct MeasureColumn {
    const char *keyword;  // value of --measure
    const char *title;    // table heading
    const char *csvName;  // CSV heading
    double SeparabilityPair::*field;
    const char *tableFormat;
};

// The row of null pointers ends the loop in SetMeasure and must stay last. With "all", the row
// order is also the order of the printed columns.
const MeasureColumn measureColumns[] = {
    {"divergence", "divergence", "divergence", &SeparabilityPair::divergence, "%.4f"},
    {"transformed-divergence", "transf. div.", "transformed_divergence", &SeparabilityPair::transformedDivergence,
     "%.1f"},
    {"bhattacharyya", "Bhattacharyya", "bhattacharyya", &SeparabilityPair::bhattacharyya, "%.4f"},
    {"jeffries-matusita", "Jeffries-Matusita", "jeffries_matusita", &SeparabilityPair::jeffriesMatusita, "%.4f"},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The position of a word here is the value kept in Options::format, so the FORMAT_ constants below
// must follow the same order; the null ends the list.
const char *const formatWords[] = {"table", "csv", nullptr};
enum { FORMAT_TABLE, FORMAT_CSV };

// What the command line asked for. Once ParseOptions has returned 0, either file is set or image
// describes an image with its training areas, and CmdSeparability relies on that when it picks its
// reader.
struct Options {
    const char *file = nullptr;
    SignatureInput image;  // --image and --training instead of FILE
    // Pointers into the static measureColumns, so nothing here needs freeing.
    std::vector<const MeasureColumn *> columns;
    int32_t format = FORMAT_TABLE;
};

// Two class indices in file order, with a smaller than b, and the measures computed for them. A
// measure that is missing is held as NaN.
struct ClassPair {
    int a, b;
    SeparabilityPair values;
};

// The columns --measure names: one, or all of them.
bool SetMeasure(const char *keyword, void *slot)
{
    // The slot is the one ParseOptions puts in the --measure row, &options->columns, and the cast
    // must match that type. Clearing first makes a call replace the earlier choice: after the
    // default "all" has stored four columns, "bhattacharyya" leaves just one.
    auto *columns = static_cast<std::vector<const MeasureColumn *> *>(slot);
    columns->clear();
    for (const MeasureColumn *c = measureColumns; c->keyword; ++c)
        if (!std::strcmp(keyword, "all") || !std::strcmp(keyword, c->keyword)) columns->push_back(c);
    // No column stored means that the keyword matched no row, which is how an unknown measure is
    // turned down.
    return !columns->empty();
}

// 0 to go on, 1 after --help, 2 after an error (already reported).
int ParseOptions(int argc, char **argv, Options *options)
{
    // The default goes in before parsing, so that a --measure option can replace it.
    SetMeasure("all", &options->columns);
    const OptionSpec table[] = {
        ImageOptionRow(&options->image),
        TrainingOptionRow(&options->image),
        {.name = "--measure", .kind = OPTION_CUSTOM, .slot = &options->columns, .valueName = "MEASURE",
         .help = "divergence, transformed-divergence, bhattacharyya,\njeffries-matusita or all (default all)",
         .parse = SetMeasure,
         .expected = "divergence, transformed-divergence, bhattacharyya, jeffries-matusita or all"},
        {.name = "--format", .kind = OPTION_WORD, .slot = &options->format, .valueName = "FORMAT",
         .help = "table (default; pairs with transformed divergence below\n"
                 "1700 are marked '*') or csv (full precision)",
         .words = formatWords},
        {},
    };
    const CommandLine line = {
        .command = "separability",
        .synopsis = "FILE [--measure MEASURE] [--format table|csv]\n"
                    "--image IMAGE --training TRAINING [--measure MEASURE] [--format table|csv]",
        .description = "Prints the separability of every pair of classes of the signature file FILE.",
        .options = table,
        .epilog = "Classes are numbered from 0 in file order, as in 'sigarbor cluster'. A pair that\n"
                  "involves a class without a usable covariance prints n/a, with the reason on\n"
                  "standard error.",
        .maxOperands = 1,
    };
    std::vector<const char *> operands;
    if (ParseOutcome parsed = ParseCommandLine(line, argc, argv, &operands)) return parsed;
    if (!operands.empty()) options->file = operands[0];
    if (CheckImageInput(line, options->file, &options->image)) return PARSE_ERROR;
    // Reached with neither source given. Without this stop, CmdSeparability would pass a null file
    // name to the signature reader.
    if (!options->file && !SignatureInputIsImage(options->image))
        return UsageError(line, "no signature file given (or --image IMAGE --training TRAINING)");
    return 0;
}

const char *ClassName(const QSignatureSet *set, int index)
{
    // A signature may have no name. The empty string stands in for it, because both "%s" and the
    // string concatenation in ClassLabel need a real pointer.
    const char *name = qsig_SignatureAt(set, index)->name;
    return name ? name : "";
}

// One note per class that cannot enter a measure, so a user knows why its pairs print n/a.
void ReportUnusableClasses(const QSignatureSet *set)
{
    // Each comparison adds 1 for a class with a covariance and 0 for one without.
    int withCovariance = 0;
    for (int i = 0; i < set->count; ++i) withCovariance += qsig_SignatureAt(set, i)->covariance != nullptr;
    // A set with a single class has no pairs to speak of, so it skips this summary and gets the
    // per-class notes below.
    if (set->count > 1 && withCovariance == 0) {  // a library of means: one note, not one per class
        std::fprintf(stderr, "sigarbor separability: no class has a covariance (means only); every pair is n/a\n");
        return;
    }
    for (int i = 0; i < set->count; ++i) {
        const QSignature *s = qsig_SignatureAt(set, i);
        // The covariance is tested first, and a class that fails there gets that note alone, since
        // all its pairs are n/a anyway. The second test covers a class whose covariance passes but
        // whose divergence values are still lost.
        if (const char *problem = CovarianceProblem(s, set->bandCount))
            std::fprintf(stderr, "sigarbor separability: class %d '%s' %s; its pairs are n/a\n", i,
                         ClassName(set, i), problem);
        else if (const char *problem = DivergenceProblem(s, set->bandCount))
            std::fprintf(stderr, "sigarbor separability: class %d '%s' %s; its divergence values are n/a\n", i,
                         ClassName(set, i), problem);
    }
}

// Computes each unordered pair once, n(n-1)/2 in all, sorted by a and then by b. Four classes give
// six pairs: 0-1, 0-2, 0-3, 1-2, 1-3, 2-3. With fewer than two classes the result is empty.
std::vector<ClassPair> ComputeAllPairs(const QSignatureSet *set)
{
    QErrReport *slot = nullptr;
    // One work area serves all the pairs, as they share the same band count. Failing to create it
    // does not end the command: the report is dropped and the pairs are still computed with the
    // pointer as it is, which is why the release below tests for null.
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
        // NaN is the mark of a missing value, the same one that FormatValue prints as n/a.
        if (!std::isnan(p.values.divergence)) continue;
        // When either class has a divergence problem of its own, that explains the gap and the
        // pair is passed over. What remains are pairs of two usable classes whose divergence still
        // came out as NaN.
        if (DivergenceProblem(qsig_SignatureAt(set, p.a), set->bandCount)) continue;
        if (DivergenceProblem(qsig_SignatureAt(set, p.b), set->bandCount)) continue;
        std::fprintf(stderr, "sigarbor separability: the divergence of classes %d and %d could not be computed; n/a\n",
                     p.a, p.b);
    }
}


// Both printers go through here, so a missing value reads n/a in the table and in the CSV alike.
// The format must take exactly one double, and snprintf cuts the text at 63 characters.
std::string FormatValue(const char *format, double value)
{
    if (std::isnan(value)) return "n/a";
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Writes one heading line and then one line per pair, so a set with fewer than two classes still
// gives a valid file with just its heading. The notes about classes go to standard error and do
// not mix with these rows.
void PrintCsv(const QSignatureSet *set, const Options &options, const std::vector<ClassPair> &pairs)
{
    std::printf("index_a,name_a,index_b,name_b");
    for (const MeasureColumn *c : options.columns) std::printf(",%s", c->csvName);
    std::printf("\n");
    for (const ClassPair &p : pairs) {
        std::printf("%d,%s,%d,%s", p.a, CsvField(ClassName(set, p.a)).c_str(), p.b,
                    CsvField(ClassName(set, p.b)).c_str());
        // Seventeen significant digits are enough for a double to be read back exactly; the
        // column's own tableFormat is for the table.
        for (const MeasureColumn *c : options.columns) std::printf(",%s", FormatValue("%.17g", p.values.*c->field).c_str());
        std::printf("\n");
    }
}

// The text that identifies a class in the table, such as "3 water". PrintTable measures its
// columns with it too, so widths and cells agree.
std::string ClassLabel(const QSignatureSet *set, int index)
{
    return std::to_string(index) + " " + ClassName(set, index);
}

// The limit itself is not poor: 1699.9 is marked, 1700.0 is not.
bool IsPoorlySeparable(const SeparabilityPair &values)
{
    return values.transformedDivergence < kPoorTransformedDivergence;  // false for n/a
}

void PrintTable(const QSignatureSet *set, const Options &options, const std::vector<ClassPair> &pairs)
{
    // Seven is the length of the headings "class A" and "class B", the least the columns can be. A
    // longer label widens both: "10 forest" makes them 9 characters wide.
    int labelWidth = 7;
    for (int i = 0; i < set->count; ++i) labelWidth = std::max(labelWidth, int(ClassLabel(set, i).size()));
    std::printf("  %-*s  %-*s", labelWidth, "class A", labelWidth, "class B");
    for (const MeasureColumn *c : options.columns) std::printf("  %17s", c->title);
    std::printf("\n");
    int poor = 0;
    for (const ClassPair &p : pairs) {
        // The mark depends on the transformed divergence even when --measure leaves that column
        // out, so a starred row need not show the value that earned the star.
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

// Reads or trains the set, prepares the inverses, notes the unusable classes, computes the pairs
// and prints them. The set belongs to this function from the moment it is obtained until
// qsig_SignatureArrayDelete.
int CmdSeparability(int argc, char **argv)
{
    Options options;
    if (int parsed = ParseOptions(argc, argv, &options)) return ExitStatusOf(parsed);
    QErrReport *slot = nullptr;
    std::string trainError;
    QSignatureSet *set = SignatureInputIsImage(options.image)
                             ? TrainImageInput("separability", &options.image, &trainError)
                             : qsig_SignatureArrayRead(options.file, nullptr, nullptr, qint_GetInit(), &slot);
    // Training gives its reason in trainError, whereas reading a file leaves a report in slot;
    // each kind of failure has its own message.
    if (!set && !trainError.empty()) {
        std::fprintf(stderr, "sigarbor separability: %s\n", trainError.c_str());
        return 2;
    }
    if (!set) {
        std::string text = TakeUserText(&slot, "no signatures", options.file);
        std::fprintf(stderr, "sigarbor separability: cannot read '%s': %s\n", options.file, text.c_str());
        return 2;
    }
    // A set may arrive together with a report. The set is used and the report dropped, which also
    // leaves slot empty for the delete call at the end.
    if (slot) qerr_DeleteErrorReportEx(&slot);
    ComputeInverses(set, "sigarbor separability"); // divergence and its notes need them
    ReportUnusableClasses(set);
    std::vector<ClassPair> pairs = ComputeAllPairs(set);
    ReportMissingDivergences(set, pairs);
    if (options.format == FORMAT_CSV)
        PrintCsv(set, options, pairs);
    else
        PrintTable(set, options, pairs);
    qsig_SignatureArrayDelete(set, &slot);
    if (slot) qerr_DeleteErrorReportEx(&slot);
    return 0;  // a table cut short on standard output is caught, as for every sub-command, in main
}
