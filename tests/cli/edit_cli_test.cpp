// `sigarbor edit` on the command line: the usage errors that end it before
// any window opens, each with its message and exit status 2.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/commands.h"
#include "tests/support/paths.h"

namespace {

struct EditFailure {
    const char *command;  // after the binary; SAMPLES is the samples folder
    const char *message;
};

// The third message stops at the opening quote because the path that follows depends on where the
// source tree lies.
const EditFailure editFailures[] = {
    {"edit --frobnicate", "unknown option '--frobnicate'"},
    {"edit /nonexistent/set.qsig", "cannot read '/nonexistent/set.qsig'"},
    {"edit SAMPLES/landcover-6.qsig SAMPLES/landcover-40.qsig", "unexpected argument '"},
    {"frobnicate", "unknown sub-command 'frobnicate'"},
};

std::string WithSamples(std::string text)
{
    // Each pass searches from the start again, so two placeholders take two passes. The source
    // path itself must not contain SAMPLES, or the loop would not end; 7 is the length of that
    // word.
    for (size_t at; (at = text.find("SAMPLES")) != std::string::npos;) text.replace(at, 7, SourceDir() + "/samples");
    return text;
}

TEST(EditCommand, UsageErrorsEndBeforeAnyWindow)
{
    for (const EditFailure &c : editFailures) {
        std::string error;
        EXPECT_EQ(RunCommand(SigarborBinary() + " " + WithSamples(c.command), &error), 2) << c.command;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.command << "\n" << error;
    }
}

TEST(EditCommand, WithoutADisplayItSaysSoInsteadOfAborting)
{
    std::string error;
    // No sub-command is given, yet the message expected below is the one of edit. QT_QPA_PLATFORM
    // is removed too, since a value such as offscreen would let Qt start without a display.
    EXPECT_EQ(RunCommand("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + SigarborBinary(), &error), 2);
    EXPECT_NE(error.find("sigarbor edit: no display"), std::string::npos) << error;
}

TEST(EditCommand, HelpListsTheOptions)
{
    std::string help = TempDir() + "/help.txt";
    ASSERT_EQ(RunCommand(SigarborBinary() + " edit --help >" + help), 0);
    // The -- ends grep's own options; without it a pattern such as --dendrogram would be taken for
    // one.
    for (const char *text : {"--dendrogram", "--verbose", "--help", "SIGARBOR_PLUGIN", "landcover-6.qsig"})
        EXPECT_EQ(RunCommand("grep -q -- '" + std::string(text) + "' " + help), 0) << text;
}

}  // namespace
