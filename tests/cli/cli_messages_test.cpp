// What a user reads when a file cannot be read or written: the file once,
// the reason in plain words, no internal function names.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/support/commands.h"
#include "tests/support/paths.h"

namespace {

struct MessageCase {
    const char *arguments;  // after the binary; DIR is the test's folder, SAMPLE the 6-class sample
    const char *message;    // all of standard error
};

// A GRASS file whose class 'a' has one mean for two bands.
const char shortMeans[] = "1\n#\na_b1 a_b2\n#a\n10\n1.5\n1\n0 1\n";

const MessageCase messageCases[] = {
    {"convert DIR/short.sig DIR/out.qsig",
     "sigarbor convert: cannot read 'DIR/short.sig': line 6: expected 2 means of class 'a', found 1\n"},
    {"convert DIR/missing.sig DIR/out.qsig", "sigarbor convert: cannot read 'DIR/missing.sig': No such file or directory\n"},
    {"convert SAMPLE DIR/no/out.qsig", "sigarbor convert: cannot write 'DIR/no/out.qsig': No such file or directory\n"},
    {"cluster DIR/short.sig", "sigarbor cluster: cannot read 'DIR/short.sig': line 6: expected 2 means of class 'a', found 1\n"},
    {"separability DIR/missing.sig", "sigarbor separability: cannot read 'DIR/missing.sig': No such file or directory\n"},
    {"render DIR/short.sig --png DIR/x.png",
     "sigarbor render: cannot read 'DIR/short.sig': line 6: expected 2 means of class 'a', found 1\n"},
};

std::string Expand(std::string text, const std::string &dir)
{
    for (size_t at; (at = text.find("DIR")) != std::string::npos;) text.replace(at, 3, dir);
    const std::string sample = SourceDir() + "/samples/landcover-6.qsig";
    for (size_t at; (at = text.find("SAMPLE")) != std::string::npos;) text.replace(at, 6, sample);
    return text;
}

TEST(CommandLineMessages, FilesThatCannotBeReadOrWrittenAreNamedOnceWithTheReason)
{
    std::string dir = TempDir();
    std::ofstream(dir + "/short.sig") << shortMeans;
    for (const MessageCase &c : messageCases) {
        std::string error;
        int status = RunCommand(SigarborBinary() + " " + Expand(c.arguments, dir) + " >/dev/null", &error);
        EXPECT_EQ(status, 2) << c.arguments;
        EXPECT_EQ(error, Expand(c.message, dir)) << c.arguments;
        EXPECT_EQ(error.find("qsig_"), std::string::npos) << error;
    }
}

}  // namespace
