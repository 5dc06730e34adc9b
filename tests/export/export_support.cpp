/*
 * Gives the export tests their scratch folders, report texts, renderings and picture comparison. A
 * rendering goes through an external program into a PNG, which the test loads as a QImage;
 * DarkMask reduces it to dark and other pixels, and ExpectMasksAgree compares two such masks by
 * calling MatchMasks in both directions. The renderers return the program's status and output for
 * the test to check.
 */
#include "export_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "orvix.h"

std::vector<std::string> FilesIn(const std::string &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    // Directory order is unspecified; sorting lets tests compare against a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

std::string MakeScratchFolder(const std::string &tag)
{
    auto folder = std::filesystem::temp_directory_path() / ("export_" + tag + "_" + std::to_string(getpid()));
    // The process id can recur, so files left by an earlier run are cleared first.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder.string();
}

void RemoveScratchFolder(const std::string &folder)
{
    if (getenv("EXPORT_TEST_KEEP")) return;  // to look at the files of a failing test
    std::error_code ignored;
    // A folder of mode 0555 would refuse the removal of its entries. Rights are restored from the
    // top down: the iterator enters a subfolder after the loop body has opened it up.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ignored);
    for (const auto &entry : std::filesystem::recursive_directory_iterator(folder, ignored))
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(folder, ignored);
}

ReadOnlyFolder MakeReadOnlyFolder(const std::string &parent)
{
    std::string folder = parent + "/readonly";
    std::filesystem::create_directory(folder);
    chmod(folder.c_str(), 0555);
    for (const std::string &candidate : {folder, std::string("/sys")}) {
        std::string probe = candidate + "/.probe";
        // Tries a real creation because mode bits do not stop root. O_EXCL ensures that the file
        // unlinked below is one made here.
        int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0) return {candidate, std::strerror(errno)};
        close(fd);
        unlink(probe.c_str());
    }
    return {};
}

std::string TakeReport(QErrReport **slot)
{
    if (!*slot) return "";
    char *text = qerr_FormatErrorReport(*slot);
    std::string result = text ? text : "";
    qmsc_HeapFree(text);
    qerr_DeleteErrorReportEx(slot);
    return result;
}

CommandRun RenderPostScript(const std::string &file, const std::string &png, bool eps)
{
    // One alpha bit turns antialiasing off, giving hard edges to compare. Error output joins the
    // normal output, so a test can demand that out is empty.
    std::string command = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r72 -dTextAlphaBits=1 "
                          "-dGraphicsAlphaBits=1 ";
    if (eps) command += "-dEPSCrop ";
    return RunAndCapture(command + "-sOutputFile=" + ShellQuote(png) + " " + ShellQuote(file) + " 2>&1");
}

CommandRun RenderSvg(const std::string &file, const std::string &png)
{
    // The background matters: DarkMask ignores alpha, so transparent pixels with zero channels
    // would count as dark.
    return RunAndCapture("rsvg-convert --dpi-x 72 --dpi-y 72 --background-color white -o " + ShellQuote(png) + " " +
                      ShellQuote(file) + " 2>&1");
}

std::vector<std::vector<bool>> DarkMask(const QImage &image, int threshold)
{
    std::vector<std::vector<bool>> mask(image.height(), std::vector<bool>(image.width()));
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            QRgb p = image.pixel(x, y);
            // At threshold 110 black is dark, while face grey 0x99 (153) and pure blue are not.
            mask[y][x] = qRed(p) < threshold && qGreen(p) < threshold && qBlue(p) < threshold;
        }
    return mask;
}

MaskMatch MatchMasks(const std::vector<std::vector<bool>> &a, const std::vector<std::vector<bool>> &b, int dx,
                     int dy, int radius)
{
    int dark = 0, covered = 0;
    int bh = static_cast<int>(b.size());
    for (int y = 0; y < static_cast<int>(a.size()); ++y)
        for (int x = 0; x < static_cast<int>(a[y].size()); ++x) {
            if (!a[y][x]) continue;
            ++dark;
            bool found = false;
            for (int v = -radius; v <= radius && !found; ++v)
                for (int u = -radius; u <= radius && !found; ++u) {
                    // With dx = dy = 5 and radius 1, pixel (10, 20) of a looks at x 14 to 16 and y
                    // 24 to 26 of b. Positions outside b never match, yet the pixel still counts
                    // as dark.
                    int by = y + dy + v, bx = x + dx + u;
                    if (by >= 0 && by < bh && bx >= 0 && bx < static_cast<int>(b[by].size()) && b[by][bx])
                        found = true;
                }
            if (found) ++covered;
        }
    // A mask without dark pixels counts as fully covered, so callers must check darkPixels too.
    return {dark ? static_cast<double>(covered) / dark : 1.0, dark};
}

void ExpectMasksAgree(const std::vector<std::vector<bool>> &screen, const std::vector<std::vector<bool>> &other,
                      int dx, int dy, int radius, int leastDark)
{
    // The first direction finds screen ink missing from the other picture, the second finds extra
    // ink there, hence the negated shift. The leastDark check keeps a blank screen from passing.
    // Of 1000 dark pixels, 981 matches pass and 980 do not.
    MaskMatch screenInOther = MatchMasks(screen, other, dx, dy, radius);
    MaskMatch otherInScreen = MatchMasks(other, screen, -dx, -dy, radius);
    EXPECT_GT(screenInOther.darkPixels, leastDark);
    EXPECT_GT(screenInOther.covered, 0.98) << "of " << screenInOther.darkPixels << " dark pixels on screen";
    EXPECT_GT(otherInScreen.covered, 0.98) << "of " << otherInScreen.darkPixels << " dark pixels drawn";
}
