// One parser, one help layout and one message form for every sub-command.
#include "apps/cli/options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "orvix.h"
#include "tool/worker_team.h"

namespace {

// Parses a sub-command's arguments against its option table, stores the values through the table's
// slots and prints help from the same rows. Each option is looked up first in the command's own
// table and then in the common one, and its value is converted according to its kind. A refused
// value leads to a message built from the same row. The common settings collect in one shared
// record and take effect only after the whole line has been accepted.
constexpr int kHelpColumn = 26;  // where an option's help text starts

std::string Quoted(const char *text) { return std::string("'") + text + "'"; }

// Fifteen significant digits keep large limits readable: 2000000 prints as written, where a plain
// %g would give 2e+06.
std::string Number(double value)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.15g", value);
    return text;
}

// Two zeros stand for no limits. Setting only a minimum of 1 would leave the maximum at 0 and
// refuse every number, so a bounded option normally needs both.
bool Bounded(const OptionSpec &o) { return o.minimum != 0.0 || o.maximum != 0.0; }

// What a value of the option must be, for a refusal.
std::string Expected(const OptionSpec &o)
{
    std::string range = Bounded(o) ? " from " + Number(o.minimum) + " to " + Number(o.maximum) : "";
    switch (o.kind) {
    case OPTION_WHOLE: return "a whole number" + range;
    case OPTION_NUMBER: return "a number" + range;
    case OPTION_CUSTOM: return o.expected ? o.expected : o.valueName;
    case OPTION_TEXT: return o.valueName;
    case OPTION_CHOICE: {
        std::string list;
        // Each keyword is followed by a comma because the closing "or a short name" always comes
        // after the list.
        for (int32_t i = 0; i < o.choices->count; ++i) list += std::string(o.choices->rows[i].keyword) + ", ";
        const char *article = std::strchr("aeiou", o.choices->noun[0]) ? "an " : "a ";
        return article + std::string(o.choices->noun) + " (" + list + "or a short name)";
    }
    case OPTION_WORD: {
        std::string list;
        // The separator depends on whether another word follows: two words give "native or grass",
        // three give "a, b or c".
        for (const char *const *w = o.words; *w; ++w) list += std::string(list.empty() ? "" : w[1] ? ", " : " or ") + *w;
        return list;
    }
    case OPTION_FLAG: break;
    }
    return "";
}

bool ParseWhole(const OptionSpec &o, const char *value)
{
    char *end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
    // otherwise refuse a good number.
    errno = 0;
    long number = std::strtol(value, &end, 10);
    // Refuses text without digits, trailing characters as in "12x", and numbers too large for a
    // long. The slot is untouched on refusal.
    if (end == value || *end || errno == ERANGE) return false;
    if (Bounded(o) && (number < o.minimum || number > o.maximum)) return false;
    *static_cast<long *>(o.slot) = number;
    return true;
}

bool ParseNumber(const OptionSpec &o, const char *value)
{
    char *end = nullptr;
    double number = std::strtod(value, &end);
    // NaN needs its own test, because it compares false with both limits and would pass the range
    // check. An overflowing "1e999" becomes infinity, which is accepted only if the option's
    // limits allow it.
    if (end == value || *end || std::isnan(number)) return false;
    if (Bounded(o) && (number < o.minimum || number > o.maximum)) return false;
    *static_cast<double *>(o.slot) = number;
    return true;
}

bool ParseWord(const OptionSpec &o, const char *value)
{
    // Words must match exactly, including case, and the position in the list is what gets stored.
    for (const char *const *w = o.words; *w; ++w)
        if (!std::strcmp(*w, value)) {
            *static_cast<int32_t *>(o.slot) = (int32_t)(w - o.words);
            return true;
        }
    return false;
}

// Stores value in the option's slot; false when the value is refused.
bool StoreValue(const OptionSpec &o, const char *value)
{
    switch (o.kind) {
    case OPTION_TEXT:
        // Refusing an empty value lets a sub-command treat an empty slot as an option that was not
        // given.
        if (!*value) return false;
        *static_cast<std::string *>(o.slot) = value;
        return true;
    case OPTION_WHOLE: return ParseWhole(o, value);
    case OPTION_NUMBER: return ParseNumber(o, value);
    case OPTION_CHOICE: {
        const Choice *choice = FindChoice(*o.choices, value);
        if (choice) *static_cast<int32_t *>(o.slot) = choice->code;
        return choice != nullptr;
    }
    case OPTION_WORD: return ParseWord(o, value);
    case OPTION_CUSTOM: return o.parse(value, o.slot);
    // ParseOption handles flags itself and never passes them here.
    case OPTION_FLAG: break;
    }
    return false;
}

// Options every sub-command takes, applied once the whole line is read.
struct CommonSettings {
    long threads = 0;     // 0: every core (or SIGARBOR_THREADS)
    size_t memory = 0;    // 0: the default budget
};
// The rows of commonOptions point into this record, so it must exist for as long as the table
// does.
CommonSettings common;

bool ParseMemory(const char *value, void *slot) { return qmsc_ParseMemorySize(value, static_cast<size_t *>(slot)) != 0; }

const OptionSpec commonOptions[] = {
    {.name = "--threads", .kind = OPTION_WHOLE, .slot = &common.threads, .valueName = "N",
     .help = "threads for the distance matrix and the clustering\n(default: every core, or SIGARBOR_THREADS)",
     .minimum = 1, .maximum = 4096},
    {.name = "--memory", .kind = OPTION_CUSTOM, .slot = &common.memory, .valueName = "SIZE",
     .help = "memory budget of the distance matrix and of reading, e.g. 8G\n"
             "(default: SIGARBOR_MEMORY_BUDGET, else 3/4 of the memory)",
     .parse = ParseMemory, .expected = "a size such as 8G, 512M, 2GiB or a number of bytes"},
    {},
};

const OptionSpec *FindIn(const OptionSpec *options, const std::string &name)
{
    // Accepts a null table, and names must match in full: abbreviations are not recognised.
    for (const OptionSpec *o = options; o && o->name; ++o)
        if (name == o->name) return o;
    return nullptr;
}

const OptionSpec *FindOption(const CommandLine &line, const std::string &name)
{
    // The command's own row wins if both tables have an option of the same name.
    const OptionSpec *o = FindIn(line.options, name);
    return o ? o : FindIn(commonOptions, name);
}

// The plug-in that render and edit load keeps its own engine, which takes
// its thread count from the environment: it is passed on there as well. The
// memory budget lives in orvix, which the plug-in shares.
void ApplyCommonSettings(void)
{
    // The option's minimum is 1, so 0 can only mean that it was not given.
    if (common.threads > 0) {
        SetDefaultWorkerCount((int)common.threads);
        // The last argument makes the command line override a value already in the environment.
        setenv("SIGARBOR_THREADS", std::to_string(common.threads).c_str(), 1);
    }
    if (common.memory > 0) qmsc_SetMemoryBudget(common.memory);
}

// One option at argv[*i], its value taken from "=VALUE" or the next argument.
ParseOutcome ParseOption(const CommandLine &line, int argc, char **argv, int *i)
{
    const char *argument = argv[*i];
    // Only the first equals sign separates name and value, so "--groups=NEW=a,b" gives the value
    // "NEW=a,b".
    const char *equals = std::strchr(argument, '=');
    std::string name = equals ? std::string(argument, equals) : std::string(argument);
    const OptionSpec *o = FindOption(line, name);
    // The comma operator discards the message function's int result and returns the parse outcome
    // instead.
    if (!o) return UsageError(line, "unknown option " + Quoted(name.c_str())), PARSE_ERROR;
    if (o->given) *o->given = true;
    if (o->kind == OPTION_FLAG) {
        if (equals) return CommandError(line.command, "option " + Quoted(o->name) + " takes no value"), PARSE_ERROR;
        *static_cast<bool *>(o->slot) = true;
        return PARSE_RUN;
    }
    // "--output=" yields an empty value, not a missing one, so the next argument is not consumed
    // in its place.
    const char *value = equals ? equals + 1 : nullptr;
    // Advancing the caller's index keeps its loop from reading the value again. The next argument
    // is taken even if it starts with a dash, which allows negative numbers.
    if (!value && *i + 1 < argc) value = argv[++*i];
    if (!value) return CommandError(line.command, "option " + Quoted(o->name) + " needs a value"), PARSE_ERROR;
    if (StoreValue(*o, value)) return PARSE_RUN;
    CommandError(line.command, std::string(o->name) + ": expected " + Expected(*o) + ", not " + Quoted(value));
    return PARSE_ERROR;
}

// "  --name VALUE" padded to the help column, or on a line of its own when longer.
void PrintOptionHead(FILE *out, const char *name, const char *valueName)
{
    std::string head = std::string("  ") + name + (valueName ? std::string(" ") + valueName : "");
    // At least two spaces must separate the head from its help text. "  --format native|grass" has
    // 23 characters and fits the 26 columns; a head of 25 or more gets its own line.
    if ((int)head.size() + 2 > kHelpColumn) std::fprintf(out, "%s\n%*s", head.c_str(), kHelpColumn, "");
    else std::fprintf(out, "%-*s", kHelpColumn, head.c_str());
}

void PrintIndented(FILE *out, const char *text)
{
    for (const char *c = text; *c; ++c) {
        std::fputc(*c, out);
        // Continuation lines are indented to the help column so they line up under the first.
        if (*c == '\n') std::fprintf(out, "%*s", kHelpColumn, "");
    }
    std::fputc('\n', out);
}

// One line per row: its label, its keyword and short names, the default marked.
void PrintChoices(FILE *out, const ChoiceKind &kind)
{
    for (int32_t i = 0; i < kind.count; ++i) {
        const Choice &row = kind.rows[i];
        std::string names = row.keyword;
        for (const char *name : row.shortNames)
            if (name) names += std::string(", ") + name;
        std::fprintf(out, "      %-24s %s%s\n", row.label, names.c_str(), row.code == kind.initial ? " (default)" : "");
    }
}

void PrintOption(FILE *out, const OptionSpec &o)
{
    PrintOptionHead(out, o.name, o.valueName);
    PrintIndented(out, o.help ? o.help : "");
    if (o.kind == OPTION_CHOICE) PrintChoices(out, *o.choices);
}

}  // namespace

void PrintHelp(const CommandLine &line, FILE *out)
{
    std::fprintf(out, "usage: sigarbor %s ", line.command);
    // A line break in the synopsis starts another usage line, which repeats the command prefix.
    for (const char *c = line.synopsis ? line.synopsis : ""; *c; ++c) {
        std::fputc(*c, out);
        if (*c == '\n') std::fprintf(out, "       sigarbor %s ", line.command);
    }
    std::fprintf(out, "\n\n");
    if (line.description) std::fprintf(out, "%s\n\n", line.description);
    std::fprintf(out, "options:\n");
    for (const OptionSpec *o = line.options; o && o->name; ++o) PrintOption(out, *o);
    for (const OptionSpec *o = commonOptions; o->name; ++o) PrintOption(out, *o);
    PrintOptionHead(out, "-h, --help", nullptr);
    std::fprintf(out, "show this help and exit\n");
    if (line.epilog) std::fprintf(out, "\n%s\n", line.epilog);
}

ParseOutcome ParseCommandLine(const CommandLine &line, int argc, char **argv, std::vector<const char *> *operands)
{
    bool onlyOperands = false;
    for (int i = 1; i < argc; ++i) {
        const char *argument = argv[i];
        // A lone "-" counts as an operand, as does everything after "--".
        bool isOption = !onlyOperands && argument[0] == '-' && argument[1] != '\0';
        // Help ends parsing at once, so later mistakes on the line go unreported. A "--help" that
        // follows an option needing a value is consumed as that value.
        if (isOption && (!std::strcmp(argument, "-h") || !std::strcmp(argument, "--help"))) {
            PrintHelp(line, stdout);
            return PARSE_HELP;
        }
        if (isOption && !std::strcmp(argument, "--")) {
            onlyOperands = true;
        } else if (isOption) {
            // ParseOption may advance i past a separate value.
            if (ParseOption(line, argc, argv, &i) != PARSE_RUN) return PARSE_ERROR;
        } else if ((int)operands->size() >= line.maxOperands) {
            return UsageError(line, "unexpected argument " + Quoted(argument)), PARSE_ERROR;
        } else {
            // Operands are pointers into argv, not copies.
            operands->push_back(argument);
        }
    }
    // Reached only when every argument was accepted, so help or a refused line changes neither the
    // thread count nor the memory budget.
    ApplyCommonSettings();
    return PARSE_RUN;
}

int UsageError(const CommandLine &line, const std::string &message)
{
    return CommandError(line.command, message + " (see 'sigarbor " + line.command + " --help')");
}

// The fixed result of 2 lets callers report a failure and produce the exit status in one return
// statement.
int CommandError(const char *command, const std::string &message)
{
    std::fprintf(stderr, "sigarbor %s: %s\n", command, message.c_str());
    return 2;
}
