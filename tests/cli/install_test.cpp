// The installed tree: `cmake --install` into a temporary prefix, then the
// installed command renders with no environment to help it, and a host
// built against the installed package (CMake and pkg-config) loads the plug-in.
#include <gtest/gtest.h>

#include <QImage>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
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

std::string ReadText(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The installed files a text names: every samples/... path (under the
// installed samples folder), every docs/... path (in the installed doc
// folder) and every file name of the samples' kinds in backticks (in the
// samples folder). Names with wildcards and bare extensions are not files.
std::set<std::string> NamedFiles(const std::string &text, const std::string &samples, const std::string &docs)
{
    std::set<std::string> files;
    const std::regex samplePath("samples/([A-Za-z0-9_./-]*)"), docPath("docs/([A-Za-z0-9_.-]+)");
    const std::regex quotedName("`([A-Za-z0-9_/-][A-Za-z0-9_./-]*\\.(qsig|sig|sh|py))`");
    auto trimmed = [](std::string name) {
        while (!name.empty() && name.back() == '.') name.pop_back();  // a sentence's full stop
        return name;
    };
    for (std::sregex_iterator m(text.begin(), text.end(), samplePath), end; m != end; ++m)
        files.insert(samples + "/" + trimmed((*m)[1]));
    for (std::sregex_iterator m(text.begin(), text.end(), docPath), end; m != end; ++m)
        files.insert(docs + "/" + trimmed((*m)[1]));
    for (std::sregex_iterator m(text.begin(), text.end(), quotedName), end; m != end; ++m) {
        std::string name = (*m)[1];
        if (name.rfind("samples/", 0) != 0 && name.rfind("docs/", 0) != 0) files.insert(samples + "/" + name);
    }
    return files;
}

TEST_F(Installed, DocumentsNameOnlyInstalledFiles)
{
    std::string samples = *prefix + "/share/sigarbor/samples", docs = *prefix + "/share/doc/sigarbor";
    for (const std::string &document : {docs + "/cli.md", samples + "/README.md"}) {
        ASSERT_TRUE(std::filesystem::is_regular_file(document)) << document;
        std::set<std::string> named = NamedFiles(ReadText(document), samples, docs);
        EXPECT_EQ(named.count(samples + "/landcover-6.qsig"), 1u) << document << " seen to name no sample";
        for (const std::string &file : named) EXPECT_TRUE(std::filesystem::exists(file)) << document << " names " << file;
    }
    EXPECT_EQ(access((samples + "/make_samples.sh").c_str(), X_OK), 0) << "the script is not executable";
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

// The shipped libraries and the command need nothing of Qt's test library:
// the toolkit's driver API (used by `render`) is plain Qt Widgets.
TEST_F(Installed, ShippedFilesNeedNoQtTestLibrary)
{
    for (const char *file : {"lib/liborvui.so", "lib/liborvix.so", "lib/libsigarbor.so", "bin/sigarbor"}) {
        std::string path = *prefix + "/" + file;
        ASSERT_EQ(RunCommand("test -f " + path), 0) << file << " is not installed where expected";
        EXPECT_EQ(RunCommand("readelf -d " + path + " | grep NEEDED | grep -q Qt6Test"), 1) << file;
    }
    EXPECT_EQ(RunCommand("test -f " + *prefix + "/include/sigarbor/orvui_driver.h"), 0);
}

// GDAL and its dependencies load with the training module, when an image is
// read, not with every command.
TEST_F(Installed, OnlyTheTrainingModuleNeedsGdal)
{
    EXPECT_EQ(RunCommand("readelf -d " + *prefix + "/bin/sigarbor | grep NEEDED | grep -q libgdal"), 1);
    const std::string module = *prefix + "/lib/libsigarbor_training.so";
    ASSERT_EQ(RunCommand("test -f " + module), 0) << "the training module is not installed";
    EXPECT_EQ(RunCommand("readelf -d " + module + " | grep NEEDED | grep -q libgdal"), 0);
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
