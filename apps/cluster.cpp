// placeholder: replaced by the real sub-command
#include <cstdio>

#include "commands.h"

int CmdCluster(int, char **)
{
    std::fprintf(stderr, "sigarbor cluster: not available in this build\n");
    return 2;
}
