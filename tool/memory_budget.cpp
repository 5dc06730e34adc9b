// The memory budget. Checked before the matrix is allocated, so that a set
// too large is refused with a message instead of being half computed, and
// a system that overcommits does not kill the process half-way.
#include "tool/memory_budget.h"

#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

// Zero means that no budget was set, and MemoryBudget then goes on to the environment and the
// physical memory.
std::atomic<size_t> setBudget{0};

size_t PhysicalMemory(void)
{
    long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return (size_t)1 << 32;  // unknown: 4 GB
    return (size_t)pages * (size_t)pageSize;
}

struct Unit {
    const char *suffix;
    double factor;
};

constexpr Unit units[] = {
    {"", 1.0},       {"b", 1.0},         {"k", 1e3},         {"kb", 1e3},  {"m", 1e6},
    {"mb", 1e6},     {"g", 1e9},         {"gb", 1e9},        {"t", 1e12},  {"tb", 1e12},
    {"kib", 1024.0}, {"mib", 1048576.0}, {"gib", 1073741824.0}, {"tib", 1099511627776.0},
};

// "40,000"
void Grouped(int n, char *text, size_t size)
{
    // The longest int has 11 characters with its sign, so 16 holds any n and its terminator.
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", n);
    size_t length = std::strlen(digits), out = 0;
    // Each round may write a comma and a digit, and the terminator must still fit after them,
    // hence the 2.
    for (size_t i = 0; i < length && out + 2 < size; ++i) {
        // A comma goes in where the digits left are a multiple of three: for 40000 that is i = 2,
        // with three digits to come, giving "40,000".
        if (i > 0 && (length - i) % 3 == 0) text[out++] = ',';
        text[out++] = digits[i];
    }
    text[out] = '\0';
}

void Report(QErrReport **slot, const char *message)
{
    if (slot) *slot = qerr_CreateErrorReport("AllocateDistanceMatrix", 1, 2, *slot, message, 0);
}

void Need(int n, double bytes, const char *what, char *text, size_t size)
{
    char count[16], amount[32];
    Grouped(n, count, sizeof count);
    FormatMemorySize(bytes, amount, sizeof amount);
    std::snprintf(text, size, "%s signatures need %s for %s", count, amount, what);
}

}  // namespace

size_t MemoryBudget(void)
{
    size_t set = setBudget.load(std::memory_order_relaxed);
    if (set > 0) return set;
    size_t fromEnvironment = 0;
    const char *text = std::getenv("SIGARBOR_MEMORY_BUDGET");
    // Text that does not parse is passed over silently, and the physical memory decides.
    if (text && ParseMemorySize(text, &fromEnvironment)) return fromEnvironment;
    // Dividing first keeps the product from overflowing; the truncation costs less than four
    // bytes' worth of quarters.
    return PhysicalMemory() / 4 * 3;
}

void SetMemoryBudget(size_t bytes) { setBudget.store(bytes); }

bool ParseMemorySize(const char *text, size_t *bytes)
{
    if (!text) return false;
    char *end = nullptr;
    double value = std::strtod(text, &end);
    // The negated comparison also refuses NaN, and the last test refuses "inf" and numbers too
    // large for a double.
    if (end == text || !(value > 0.0) || !std::isfinite(value)) return false;
    while (*end == ' ') ++end;
    for (const Unit &u : units)
        if (!strcasecmp(end, u.suffix)) {
            double total = value * u.factor;
            // A total below one byte would truncate to 0, which SetMemoryBudget takes as "restore
            // the default". The upper limit lies just under 2^64, about 1.845e19, so the
            // conversion to a 64-bit size_t stays defined.
            if (!(total >= 1.0) || total > 1.8e19) return false;
            *bytes = (size_t)total;
            return true;
        }
    return false;
}

void FormatMemorySize(double bytes, char *text, size_t size)
{
    static const Unit steps[] = {{"TB", 1e12}, {"GB", 1e9}, {"MB", 1e6}, {"kB", 1e3}};
    // The steps run from large to small, so the first that fits is the largest unit giving a value
    // of at least 1.
    for (const Unit &u : steps)
        if (bytes >= u.factor) {
            double value = bytes / u.factor;
            // One decimal is kept only below 10: 6.4e9 prints as "6.4 GB", 12.8e9 as "13 GB".
            std::snprintf(text, size, value < 10.0 ? "%.1f %s" : "%.0f %s", value, u.suffix);
            return;
        }
    std::snprintf(text, size, "%.0f bytes", bytes);
}

bool FitsMemoryBudget(int n, double bytes, const char *what, QErrReport **slot)
{
    // Read once, so that the message names the same limit the request was compared with, even if
    // another thread sets a new one meanwhile.
    const size_t budget = MemoryBudget();
    if (bytes <= (double)budget) return true;
    char need[160], limit[32], message[400];
    Need(n, bytes, what, need, sizeof need);
    FormatMemorySize((double)budget, limit, sizeof limit);
    std::snprintf(message, sizeof message,
                  "%s; the memory budget is %s (SIGARBOR_MEMORY_BUDGET or the command line's --memory sets it)",
                  need, limit);
    Report(slot, message);
    return false;
}

void ReportNoMemory(int n, double bytes, const char *what, QErrReport **slot)
{
    char need[160], message[300];
    Need(n, bytes, what, need, sizeof need);
    std::snprintf(message, sizeof message, "%s; the system could not give that much memory", need);
    Report(slot, message);
}
