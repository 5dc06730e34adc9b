// Running other programs from a test: the command itself, the oracles
// (Ghostscript, xmllint, R) and the tools a test needs installed.
#ifndef SIGARBOR_TESTS_SUPPORT_COMMANDS_H
#define SIGARBOR_TESTS_SUPPORT_COMMANDS_H

#include <string>

struct CommandRun {
    int status;       // exit status, -1 when it could not run or did not exit
    std::string out;  // its standard output
    std::string err;  // its standard error
};

// Runs a shell command line, its two output streams kept apart (a
// command's own "2>&1" sends both to out).
CommandRun RunAndCapture(const std::string &command);

// The same for a test that wants its exit status, and what it wrote to
// standard error when errorOutput is given.
int RunCommand(const std::string &command, std::string *errorOutput = nullptr);

// What the command wrote to standard output.
std::string CommandOutput(const std::string &command);

// True when the shell finds the program.
bool HaveProgram(const char *name);

// Single-quoted for the shell.
std::string ShellQuote(const std::string &text);

std::string ReadWholeFile(const std::string &path);

#endif
