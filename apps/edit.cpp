// placeholder: replaced by the real sub-command
#include <cstdio>

#include "commands.h"

int CmdEdit(int, char **)
{
    std::fprintf(stderr, "sigarbor edit: not available in this build\n");
    return 2;
}
