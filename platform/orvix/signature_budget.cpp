// What a set read from a file will take in memory, checked against the
// memory budget from the counts a header declares, before anything is sized
// by them: a small file may declare millions of signatures or bands, and
// the records built from it take far more room than its bytes.
#include "signature_limits.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

/* Below this a read is never refused: the set it gives is what any use of
 * the file needs, and a tiny budget is meant for the distance matrix. */
constexpr double kAlwaysReadable = 16e6;

/* The record, its name and the parsed copy of a signature, beside its bands. */
constexpr double kSignatureOverhead = 320.0;

double PhysicalMemory()
{
    long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return 4e9; /* unknown: 4 GB */
    return static_cast<double>(pages) * static_cast<double>(pageSize);
}

std::string Amount(double bytes)
{
    char text[32];
    if (bytes >= 1e9) std::snprintf(text, sizeof text, "%.1f GB", bytes / 1e9);
    else std::snprintf(text, sizeof text, "%.1f MB", bytes / 1e6);
    return text;
}

} // namespace

/* The command line leaves its --memory in SIGARBOR_MEMORY_BUDGET as a number
 * of bytes; without one, three quarters of the physical memory. */
double SignatureReadBudget()
{
    const char *text = std::getenv("SIGARBOR_MEMORY_BUDGET");
    char *end = nullptr;
    errno = 0;
    double bytes = text ? std::strtod(text, &end) : 0.0;
    if (text && end != text && *end == '\0' && errno == 0 && bytes >= 1.0) return bytes;
    return PhysicalMemory() / 4 * 3;
}

/* Per signature: the record, the means of the parsed and the built copy and,
 * with a covariance, the parsed and the built matrix and the inverse. */
double SignatureSetBytes(int64_t signatures, int64_t bands, bool covariance)
{
    double perBand = 40.0 + (covariance ? 3.0 * 8.0 * static_cast<double>(bands) : 0.0);
    return static_cast<double>(signatures) * (kSignatureOverhead + perBand * static_cast<double>(bands));
}

bool FitsReadBudget(int64_t signatures, int64_t bands, bool covariance, std::string &error)
{
    double need = SignatureSetBytes(signatures, bands, covariance), budget = SignatureReadBudget();
    if (need <= kAlwaysReadable || need <= budget) return true;
    error = std::to_string(signatures) + " signatures of " + std::to_string(bands) + (bands == 1 ? " band" : " bands") + " need " + Amount(need) +
            " in memory; the memory budget is " + Amount(budget) +
            " (SIGARBOR_MEMORY_BUDGET or the command line's --memory sets it)";
    return false;
}
