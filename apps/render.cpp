// placeholder: replaced by the real sub-command
#include <cstdio>

#include "commands.h"

int CmdRender(int, char **)
{
    std::fprintf(stderr, "sigarbor render: not available in this build\n");
    return 2;
}
