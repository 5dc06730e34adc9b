// `sigarbor`: one command, several sub-commands.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "apps/cli/commands.h"

#ifndef SIGARBOR_VERSION
#define SIGARBOR_VERSION "0.1.0"
#endif

namespace {

struct SubCommand {
    const char *name;
    int (*run)(int argc, char **argv);
    const char *summary;
};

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
    for (const SubCommand *c = subCommands; c->name; ++c) std::fprintf(out, "  %-13s %s\n", c->name, c->summary);
    std::fprintf(out, "\n'sigarbor SUBCOMMAND --help' lists the options of one sub-command.\n");
}

// What a sub-command prints on standard output is its result: a full disk
// or a device that refused part of it must not pass for success. Checked
// once, after any sub-command has run: the buffer flushed, the stream's
// error flag read and the stream closed. Exit status 2 and the system's
// reason when anything failed.
int FinishStandardOutput(const char *command, int status)
{
    errno = 0;
    bool failed = std::fflush(stdout) != 0 || std::ferror(stdout);
    int reason = errno;
    errno = 0;
    if (std::fclose(stdout) != 0 && !failed) {
        failed = true;
        reason = errno;
    }
    if (!failed || status != 0) return status;  // a command that failed has said why
    std::string who = command ? std::string("sigarbor ") + command : "sigarbor";
    std::fprintf(stderr, "%s: cannot write the standard output: %s\n", who.c_str(),
                 reason ? std::strerror(reason) : "a write failed");
    return 2;
}

// Runs what argv asks for; *command becomes the sub-command's name.
int Dispatch(int argc, char **argv, const char **command)
{
    if (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
        PrintUsage(stdout);
        return 0;
    }
    if (!std::strcmp(argv[1], "--version")) {
        std::printf("sigarbor %s\n", SIGARBOR_VERSION);
        return 0;
    }
    for (const SubCommand *c = subCommands; c->name; ++c)
        if (!std::strcmp(argv[1], c->name)) {
            *command = c->name;
            return c->run(argc - 1, argv + 1);
        }
    std::fprintf(stderr, "sigarbor: unknown sub-command '%s'\n", argv[1]);
    PrintUsage(stderr);
    return 2;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2) return FinishStandardOutput("edit", CmdEdit(argc - 1, argv + 1));
    const char *command = nullptr;
    int status = Dispatch(argc, argv, &command);
    return FinishStandardOutput(command, status);
}
