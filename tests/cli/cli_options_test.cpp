// The command line of every sub-command: one grammar (`--opt value` and
// `--opt=value`), one message form, checked by the exact text a user sees.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/commands.h"
#include "tests/support/paths.h"

namespace {

// SAMPLE is replaced by the bundled six-class sample.
std::string WithSample(std::string text)
{
    // The sample lies under the source tree, so its full path is known only at run time and cannot
    // be written into the tables below.
    const std::string sample = SourceDir() + "/samples/landcover-6.qsig";
    // Each pass searches from the start again, so the loop ends only while the path itself does
    // not contain SAMPLE. The folder name "samples" is no match because find is case-sensitive.
    for (size_t at; (at = text.find("SAMPLE")) != std::string::npos;) text.replace(at, 6, sample);
    return text;
}

// Both fields go through WithSample, so SAMPLE may stand in a message too: for "cluster SAMPLE
// SAMPLE" the expected text quotes the full path of the second operand.
struct ErrorCase {
    const char *arguments;  // after the binary
    const char *message;    // all of standard error
};

// The arguments go into the shell command unquoted, so spaces split them into words. Files such as
// m.bin are not created here: those rows expect a complaint about the options, not about a file
// that cannot be read. An empty value after '=' counts as given, so "--png=" expects "expected
// FILE, not ''", while a bare "--png" at the end expects "needs a value".
const ErrorCase errorCases[] = {
    {"cluster SAMPLE --linkage bogus",
     "sigarbor cluster: --linkage: expected a linkage (agglomsimple, agglomcomplete, agglomsimpleaverage, "
     "agglomaverage, agglomcentroid, agglommedian, agglomwards, or a short name), not 'bogus'\n"},
    {"render SAMPLE --linkage=bogus --png x.png",
     "sigarbor render: --linkage: expected a linkage (agglomsimple, agglomcomplete, agglomsimpleaverage, "
     "agglomaverage, agglomcentroid, agglommedian, agglomwards, or a short name), not 'bogus'\n"},
    {"cluster SAMPLE --distance=manhattan",
     "sigarbor cluster: --distance: expected a distance measure (disteuclidean, distnormalmean, distscaledmean, "
     "distprogressive, distdivergence, distsam, or a short name), not 'manhattan'\n"},
    {"render SAMPLE --origin nowhere --png x.png",
     "sigarbor render: --origin: expected an origin (originzero, originminimum, or a short name), not 'nowhere'\n"},
    {"cluster SAMPLE --linkage", "sigarbor cluster: option '--linkage' needs a value\n"},
    {"separability SAMPLE --format", "sigarbor separability: option '--format' needs a value\n"},
    {"render SAMPLE --png", "sigarbor render: option '--png' needs a value\n"},
    {"cluster SAMPLE --cophenetic=yes", "sigarbor cluster: option '--cophenetic' takes no value\n"},
    {"edit --verbose=1", "sigarbor edit: option '--verbose' takes no value\n"},
    {"cluster SAMPLE --frobnicate", "sigarbor cluster: unknown option '--frobnicate' (see 'sigarbor cluster --help')\n"},
    {"separability SAMPLE --frobnicate=1",
     "sigarbor separability: unknown option '--frobnicate' (see 'sigarbor separability --help')\n"},
    {"render -x", "sigarbor render: unknown option '-x' (see 'sigarbor render --help')\n"},
    {"convert --frobnicate", "sigarbor convert: unknown option '--frobnicate' (see 'sigarbor convert --help')\n"},
    {"edit --frobnicate", "sigarbor edit: unknown option '--frobnicate' (see 'sigarbor edit --help')\n"},
    {"cluster SAMPLE SAMPLE", "sigarbor cluster: unexpected argument 'SAMPLE' (see 'sigarbor cluster --help')\n"},
    {"convert a b c", "sigarbor convert: unexpected argument 'c' (see 'sigarbor convert --help')\n"},
    {"convert a", "sigarbor convert: needs two files, IN and OUT (see 'sigarbor convert --help')\n"},
    {"separability", "sigarbor separability: no signature file given (or --image IMAGE --training TRAINING) (see 'sigarbor separability --help')\n"},
    {"cluster --count=0 --matrix m.bin",
     "sigarbor cluster: --count: expected a whole number from 1 to 2000000, not '0'\n"},
    {"cluster SAMPLE --cut-height=high", "sigarbor cluster: --cut-height: expected a number, not 'high'\n"},
    {"cluster SAMPLE --format=xml", "sigarbor cluster: --format: expected csv or newick, not 'xml'\n"},
    {"separability SAMPLE --format xml", "sigarbor separability: --format: expected table or csv, not 'xml'\n"},
    {"render SAMPLE --width=1 --png x.png", "sigarbor render: --width: expected a number from 2 to 1000, not '1'\n"},
    {"render SAMPLE --size=10x10 --png x.png",
     "sigarbor render: --size: expected WxH, each from 100 to 10000 pixels, e.g. 800x600, not '10x10'\n"},
    {"render SAMPLE --png=", "sigarbor render: --png: expected FILE, not ''\n"},
    {"cluster --matrix m.bin", "sigarbor cluster: --matrix 'm.bin' needs --count N (see 'sigarbor cluster --help')\n"},
    {"cluster SAMPLE --count 6",
     "sigarbor cluster: --count goes with --matrix; a signature file gives its own number of signatures (see "
     "'sigarbor cluster --help')\n"},
    {"cluster SAMPLE --cut-count 2 --cut-height=3",
     "sigarbor cluster: give --cut-count or --cut-height, not both (see 'sigarbor cluster --help')\n"},
};

TEST(CommandLine, ErrorsExitWith2AndSayExactlyWhatIsWrong)
{
    // A new row in the table needs no further code. The checks are EXPECT, so one failing row does
    // not hide the rows after it, and each failure prints the arguments it belongs to.
    for (const ErrorCase &c : errorCases) {
        std::string error;
        // Standard output is discarded, and only standard error is collected for the comparison.
        int status = RunCommand(SigarborBinary() + " " + WithSample(c.arguments) + " >/dev/null", &error);
        EXPECT_EQ(status, 2) << c.arguments;
        // The whole of standard error is compared, final newline included, so an extra warning or
        // a second message fails the row as well.
        EXPECT_EQ(error, WithSample(c.message)) << c.arguments;
    }
}

// Both grammars of a value give the same output; `--` lets an operand
// begin with '-'.
TEST(CommandLine, ValuesAfterASpaceOrAnEqualsSignAreTheSame)
{
    struct Pair {
        const char *spaced, *joined;
    };
    // The last two rows also move the options in front of SAMPLE, so they check that an operand
    // may follow the options as well as precede them.
    const Pair pairs[] = {
        {"cluster SAMPLE --linkage ward", "cluster SAMPLE --linkage=ward"},
        {"cluster SAMPLE --distance sam --format newick", "cluster SAMPLE --distance=sam --format=newick"},
        {"cluster SAMPLE --cut-count 3", "cluster --cut-count=3 SAMPLE"},
        {"separability SAMPLE --measure bhattacharyya --format csv",
         "separability --measure=bhattacharyya --format=csv SAMPLE"},
    };
    for (const Pair &p : pairs) {
        std::string spaced = CommandOutput(SigarborBinary() + " " + WithSample(p.spaced));
        // Without this check two runs that both fail and print nothing would compare as equal and
        // pass.
        EXPECT_FALSE(spaced.empty()) << p.spaced;
        EXPECT_EQ(CommandOutput(SigarborBinary() + " " + WithSample(p.joined)), spaced) << p.joined;
    }
    std::string error;
    // The name begins with '-', which would otherwise be read as an option, as "render -x" is in
    // the table above. The file does not exist, so the "cannot read" message shows that the word
    // was taken as an operand.
    EXPECT_EQ(RunCommand(SigarborBinary() + " cluster -- -missing.qsig", &error), 2);
    // rfind with position 0 can match only at the very start, so this is a test for a prefix, and
    // a mismatch gives npos instead of 0.
    EXPECT_EQ(error.rfind("sigarbor cluster: cannot read '-missing.qsig': No such file or directory", 0), 0u) << error;
}

// Every sub-command's help has the same layout and lists every choice of the
// shared table with the label the window's menus show.
TEST(CommandLine, HelpHasOneLayout)
{
    // A new sub-command has to be added to this list by hand to have its help checked.
    for (const char *command : {"cluster", "render", "separability", "convert", "edit"}) {
        std::string help = CommandOutput(SigarborBinary() + " " + command + " --help");
        // The space after the command's name is part of the expected prefix, so the usage line
        // must go on after it.
        EXPECT_EQ(help.rfind(std::string("usage: sigarbor ") + command + " ", 0), 0u) << help;
        EXPECT_NE(help.find("\noptions:\n"), std::string::npos) << command;
        EXPECT_NE(help.find("\n  -h, --help              show this help and exit\n"), std::string::npos) << command;
    }
    std::string cluster = CommandOutput(SigarborBinary() + " cluster --help");
    // The padding is part of each line, so a change of column width fails here. The "(default)"
    // marks pin the choices used when no option is given: Euclidean distance and single linkage.
    for (const char *line : {"      Ward's minimum variance  agglomwards, ward, wards\n",
                             "      Euclidean                disteuclidean, euclidean (default)\n",
                             "      Single linkage           agglomsimple, single, simple (default)\n"})
        EXPECT_NE(cluster.find(line), std::string::npos) << line;
    std::string render = CommandOutput(SigarborBinary() + " render --help");
    // The newline directly after "minimum" also checks that this origin is not marked as the
    // default.
    EXPECT_NE(render.find("      Minimum merge distance   originminimum, minimum\n"), std::string::npos);
}

}  // namespace
