// The command line of every sub-command, parsed one way.
//
// Grammar: `--name VALUE` or `--name=VALUE` for an option with a value,
// `--name` for a flag, `-h` or `--help` for the help, and `--` before
// operands that begin with '-' (a lone "-" is an operand). A later option
// overrides an earlier one.
//
// A sub-command describes its options as a table of OptionSpec rows, each
// row pointing at the variable that receives the value (its "slot"), closed
// by a row whose name is null, and its command line as a CommandLine record:
//
//     Settings s;  // the slots, holding their defaults
//     const OptionSpec options[] = {
//         {.name = "--linkage", .kind = OPTION_CHOICE, .slot = &s.linkage,
//          .valueName = "KEYWORD", .help = "linkage", .choices = &linkageChoices},
//         {.name = "--verbose", .kind = OPTION_FLAG, .slot = &s.verbose, .help = "..."},
//         {},
//     };
//     const CommandLine line = {.command = "cluster", .synopsis = "FILE [options]",
//                               .options = options, .maxOperands = 1};
//     std::vector<const char *> operands;
//     if (int parsed = ParseCommandLine(line, argc, argv, &operands)) return ExitStatusOf(parsed);
//
// Messages have one form, "sigarbor COMMAND: MESSAGE" on standard error; a
// refused value reads "NAME: expected WHAT, not 'VALUE'".
#ifndef SIGARBOR_APPS_CLI_OPTIONS_H
#define SIGARBOR_APPS_CLI_OPTIONS_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tool/choices.h"

enum OptionKind {
    OPTION_FLAG,    // bool: set true; takes no value
    OPTION_TEXT,    // std::string: any text but the empty one
    OPTION_WHOLE,   // long: a whole number from minimum to maximum
    OPTION_NUMBER,  // double: a number from minimum to maximum (unbounded: also an infinity)
    OPTION_CHOICE,  // int32_t: the code of a keyword or short name of *choices
    OPTION_WORD,    // int32_t: the index of one of words (a null-closed list)
    OPTION_CUSTOM,  // whatever parse stores; parse returns false to refuse the value
};

struct OptionSpec {
    const char *name = nullptr;           // "--linkage"; null closes the table
    OptionKind kind = OPTION_FLAG;
    void *slot = nullptr;                 // receives the value, of the kind's type
    const char *valueName = nullptr;      // "KEYWORD", "FILE"; null for a flag
    const char *help = nullptr;           // "\n" starts a continuation line
    double minimum = 0, maximum = 0;      // OPTION_WHOLE, OPTION_NUMBER; both 0: no bounds
    const ChoiceKind *choices = nullptr;  // OPTION_CHOICE; the help lists its rows
    const char *const *words = nullptr;   // OPTION_WORD
    bool (*parse)(const char *value, void *slot) = nullptr;  // OPTION_CUSTOM
    const char *expected = nullptr;       // OPTION_CUSTOM: what a refused value should have been
    bool *given = nullptr;                // set true when the option appears; may be null
};

struct CommandLine {
    const char *command = nullptr;      // "cluster"
    const char *synopsis = nullptr;     // after "usage: sigarbor cluster "; "\n" starts another usage line
    const char *description = nullptr;  // the paragraph after the usage lines
    const OptionSpec *options = nullptr;
    const char *epilog = nullptr;       // after the options (exit status, environment), or null
    int maxOperands = 0;                // operands beyond this many are refused
};

enum ParseOutcome {
    PARSE_RUN = 0,    // the slots are filled; go on
    PARSE_HELP = 1,   // the help was printed on standard output
    PARSE_ERROR = 2,  // a message was printed on standard error
};

// Fills the slots of line.options from argv[1..argc-1] and the operands
// (in order) into *operands.
ParseOutcome ParseCommandLine(const CommandLine &line, int argc, char **argv, std::vector<const char *> *operands);

// The exit status for an outcome other than PARSE_RUN: 0 after the help, 2 after an error.
inline int ExitStatusOf(int outcome) { return outcome == PARSE_HELP ? 0 : 2; }

void PrintHelp(const CommandLine &line, FILE *out);

// "sigarbor COMMAND: MESSAGE (see 'sigarbor COMMAND --help')" on standard error; returns 2.
int UsageError(const CommandLine &line, const std::string &message);

// "sigarbor COMMAND: MESSAGE" on standard error; returns 2.
int CommandError(const char *command, const std::string &message);

#endif
