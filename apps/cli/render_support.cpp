// Output files, scratch files and progress notes for the batch command.
#include "apps/cli/render_support.h"
#include "apps/editor/error_text.h"
#include "orvix.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The scratch folder and the one intermediate file a signal handler may have
// to remove; plain arrays, since the handler may only call async-signal-safe
// functions.
char scratchFolder[4096];
char scratchFile[4096];

void RemoveTemporariesAndExit(int)
{
    qfio_RemoveTemporaries();
    // An empty name means there is nothing to remove. The file goes before its folder, since rmdir
    // removes only empty folders.
    if (scratchFile[0]) unlink(scratchFile);
    if (scratchFolder[0]) rmdir(scratchFolder);
    // Unlike exit, _exit runs no exit handlers and flushes no streams, which would not be
    // async-signal-safe here.
    _exit(2);
}

void CopyName(char (&to)[4096], const std::string &from)
{
    if (from.size() >= sizeof to) return;
    std::memcpy(to, from.c_str(), from.size() + 1);
}

void WatchProgress(ProgressNote *note)
{
    std::unique_lock<std::mutex> guard(note->lock);
    // Waits up to one second for ProgressNoteEnd. The predicate covers spurious wake-ups and a
    // step that finished before this wait began; a timeout with finished still false leads to the
    // announcement.
    if (note->ended.wait_for(guard, std::chrono::seconds(1), [note] { return note->finished; })) return;
    note->announced = true;
    std::fprintf(stderr, "%s: %s...\n", note->prefix.c_str(), note->step.c_str());
}

}  // namespace

bool WriteOutputFile(const std::string &name, std::string_view bytes, std::string *error)
{
    QErrReport *report = nullptr;
    QFile *file = qfio_OpenReplacing(name.c_str(), &report);
    if (file) qfio_Write(file, bytes.data(), bytes.size());
    // Success needs a close that returns 0 and leaves no report; a failed open skips both
    // conditions and ends in the same error text.
    if (file && qfio_Close(file, &report) == 0 && !report) return true;
    *error = TakeUserText(&report, "cannot write '" + name + "'");
    return false;
}

bool ScratchFolderMake(ScratchFolder *folder, std::string *error)
{
    const char *base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/sigarbor-XXXXXX";
    // mkdtemp replaces the X characters in place, so it gets a writable, terminated copy of the
    // pattern.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) {
        *error = "cannot make a scratch folder in '" + pattern.substr(0, pattern.rfind('/')) + "': " +
                 std::strerror(errno);
        return false;
    }
    folder->path = name.data();
    CopyName(scratchFolder, folder->path);
    return true;
}

std::string ScratchFolderFile(const ScratchFolder *folder, const std::string &file)
{
    std::string path = folder->path + "/" + file;
    // The signal handler and ScratchFolderRemove know one file only: a second call replaces the
    // remembered name.
    CopyName(scratchFile, path);
    return path;
}

void ScratchFolderRemove(ScratchFolder *folder)
{
    // An empty path means no folder was made or it is already removed, so this may be called on
    // every way out.
    if (folder->path.empty()) return;
    if (scratchFile[0]) unlink(scratchFile);
    rmdir(folder->path.c_str());
    scratchFile[0] = scratchFolder[0] = '\0';
    folder->path.clear();
}

void RemoveTemporariesOnSignal()
{
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) std::signal(signalNumber, RemoveTemporariesAndExit);
}

void ProgressNoteBegin(ProgressNote *note, const std::string &prefix, const std::string &step)
{
    note->prefix = prefix;
    note->step = step;
    note->finished = false;
    note->announced = false;
    note->start = std::chrono::steady_clock::now();
    // Started last because the watcher reads the fields set above. The note must stay in place
    // until ProgressNoteEnd has joined the thread.
    note->watcher = std::thread(WatchProgress, note);
}

void ProgressNoteEnd(ProgressNote *note)
{
    {
        std::lock_guard<std::mutex> guard(note->lock);
        note->finished = true;
    }
    note->ended.notify_one();
    // After the join the watcher can no longer write announced, so it is read without the lock.
    // Steps that ended within the second print nothing.
    note->watcher.join();
    if (!note->announced) return;
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - note->start).count();
    std::fprintf(stderr, "%s: %s done in %.1f s\n", note->prefix.c_str(), note->step.c_str(), seconds);
}
