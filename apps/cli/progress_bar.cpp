// The terminal progress bar.
#include "apps/cli/progress_bar.h"

#include <unistd.h>

#include <cstdio>

void ProgressBarInit(ProgressBar *bar, const char *prefix, bool quiet)
{
    bar->prefix = prefix;
    bar->enabled = !quiet && isatty(STDERR_FILENO);
    bar->shown = -1;
}

void ProgressBarUpdate(int64_t done, int64_t total, void *data)
{
    ProgressBar *bar = static_cast<ProgressBar *>(data);
    if (!bar->enabled || total <= 0) return;
    int percent = static_cast<int>(100 * done / total);
    // Progress within the same whole percent draws nothing, so frequent callbacks stay cheap.
    if (percent == bar->shown) return;
    bar->shown = percent;
    constexpr int width = 40;
    char cells[width + 1];
    // Integer division rounds down: 37 percent gives 37 * 40 / 100 = 14 filled cells, and only 100
    // fills all 40.
    for (int i = 0; i < width; i++) cells[i] = i < percent * width / 100 ? '#' : '.';
    cells[width] = '\0';
    std::fprintf(stderr, "\r%s: [%s] %3d%%", bar->prefix, cells, percent);
    std::fflush(stderr);
}

void ProgressBarFinish(ProgressBar *bar)
{
    // A shown of -1 means no bar was drawn, so no stray newline is printed.
    if (bar->enabled && bar->shown >= 0) std::fputc('\n', stderr);
    bar->shown = -1;
}
