// Helpers of the export tests: scratch folders, files, external programs
// (Ghostscript, xmllint, rsvg-convert) and image comparison.
#ifndef TESTS_EXPORT_EXPORT_SUPPORT_H
#define TESTS_EXPORT_EXPORT_SUPPORT_H

#include <QImage>
#include <string>
#include <vector>

#include "tests/support/commands.h"

std::vector<std::string> FilesIn(const std::string &folder);

// A folder of its own for each test, removed afterwards (kept when the
// environment sets EXPORT_TEST_KEEP).
std::string MakeScratchFolder(const std::string &tag);
void RemoveScratchFolder(const std::string &folder);

// A folder that takes no new file, and the reason the system gives: a
// folder of mode 0555 in parent, or /sys for root, whom modes do not stop.
// path is empty when no such folder could be found.
struct ReadOnlyFolder {
    std::string path;
    std::string reason;
};
ReadOnlyFolder MakeReadOnlyFolder(const std::string &parent);

// Report chain as text, or "" for none; deletes the report.
struct QErrReport;
std::string TakeReport(QErrReport **slot);

// Renders PostScript/EPS with Ghostscript at 72 dpi (one point per pixel)
// into png; EPS is cropped to its bounding box.
CommandRun RenderPostScript(const std::string &file, const std::string &png, bool eps);
// Renders SVG at 72 dpi on a white background.
CommandRun RenderSvg(const std::string &file, const std::string &png);

// Pixels whose three channels all lie below threshold, as a mask.
std::vector<std::vector<bool>> DarkMask(const QImage &image, int threshold = 110);

// Share of the dark pixels of a (shifted by dx, dy into b) that have a dark
// pixel of b within radius, and the count of dark pixels of a.
struct MaskMatch {
    double covered;
    int darkPixels;
};
MaskMatch MatchMasks(const std::vector<std::vector<bool>> &a, const std::vector<std::vector<bool>> &b, int dx,
                     int dy, int radius);

// The agreement the picture comparisons ask for: at least 98% of the dark
// pixels of each mask have a dark pixel of the other within radius, with
// screen's (x, y) at other's (x + dx, y + dy); screen holds more than
// leastDark dark pixels.
void ExpectMasksAgree(const std::vector<std::vector<bool>> &screen, const std::vector<std::vector<bool>> &other,
                      int dx, int dy, int radius, int leastDark);

#endif
