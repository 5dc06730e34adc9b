// Two things a batch command owes its user: outputs that appear whole or
// not at all, and a note on standard error when a step is slow.
#ifndef SIGARBOR_APPS_RENDER_SUPPORT_H
#define SIGARBOR_APPS_RENDER_SUPPORT_H

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

// An output file written under a temporary name in its target's folder (so
// that the final rename cannot cross file systems) and renamed on success.
struct AtomicOutput {
    std::string target;  // the name the user asked for
    std::string temp;    // the hidden name written first; "" once committed or discarded
};

// Creates the temporary file, which proves the folder writable. The temp
// name keeps the target's extension. False and a message on failure.
bool AtomicOutputOpen(AtomicOutput *output, const std::string &target, std::string *error);
// Renames the temporary file to the target; false and a message on failure.
bool AtomicOutputCommit(AtomicOutput *output, std::string *error);
// Removes the temporary file, if any.
void AtomicOutputDiscard(AtomicOutput *output);
// From now on an interrupt (SIGINT, SIGTERM, SIGHUP) removes every
// temporary file still open and ends the process with status 2.
void AtomicOutputRemoveOnSignal();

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
