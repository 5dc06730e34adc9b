// A progress bar on standard error for long reads, drawn only when standard
// error is a terminal, so that pipes and logs see nothing but results.
#ifndef SIGARBOR_APPS_PROGRESS_BAR_H
#define SIGARBOR_APPS_PROGRESS_BAR_H

#include <cstdint>

struct ProgressBar {
    const char *prefix;  // "sigarbor train"
    bool enabled;        // a terminal and not --quiet
    int shown;           // last percentage drawn, -1 before the first
};

// enabled is false when quiet or standard error is no terminal.
void ProgressBarInit(ProgressBar *bar, const char *prefix, bool quiet);
// A TrainProgress callback; data is the ProgressBar.
void ProgressBarUpdate(int64_t done, int64_t total, void *data);
// Ends the bar's line, if one was drawn.
void ProgressBarFinish(ProgressBar *bar);

#endif
