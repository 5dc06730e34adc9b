// The installed tree: `cmake --install` into a temporary prefix, then the
// installed command renders with no environment to help it, and a host
// built against the installed package (CMake and pkg-config) loads the plug-in.
#include <gtest/gtest.h>

#include <QImage>

#include <string>

#include "tests/support/commands.h"
#include "tests/support/paths.h"

namespace {

// A sanitized build's libraries need the host built the same way.
#ifdef __SANITIZE_ADDRESS__
const char hostFlags[] = " '-DCMAKE_C_FLAGS=-fsanitize=address,undefined'";
#else
const char hostFlags[] = "";
#endif

class Installed : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        prefix = new std::string(TempDir() + "/prefix");
        std::string error;
        status = RunCommand("cmake --install " + BinaryDir() + " --prefix " + *prefix + " >/dev/null", &error);
        installError = new std::string(error);
    }
    void SetUp() override { ASSERT_EQ(status, 0) << *installError; }
    static std::string *prefix;
    static std::string *installError;
    static int status;
};
std::string *Installed::prefix;
std::string *Installed::installError;
int Installed::status;

TEST_F(Installed, CommandFindsPluginScriptAndSampleOnItsOwn)
{
    std::string png = TempDir() + "/installed.png";
    std::string error;
    // A bare environment: no SIGARBOR_*, no ORVUI_DATA_PATH, no LD_LIBRARY_PATH.
    ASSERT_EQ(RunCommand("cd / && env -i PATH=/usr/bin:/bin HOME=/tmp " + *prefix + "/bin/sigarbor render --png " + png,
                         &error),
              0)
        << error;
    EXPECT_FALSE(QImage(QString::fromStdString(png)).isNull());
    EXPECT_EQ(RunCommand("readelf -d " + *prefix + "/bin/sigarbor | grep -q " + BinaryDir()), 1)
        << "the installed command still refers to the build tree";
}

TEST_F(Installed, HostBuiltWithTheCMakePackageLoadsThePlugin)
{
    std::string build = TempDir();
    std::string error;
    ASSERT_EQ(RunCommand("cmake -S " + SourceDir() + "/tests/cli/data/host -B " + build + " -DCMAKE_PREFIX_PATH=" +
                             *prefix + hostFlags + " >/dev/null && cmake --build " + build + " >/dev/null",
                         &error),
              0)
        << error;
    std::string out = build + "/out.txt";
    ASSERT_EQ(RunCommand(build + "/samplehost " + *prefix + "/share/sigarbor/samples/landcover-6.qsig >" + out,
                         &error),
              0)
        << error;
    EXPECT_EQ(RunCommand("grep -q '^6 signatures' " + out), 0);
}

TEST_F(Installed, PkgConfigNamesThePluginAndTheLibraries)
{
    if (!HaveProgram("pkg-config")) GTEST_SKIP() << "pkg-config is not installed";
    std::string out = TempDir() + "/pc.txt";
    std::string path = "PKG_CONFIG_PATH=" + *prefix + "/lib/pkgconfig ";
    ASSERT_EQ(RunCommand(path + "pkg-config --variable=plugin sigarbor >" + out), 0);
    EXPECT_EQ(RunCommand("test -f \"$(cat " + out + ")\""), 0) << "the plug-in path does not exist";
    ASSERT_EQ(RunCommand(path + "pkg-config --libs sigarbor | grep -q -- -lorvui"), 0);
}

}  // namespace
