// Atomic output files and progress notes for the batch command.
#include "apps/cli/render_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Temporary names a signal handler may have to remove; plain arrays, since
// the handler can only call async-signal-safe functions.
constexpr int maxPending = 16;
char pendingNames[maxPending][4096];
volatile sig_atomic_t pendingUsed[maxPending];

void RememberPending(const std::string &name)
{
    for (int i = 0; i < maxPending; ++i)
        if (!pendingUsed[i] && name.size() < sizeof pendingNames[i]) {
            std::memcpy(pendingNames[i], name.c_str(), name.size() + 1);
            pendingUsed[i] = 1;
            return;
        }
}

void ForgetPending(const std::string &name)
{
    for (int i = 0; i < maxPending; ++i)
        if (pendingUsed[i] && name == pendingNames[i]) pendingUsed[i] = 0;
}

void RemovePendingAndExit(int)
{
    for (int i = 0; i < maxPending; ++i)
        if (pendingUsed[i]) unlink(pendingNames[i]);
    _exit(2);
}

std::string FolderOf(const std::string &path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ExtensionOf(const std::string &base)
{
    size_t dot = base.rfind('.');
    return dot == std::string::npos || dot == 0 ? "" : base.substr(dot);
}

void WatchProgress(ProgressNote *note)
{
    std::unique_lock<std::mutex> guard(note->lock);
    if (note->ended.wait_for(guard, std::chrono::seconds(1), [note] { return note->finished; })) return;
    note->announced = true;
    std::fprintf(stderr, "%s: %s...\n", note->prefix.c_str(), note->step.c_str());
}

}  // namespace

bool AtomicOutputOpen(AtomicOutput *output, const std::string &target, std::string *error)
{
    struct stat info;
    if (stat(target.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        *error = "cannot write '" + target + "': it is a folder";
        return false;
    }
    // The final rename would put a plain file in place of a device, pipe or
    // socket (for root, /dev/null itself), and nothing would reach it.
    if (stat(target.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        *error = "cannot write '" + target + "': it is not a regular file";
        return false;
    }
    std::string base = BaseOf(target);
    std::string extension = ExtensionOf(base);
    std::string pattern = FolderOf(target) + "/." + base + ".XXXXXX" + extension;
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemps(name.data(), static_cast<int>(extension.size()));
    if (fd < 0) {
        *error = "cannot write '" + target + "': " + std::strerror(errno);
        return false;
    }
    close(fd);
    output->target = target;
    output->temp = name.data();
    RememberPending(output->temp);
    return true;
}

bool AtomicOutputCommit(AtomicOutput *output, std::string *error)
{
    // mkstemps made the file 0600; give it the permissions a new file would get.
    mode_t mask = umask(0);
    umask(mask);
    chmod(output->temp.c_str(), 0666 & ~mask);
    if (std::rename(output->temp.c_str(), output->target.c_str()) != 0) {
        *error = "cannot write '" + output->target + "': " + std::strerror(errno);
        AtomicOutputDiscard(output);
        return false;
    }
    ForgetPending(output->temp);
    output->temp.clear();
    return true;
}

void AtomicOutputDiscard(AtomicOutput *output)
{
    if (!output->temp.empty()) unlink(output->temp.c_str());
    ForgetPending(output->temp);
    output->temp.clear();
}

void AtomicOutputRemoveOnSignal()
{
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) std::signal(signalNumber, RemovePendingAndExit);
}

void ProgressNoteBegin(ProgressNote *note, const std::string &prefix, const std::string &step)
{
    note->prefix = prefix;
    note->step = step;
    note->finished = false;
    note->announced = false;
    note->start = std::chrono::steady_clock::now();
    note->watcher = std::thread(WatchProgress, note);
}

void ProgressNoteEnd(ProgressNote *note)
{
    {
        std::lock_guard<std::mutex> guard(note->lock);
        note->finished = true;
    }
    note->ended.notify_one();
    note->watcher.join();
    if (!note->announced) return;
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - note->start).count();
    std::fprintf(stderr, "%s: %s done in %.1f s\n", note->prefix.c_str(), note->step.c_str(), seconds);
}
