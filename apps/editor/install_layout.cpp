// Locating the executable and the bundled samples.
#include "apps/editor/install_layout.h"

#include <unistd.h>

#include <climits>

#ifndef SIGARBOR_SOURCE_SAMPLES
// Finds the folder of the running executable through /proc and looks for the sample relative to
// it, then in a source folder fixed at compile time; a path is returned after a check that it can
// be read.
#define SIGARBOR_SOURCE_SAMPLES ""
#endif

const char bundledSampleName[] = "landcover-6.qsig";

std::string ExecutableFolder()
{
    char buffer[PATH_MAX];
    // readlink adds no terminating null, so the returned length bounds the string.
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) return "";
    std::string path(buffer, static_cast<size_t>(length));
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

std::string BundledSamplePath()
{
    std::string installed = ExecutableFolder() + "/../share/sigarbor/samples/" + bundledSampleName;
    if (access(installed.c_str(), R_OK) == 0) return installed;
    std::string source = std::string(SIGARBOR_SOURCE_SAMPLES) + "/" + bundledSampleName;
    if (*SIGARBOR_SOURCE_SAMPLES && access(source.c_str(), R_OK) == 0) return source;
    return "";
}
