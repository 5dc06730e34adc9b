/*
 * Resolves the folders tests read from and makes the scratch folders they write to. Each base
 * folder comes from an environment variable or a compiled-in path, and the sample and binary paths
 * build on those. Scratch folders go into one list, which an exit handler walks to delete them.
 */
#include "tests/support/paths.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

std::string FromEnvironment(const char *variable, const char *fallback)
{
    const char *dir = std::getenv(variable);
    // A variable set to an empty string counts as unset.
    return dir && *dir ? dir : fallback;
}

std::vector<std::string> &MadeFolders()
{
    static std::vector<std::string> folders;
    return folders;
}

void RemoveMadeFolders()
{
    std::error_code ignored;
    for (const std::string &folder : MadeFolders()) std::filesystem::remove_all(folder, ignored);
}

}  // namespace

std::string SourceDir() { return FromEnvironment("SIGARBOR_SOURCE_DIR", SIGARBOR_TEST_SOURCE_DIR); }

std::string BinaryDir() { return FromEnvironment("SIGARBOR_BINARY_DIR", SIGARBOR_TEST_BINARY_DIR); }

std::string SharedDataDir() { return FromEnvironment("SIGARBOR_SHARED_DIR", SIGARBOR_TEST_SOURCE_DIR "/tests/data/shared"); }

std::string SharedPath(const std::string &relative) { return SharedDataDir() + "/" + relative; }

std::string SamplePath(const std::string &name) { return SourceDir() + "/samples/" + name; }

std::string SigarborBinary() { return BinaryDir() + "/bin/sigarbor"; }

std::string TempDir()
{
    char pattern[] = "/tmp/sigarbor-test-XXXXXX";
    const char *dir = mkdtemp(pattern);
    if (!dir) return "/tmp";
    // Calling MadeFolders() before atexit builds the static list first, so at exit the handler
    // runs before the list is destroyed.
    if (MadeFolders().empty()) std::atexit(RemoveMadeFolders);
    MadeFolders().push_back(dir);
    return dir;
}

std::string SampleTestName(const std::string &file)
{
    // Cuts at the first dot, so "a-b.c.qsig" gives "a_b"; a name without a dot stays whole.
    std::string name = file.substr(0, file.find('.'));
    for (char &c : name)
        if (c == '-') c = '_';
    return name;
}
