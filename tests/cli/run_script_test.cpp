// The README's main command explains itself before it installs or builds
// anything.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/commands.h"
#include "tests/support/paths.h"

namespace {

TEST(RunScript, HelpPrintsItsOwnUsageAndDoesNothingElse)
{
    for (const char *flag : {"--help", "-h"}) {
        std::string out = CommandOutput(SourceDir() + "/scripts/run.sh " + flag + " 2>&1");
        EXPECT_EQ(out.rfind("usage: scripts/run.sh [FILE] [render options]\n", 0), 0u) << out;
        EXPECT_NE(out.find("build/default/bin/sigarbor"), std::string::npos) << out;
        EXPECT_EQ(out.find("rendered"), std::string::npos) << out;  // no render happened
        EXPECT_EQ(RunCommand(SourceDir() + "/scripts/run.sh " + flag + " >/dev/null"), 0);
    }
}

}  // namespace
