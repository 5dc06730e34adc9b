// `sigarbor`: one command, several sub-commands.
#include <cstdio>
#include <cstring>

#include "apps/cli/commands.h"

#ifndef SIGARBOR_VERSION
// Dispatches the command line by looking up its first argument in a table that also supplies the
// usage text. Help and version requests are answered before the lookup and return 0, while an
// unknown name returns 2. Otherwise the sub-command's own result becomes the exit status.
#define SIGARBOR_VERSION "0.1.0"
#endif

namespace {

struct SubCommand {
    const char *name;
    int (*run)(int argc, char **argv);
    const char *summary;
};

// The lookup and the usage listing both stop at the row with a null name, so it must stay last.
const SubCommand subCommands[] = {
    {"edit", CmdEdit, "open the signature editor with its Dendrogram Tool (default)"},
    {"render", CmdRender, "run the Dendrogram Tool headless and write PNG, PS, EPS, SVG, PDF"},
    {"cluster", CmdCluster, "print the merges of a signature file or a distance matrix"},
    {"separability", CmdSeparability, "print the pairwise class separability table"},
    {"train", CmdTrain, "compute signatures from an image and its training areas"},
    {"merge", CmdMerge, "pool the classes of a cut or of named groups into new signatures"},
    {"convert", CmdConvert, "write any signature file sigarbor reads in the native format"},
    {nullptr, nullptr, nullptr},
};

void PrintUsage(FILE *out)
{
    std::fprintf(out, "usage: sigarbor [--help] [--version] SUBCOMMAND [options]\n\nsub-commands:\n");
    // The longest name, "separability", has 12 letters, so a width of 13 keeps the summaries
    // aligned.
    for (const SubCommand *c = subCommands; c->name; ++c) std::fprintf(out, "  %-13s %s\n", c->name, c->summary);
    std::fprintf(out, "\n'sigarbor SUBCOMMAND --help' lists the options of one sub-command.\n");
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2) return CmdEdit(argc - 1, argv + 1);
    if (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
        PrintUsage(stdout);
        return 0;
    }
    if (!std::strcmp(argv[1], "--version")) {
        std::printf("sigarbor %s\n", SIGARBOR_VERSION);
        return 0;
    }
    // Dropping the program name makes the sub-command's name its argv[0], which is why option
    // parsing starts at index 1.
    for (const SubCommand *c = subCommands; c->name; ++c)
        if (!std::strcmp(argv[1], c->name)) return c->run(argc - 1, argv + 1);
    std::fprintf(stderr, "sigarbor: unknown sub-command '%s'\n", argv[1]);
    PrintUsage(stderr);
    return 2;
}
