// The memory budget of a process: one figure for every large block a
// computation asks for (the distance matrix, the records a file's counts
// call for), checked before the block is sized, so that what is too large
// is refused with a message instead of being half computed, and a system
// that overcommits does not kill the process half-way.
#include "orvix.h"

#include <strings.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Decides whether a computation may ask for a block of a given size, and words the refusal. The
// budget is the value stored here if nonzero, else the one from the environment, else three
// quarters of physical memory. qmsc_FitsMemoryBudget compares one request with it and reports an
// excess, while qmsc_ReportNoMemory uses the same wording for an allocation that failed. Requests
// are not added up: each is judged alone against the full budget.
std::atomic<size_t> setBudget{0};

size_t PhysicalMemory()
{
    long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return (size_t)1 << 32; /* unknown: 4 GB */
    return (size_t)pages * (size_t)pageSize;
}

struct Unit {
    const char *suffix;
    double factor;
};

// Short suffixes are decimal and the "ib" ones binary: "2k" is 2000 bytes, "2KiB" is 2048. The
// empty suffix makes a bare number a count of bytes.
constexpr Unit units[] = {
    {"", 1.0},       {"b", 1.0},         {"k", 1e3},            {"kb", 1e3},  {"m", 1e6},
    {"mb", 1e6},     {"g", 1e9},         {"gb", 1e9},           {"t", 1e12},  {"tb", 1e12},
    {"kib", 1024.0}, {"mib", 1048576.0}, {"gib", 1073741824.0}, {"tib", 1099511627776.0},
};

/* "40,000" */
void Grouped(int64_t n, char *text, size_t size)
{
    char digits[24];
    std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(n));
    size_t length = std::strlen(digits), out = 0;
    // One pass may write a comma and a digit, and the terminator follows, hence the two spare
    // places.
    for (size_t i = 0; i < length && out + 2 < size; ++i) {
        // A comma goes in where the digits left are a multiple of three: 40000 has five, so at i =
        // 2 three remain and the result is 40,000. The sign test keeps -400 from becoming -,400.
        if (i > 0 && digits[i - 1] != '-' && (length - i) % 3 == 0) text[out++] = ',';
        text[out++] = digits[i];
    }
    text[out] = '\0';
}

/* "40,000 signatures need 6.4 GB for the distance matrix" */
void Need(double bytes, int64_t count, const char *counted, const char *purpose, char *text, size_t size)
{
    char number[32], amount[32];
    Grouped(count, number, sizeof number);
    qmsc_FormatMemorySize(bytes, amount, sizeof amount);
    std::snprintf(text, size, "%s %s need %s %s", number, counted, amount, purpose);
}

void Report(QErrReport **slot, const char *origin, const char *message)
{
    // The older report becomes the cause of the new one, so it stays in the chain.
    if (slot) *slot = qerr_CreateErrorReport(origin, 1, 2, *slot, message, 0);
}

} // namespace

extern "C" size_t qmsc_MemoryBudget(void)
{
    size_t set = setBudget.load(std::memory_order_relaxed);
    if (set > 0) return set;
    size_t fromEnvironment = 0;
    // An unset or unreadable variable makes the parser return 0, and the physical memory decides.
    if (qmsc_ParseMemorySize(std::getenv("SIGARBOR_MEMORY_BUDGET"), &fromEnvironment)) return fromEnvironment;
    return PhysicalMemory() / 4 * 3;
}

// Setting 0 withdraws the figure, and the environment or the physical memory counts again.
extern "C" void qmsc_SetMemoryBudget(size_t bytes) { setBudget.store(bytes); }

extern "C" int qmsc_ParseMemorySize(const char *text, size_t *bytes)
{
    if (!text) return 0;
    char *end = nullptr;
    double value = std::strtod(text, &end);
    // Written as a negated comparison so that NaN is refused along with zero and negative numbers.
    if (end == text || !(value > 0.0) || !std::isfinite(value)) return 0;
    while (*end == ' ') ++end;
    for (const Unit &u : units)
        if (!strcasecmp(end, u.suffix)) {
            double total = value * u.factor;
            // Less than one byte would truncate to 0, and 1.8e19 lies just below 2^64, so the cast
            // to a 64-bit size_t stays in range.
            if (!(total >= 1.0) || total > 1.8e19) return 0;
            *bytes = (size_t)total;
            return 1;
        }
    return 0;
}

extern "C" void qmsc_FormatMemorySize(double bytes, char *text, size_t size)
{
    static const Unit steps[] = {{"TB", 1e12}, {"GB", 1e9}, {"MB", 1e6}, {"kB", 1e3}};
    for (const Unit &u : steps)
        if (bytes >= u.factor) {
            double value = bytes / u.factor;
            // One decimal is shown only below ten units: 6.4e9 gives "6.4 GB", 64e9 gives "64 GB".
            std::snprintf(text, size, value < 10.0 ? "%.1f %s" : "%.0f %s", value, u.suffix);
            return;
        }
    std::snprintf(text, size, "%.0f bytes", bytes);
}

extern "C" int qmsc_FitsMemoryBudget(double bytes, int64_t count, const char *counted, const char *purpose,
                                     const char *origin, QErrReport **slot)
{
    const size_t budget = qmsc_MemoryBudget();
    if (bytes <= (double)budget) return 1;
    char need[200], limit[32], message[400];
    Need(bytes, count, counted, purpose, need, sizeof need);
    qmsc_FormatMemorySize((double)budget, limit, sizeof limit);
    std::snprintf(message, sizeof message,
                  "%s; the memory budget is %s (SIGARBOR_MEMORY_BUDGET or the command line's --memory sets it)",
                  need, limit);
    Report(slot, origin, message);
    return 0;
}

extern "C" void qmsc_ReportNoMemory(double bytes, int64_t count, const char *counted, const char *purpose,
                                    const char *origin, QErrReport **slot)
{
    char need[200], message[300];
    Need(bytes, count, counted, purpose, need, sizeof need);
    std::snprintf(message, sizeof message, "%s; the system could not give that much memory", need);
    Report(slot, origin, message);
}
