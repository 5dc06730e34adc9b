// `sigarbor convert`: any readable file to the native format, losslessly
// (the same tree before and after), with the usual failures.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/commands.h"
#include "tests/support/paths.h"

namespace {

// The merges `sigarbor cluster` prints for file under a linkage, in out.
int Merges(const std::string &file, const char *options, const std::string &out)
{
    // The redirection belongs to the shell command, so the exit status is returned while the
    // listing goes to out. Nothing is quoted: options such as "--distance divergence --linkage
    // ward" must split into four arguments, and the paths must hold no blanks or shell characters.
    return RunCommand(SigarborBinary() + " cluster " + file + " " + options + " >" + out);
}

TEST(Convert, NativeCopyClustersExactlyLikeTheOriginal)
{
    const std::string originals[] = {
        SourceDir() + "/samples/grass/grass82_sig_4bands_6classes.sig",
        SourceDir() + "/samples/landcover-40.qsig",
    };
    std::string out = TempDir();
    // Both originals reuse copy.qsig, a.txt and b.txt. The ASSERTs end the test when a command
    // fails, so a leftover from an earlier pass is never compared.
    for (const std::string &original : originals) {
        std::string error;
        ASSERT_EQ(RunCommand(SigarborBinary() + " convert " + original + " " + out + "/copy.qsig", &error), 0)
            << error;
        for (const char *options : {"--linkage average", "--distance divergence --linkage ward", "--format newick"}) {
            ASSERT_EQ(Merges(original, options, out + "/a.txt"), 0) << options;
            ASSERT_EQ(Merges(out + "/copy.qsig", options, out + "/b.txt"), 0) << options;
            // cmp exits with 0 only when the two listings match byte for byte; a difference gives
            // 1 and an unreadable file 2.
            EXPECT_EQ(RunCommand("cmp -s " + out + "/a.txt " + out + "/b.txt"), 0) << original << " " << options;
        }
    }
}

TEST(Convert, FailuresExitWith2AndLeaveTheTargetAlone)
{
    struct Case {
        std::string arguments;
        std::string message;
    };
    std::string out = TempDir();
    std::string sample = SourceDir() + "/samples/landcover-6.qsig";
    // The first two cases stop at the argument count, the next two at reading IN, and the last has
    // a good IN but an OUT in a folder that does not exist.
    const Case cases[] = {
        {"", "needs two files, IN and OUT"},
        {sample, "needs two files, IN and OUT"},
        {out + "/missing.sig " + out + "/x.qsig", "cannot read '" + out + "/missing.sig'"},
        {SourceDir() + "/samples/README.md " + out + "/x.qsig", "not a signature file"},
        {sample + " /nonexistent/x.qsig", "cannot write '/nonexistent/x.qsig'"},
    };
    for (const Case &c : cases) {
        std::string error;
        EXPECT_EQ(RunCommand(SigarborBinary() + " convert " + c.arguments, &error), 2) << c.arguments;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.arguments << "\n" << error;
        EXPECT_NE(RunCommand("test -e " + out + "/x.qsig"), 0) << c.arguments;
    }
}

}  // namespace
