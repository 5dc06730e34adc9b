// datapath.cpp: where scripts, icons and cursor images are found.
//
// Order: <executable dir>/../share/sigarbor, the build tree's data directory,
// then each directory of ORVUI_DATA_PATH left to right. The program's own
// data comes first so that the environment adds files but cannot replace the
// program's window scripts.
#include "internal.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdlib>
#include <unistd.h>

#ifndef ORVUI_BUILD_DATA_DIR
#define ORVUI_BUILD_DATA_DIR ""
#endif

namespace orvui {

namespace {

// /proc/self/exe works before (and without) a QCoreApplication.
std::string ExecutableDirectory()
{
    char buffer[4096];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return "";
    buffer[n] = '\0';
    return QFileInfo(QString::fromLocal8Bit(buffer)).absolutePath().toStdString();
}

void AddDirectory(std::vector<std::string> &dirs, const std::string &dir)
{
    if (dir.empty()) return;
    std::string clean = QDir::cleanPath(QString::fromStdString(dir)).toStdString();
    for (auto &d : dirs)
        if (d == clean) return;
    dirs.push_back(clean);
}

std::vector<std::string> ComputeDirectories()
{
    std::vector<std::string> dirs;
    std::string exe = ExecutableDirectory();
    if (!exe.empty()) AddDirectory(dirs, exe + "/../share/sigarbor");
    AddDirectory(dirs, ORVUI_BUILD_DATA_DIR);
    if (const char *env = std::getenv("ORVUI_DATA_PATH")) {
        std::string all = env;
        size_t start = 0;
        for (;;) {
            size_t colon = all.find(':', start);
            AddDirectory(dirs, all.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
            if (colon == std::string::npos) break;
            start = colon + 1;
        }
    }
    return dirs;
}

}  // namespace

// Read at every call: a test may change ORVUI_DATA_PATH between lookups.
const std::vector<std::string> &DataDirectories()
{
    static std::vector<std::string> dirs;
    dirs = ComputeDirectories();
    return dirs;
}

std::string JoinedDataPath()
{
    std::string joined;
    for (auto &d : DataDirectories()) joined += (joined.empty() ? "" : ":") + d;
    return joined;
}

std::string FindDataFile(const std::string &name)
{
    if (name.empty()) return "";
    if (name.find('/') != std::string::npos) return QFileInfo::exists(QString::fromStdString(name)) ? name : "";
    for (auto &d : DataDirectories()) {
        std::string candidate = d + "/" + name;
        if (QFileInfo(QString::fromStdString(candidate)).isFile()) return candidate;
    }
    return "";
}

}  // namespace orvui
