// placeholder: replaced by the real sub-command
#include <cstdio>

#include "commands.h"

int CmdSeparability(int, char **)
{
    std::fprintf(stderr, "sigarbor separability: not available in this build\n");
    return 2;
}
