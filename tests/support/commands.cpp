#include "tests/support/commands.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

// Both streams go to files, not pipes: a command that leaves a process
// running in the background must not hold the test until that one exits.
CommandRun RunAndCapture(const std::string &command)
{
    CommandRun run{-1, "", ""};
    char pattern[] = "/tmp/sigarbor-command-XXXXXX";
    if (!mkdtemp(pattern)) return run;
    const std::string folder = pattern, out = folder + "/out", err = folder + "/err";
    // The braces let a command with its own redirections or pipes keep them.
    int status = std::system(("{ " + command + "\n} >" + ShellQuote(out) + " 2>" + ShellQuote(err)).c_str());
    if (status != -1 && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    run.out = ReadWholeFile(out);
    run.err = ReadWholeFile(err);
    std::remove(out.c_str());
    std::remove(err.c_str());
    rmdir(folder.c_str());
    return run;
}

int RunCommand(const std::string &command, std::string *errorOutput)
{
    CommandRun run = RunAndCapture(command);
    if (errorOutput) *errorOutput = run.err;
    return run.status;
}

std::string CommandOutput(const std::string &command) { return RunAndCapture(command).out; }

bool HaveProgram(const char *name)
{
    return RunCommand(std::string("command -v ") + name + " >/dev/null") == 0;
}

std::string ShellQuote(const std::string &text)
{
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string ReadWholeFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
