// Two things a batch command owes its user: outputs that appear whole or
// not at all (intermediate files included), and a note on standard error
// when a step is slow.
#ifndef SIGARBOR_APPS_RENDER_SUPPORT_H
#define SIGARBOR_APPS_RENDER_SUPPORT_H

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

// Writes bytes to name through the host's replace-on-close files: name
// changes only if all of them reach the disk. False and a message naming
// name (with the system's reason) on failure.
bool WriteOutputFile(const std::string &name, std::string_view bytes, std::string *error);

// A private folder for intermediate files no user asked for; removed (with
// the files named in it) by ScratchFolderRemove and on an interrupt.
struct ScratchFolder {
    std::string path;  // "" when none was made
};
// Creates the folder in $TMPDIR (or /tmp); false and a message on failure.
bool ScratchFolderMake(ScratchFolder *folder, std::string *error);
// The name of file inside the folder; files made there are removed with it.
std::string ScratchFolderFile(const ScratchFolder *folder, const std::string &file);
void ScratchFolderRemove(ScratchFolder *folder);

// From now on an interrupt (SIGINT, SIGTERM, SIGHUP) removes every temporary
// of a replacing file still open and the scratch folder's files, and ends
// the process with status 2.
void RemoveTemporariesOnSignal();

// Prints "PREFIX: STEP..." on standard error if the step is still running
// after a second, and how long it took once it ends. Construct before the
// step, call ProgressNoteEnd after it.
struct ProgressNote {
    std::string prefix;
    std::string step;
    std::mutex lock;
    std::condition_variable ended;
    bool finished = false;
    bool announced = false;
    std::chrono::steady_clock::time_point start;
    std::thread watcher;
};
void ProgressNoteBegin(ProgressNote *note, const std::string &prefix, const std::string &step);
void ProgressNoteEnd(ProgressNote *note);

#endif
