// How much memory the distance matrix may take. The budget is the one set by
// SetMemoryBudget (the command line's --memory), else SIGARBOR_MEMORY_BUDGET
// from the environment, else three quarters of the physical memory.
#ifndef SIGARBOR_TOOL_MEMORY_BUDGET_H
#define SIGARBOR_TOOL_MEMORY_BUDGET_H

#include <cstddef>

#include "orvix.h"

// Bytes; never 0.
size_t MemoryBudget(void);
// 0 restores the default.
void SetMemoryBudget(size_t bytes);
// "6400000000", "6.4G", "512M", "2GiB", "100k": decimal units K M G T and
// binary KiB MiB GiB TiB (case does not matter), a plain number in bytes.
// False (bytes untouched) for anything else, zero included.
bool ParseMemorySize(const char *text, size_t *bytes);
// "6.4 GB", "400 MB", "512 bytes": for messages, decimal units.
void FormatMemorySize(double bytes, char *text, size_t size);

// Bytes of the packed matrix of n signatures.
inline double PackedMatrixBytes(int n) { return n > 1 ? (double)n * (n - 1) / 2 * sizeof(double) : 0.0; }

// True when bytes fit the budget; otherwise false with a report in *slot
// (slot may be NULL): "40,000 signatures need 6.4 GB for the distance
// matrix; the memory budget is 4.8 GB ...". what names the use ("the
// distance matrix").
bool FitsMemoryBudget(int n, double bytes, const char *what, QErrReport **slot);
// The report for an allocation the system refused.
void ReportNoMemory(int n, double bytes, const char *what, QErrReport **slot);

#endif
