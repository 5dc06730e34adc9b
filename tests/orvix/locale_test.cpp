// Numbers in files and scripts are written and read the same way whatever
// locale the host process runs in.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "orvix.h"

namespace {

// Compiles a decimal-comma locale into a private directory; empty when the
// machine lacks the locale sources.
std::string CommaLocaleDirectory()
{
    std::string dir = (std::filesystem::temp_directory_path() / "orvix-locale-test").string();
    std::filesystem::create_directories(dir);
    std::string command = "localedef -i de_DE -f UTF-8 '" + dir + "/de_DE.UTF-8' >/dev/null 2>&1";
    // The path is returned only when localedef exits with 0, so the caller can take an empty
    // string as a reason to skip.
    return std::system(command.c_str()) == 0 ? dir : std::string();
}

}  // namespace

TEST(Locale, FormattedNumbersIgnoreADecimalCommaLocale)
{
    std::string dir = CommaLocaleDirectory();
    if (dir.empty()) GTEST_SKIP() << "localedef could not build de_DE.UTF-8 (package locales missing)";
    // The C library looks for locales under LOCPATH, so it must be set before setlocale.
    setenv("LOCPATH", dir.c_str(), 1);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    char probe[16];
    // Without this check the test could pass under a locale that uses a point and prove nothing.
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    ASSERT_STREQ(probe, "0,5") << "the locale under test must use a decimal comma";

    char buffer[32];
    qfio_Sprintf(buffer, sizeof buffer, "%8.4lf", 2.5);
    double width = 0.0;
    // A scan that followed the locale would stop at the point and give 7.
    int assigned = qfio_Sscanf("7.5", "%lf", &width);
    QErrReport *slot = nullptr;
    char *text = qstr_Sprintf(nullptr, "%g setgray", &slot, 0.25);
    std::string path = dir + "/numbers.ps";
    QFile *file = qfio_Open(path.c_str(), "w+", &slot);
    ASSERT_NE(file, nullptr);
    qfio_Fprintf(file, "%f %f moveto", 1.5, 2.25);
    qfio_Close(file, &slot);

    // Everything above ran under the comma locale; the results are compared only after the process
    // is back to normal, so a failed check cannot leave the locale changed for later tests.
    std::setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");
    EXPECT_STREQ(buffer, "  2.5000");
    EXPECT_EQ(assigned, 1);
    EXPECT_EQ(width, 7.5);
    EXPECT_STREQ(text, "0.25 setgray");
    qmsc_HeapFree(text);
    FILE *in = std::fopen(path.c_str(), "r");
    char line[64] = {};
    ASSERT_NE(std::fgets(line, sizeof line, in), nullptr);
    std::fclose(in);
    EXPECT_STREQ(line, "1.500000 2.250000 moveto");
    // One slot served all the calls, so null here means that none of them reported an error.
    EXPECT_EQ(slot, nullptr);
}
