// Running a shell command from a test and keeping what it printed.
#ifndef SIGARBOR_TESTS_COMMAND_OUTPUT_H
#define SIGARBOR_TESTS_COMMAND_OUTPUT_H

#include <sys/wait.h>

#include <cstdio>
#include <string>

struct CapturedCommand {
    int status;          // exit status, -1 when it could not run or did not exit
    std::string output;  // its standard output (append " 2>&1" to the command for both streams)
};

inline CapturedCommand RunAndCapture(const std::string &command)
{
    CapturedCommand result{-1, ""};
    FILE *pipe = ::popen(command.c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    while (size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) result.output.append(buffer, got);
    int status = ::pclose(pipe);
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    return result;
}

#endif
