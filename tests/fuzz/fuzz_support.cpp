// Shared pieces of the fuzz targets; see fuzz_support.h.
#include "fuzz_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>


namespace {

// Gives the process one scratch folder, writes inputs into it and holds the signature reader to
// its contract. FuzzReadSignatureFile drives the checks: it reads a file, tests the shape of an
// accepted set, sends the set through a write and a second read, and compares heap block counts. A
// broken rule ends in FuzzFail, which does not return, so later checks can rely on what earlier
// ones established. The first call of FuzzScratchDir makes the folder and registers its removal at
// exit.
std::string MakeScratchDir()
{
    const char *base = "/dev/shm";
    struct stat info;
    if (stat(base, &info) != 0 || !S_ISDIR(info.st_mode) || access(base, W_OK) != 0) {
        base = std::getenv("TMPDIR");
        if (!base || !*base) base = "/tmp";
    }
    // The process id keeps fuzz jobs that run side by side apart, since the file names inside the
    // folder are fixed.
    std::string dir = std::string(base) + "/sigarbor-fuzz-" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    // Also the toolkit's runtime folder, which must be private.
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
    return dir;
}

void RemoveScratchDir()
{
    // The overload with an error code reports a failed removal without throwing; an exception that
    // left an exit handler would end in std::terminate.
    std::error_code ignored;
    std::filesystem::remove_all(FuzzScratchDir(), ignored);
}

bool SameBits(double a, double b)
{
    // Comparing bytes tells 0.0 from -0.0 and lets a NaN match itself when its bits are the same;
    // == does neither.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Counts and records agree: what every consumer of a set relies on.
void CheckSetShape(const QSignatureSet *set)
{
    if (set->count < 0 || set->bandCount < 0) FuzzFail("negative count in a set");
    // Comes before the loop, which asks for records by index up to count.
    if (!set->signatures || set->signatures->count != set->count) FuzzFail("signature list does not match count");
    for (int i = 0; i < set->count; ++i) {
        const QSignature *s = qsig_SignatureAt(set, i);
        if (!s || !s->name) FuzzFail("signature without a record or a name");
        if (s->bandCount != set->bandCount) FuzzFail("signature band count differs from the set's");
        if (s->bandCount > 0 && !s->stats) FuzzFail("signature without means");
        // Either matrix may be null; one that is present must be bandCount by bandCount and have
        // data.
        for (const QBaseData *m : {s->covariance, s->inverseCovariance})
            if (m && (m->rows != s->bandCount || m->columns != s->bandCount || !m->data))
                FuzzFail("matrix of the wrong size");
    }
}

// The native writer promises a read-back with the same bits.
void CheckRoundTrip(const QSignatureSet *set)
{
    std::string copyName = FuzzScratchDir() + "/roundtrip.sig";
    QErrReport *slot = nullptr;
    if (qsig_SignatureArrayWrite(set, copyName.c_str(), &slot) != 0 || slot) FuzzFail("writing an accepted set failed");
    void *scratch = nullptr;
    QSignatureSet *back = qsig_SignatureArrayRead(copyName.c_str(), "Signature_Array", &scratch, qint_GetInit(), &slot);
    if (!back || slot) FuzzFail("reading back a written set failed");
    if (back->count != set->count || back->bandCount != set->bandCount) FuzzFail("read-back changed the counts");
    // CheckSetShape has run on this set, so its names are not null and its means are there
    // whenever bandCount is above 0.
    for (int i = 0; i < set->count; ++i) {
        const QSignature *a = qsig_SignatureAt(set, i);
        const QSignature *b = qsig_SignatureAt(back, i);
        if (std::strcmp(a->name, b->name) != 0) FuzzFail("read-back changed a name");
        for (int k = 0; k < set->bandCount; ++k)
            if (!SameBits(a->stats[k].mean, b->stats[k].mean)) FuzzFail("read-back changed a mean");
    }
    qsig_SignatureArrayDelete(back, &slot);
    qerr_DeleteErrorReportEx(&slot);
    std::remove(copyName.c_str());
}

}  // namespace

const std::string &FuzzScratchDir()
{
    // Never destroyed: the exit handler that removes the folder reads it.
    static const std::string *dir = [] {
        auto *made = new std::string(MakeScratchDir());
        std::atexit(RemoveScratchDir);
        return made;
    }();
    return *dir;
}

std::string FuzzWriteFile(const std::string &name, const uint8_t *data, size_t size)
{
    std::string path = FuzzScratchDir() + "/" + name;
    // Inputs reuse one name, so truncation is needed: a short input must not keep the tail of a
    // longer one before it.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    if (!out) FuzzFail("cannot write the scratch file");
    return path;
}

void FuzzFail(const char *what)
{
    std::fprintf(stderr, "fuzz contract broken: %s\n", what);
    // abort runs no exit handlers, so the scratch folder stays on disk after a failed check.
    std::abort();
}

void FuzzReadSignatureFile(const std::string &fileName)
{
    long blocksBefore = qmsc_HeapLiveBlocks();
    QErrReport *slot = nullptr;
    void *scratch = nullptr;
    QSignatureSet *set = qsig_SignatureArrayRead(fileName.c_str(), "Signature_Array", &scratch, qint_GetInit(), &slot);
    if (set && slot) FuzzFail("a set and a report together");
    if (!set && !slot) FuzzFail("no set and no report");
    if (slot && (!slot->message || !*slot->message)) FuzzFail("a report without a message");
    if (set) {
        CheckSetShape(set);
        CheckRoundTrip(set);
        qsig_SignatureArrayDelete(set, &slot);
    }
    // The count below is fair only once both the set and the report have been released.
    qerr_DeleteErrorReportEx(&slot);
    if (qmsc_HeapLiveBlocks() != blocksBefore) FuzzFail("the read left host heap blocks behind");
}
