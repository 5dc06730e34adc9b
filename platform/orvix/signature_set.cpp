// Signature sets: creation, deep copies and release. Every block of a set
// comes from the counted host heap; the set owns its list, names and
// matrices, and each signature owns its name, statistics and matrices.
#include "orvix.h"
#include "signature_limits.h"

#include <cstring>

namespace {

/* Releases what a signature owns and leaves it empty (name NULL, no stats). */
void SignatureRelease(QSignature *signature)
{
    qmsc_HeapFree(signature->name);
    qmsc_HeapFree(signature->stats);
    qgda_BaseDataDelete(signature->covariance, nullptr);
    qgda_BaseDataDelete(signature->inverseCovariance, nullptr);
    // Zeroing the whole record also clears the freed pointers, so a record released here can be
    // filled again or released later without a stale pointer in it.
    std::memset(signature, 0, sizeof(*signature));
}

// Null comes back both for a null source and for a failed allocation, so the caller must look at
// the source to tell the two apart. The values are copied as doubles, and each dimension is
// widened to size_t before multiplying so that the byte count is not worked out in int.
QBaseData *MatrixCopy(const QBaseData *from, QErrReport **slot)
{
    if (!from) return nullptr;
    QBaseData *to = qgda_BaseDataCreate(from->rows, from->columns, from->type, 1, 0, slot);
    if (to)
        std::memcpy(to->data, from->data,
                    static_cast<size_t>(from->rows) * static_cast<size_t>(from->columns) * sizeof(double));
    return to;
}

// The entries start at zero, which is what qsig_SignatureCopy leaves in place when its source has
// no statistics.
QBandStats *StatsCreate(int bands)
{
    QBandStats *stats = static_cast<QBandStats *>(qmsc_HeapMalloc(static_cast<size_t>(bands) * sizeof(QBandStats)));
    if (stats) std::memset(stats, 0, static_cast<size_t>(bands) * sizeof(QBandStats));
    return stats;
}

} // namespace

// Zero signatures or zero bands are accepted. Each record gets its band count and zeroed
// statistics; the title and band names start as null for the caller to add.
extern "C" QSignatureSet *qsig_SignatureArrayCreate(int attribute, int count, int bands, QErrReport **slot)
{
    if (count < 0 || bands < 0 || bands > kMaxSignatureBands) {
        qerr_Report(slot, "qsig_SignatureArrayCreate", 1,
                    "Cannot create %d signatures of %d bands (at most %d bands)", count, bands, kMaxSignatureBands);
        return nullptr;
    }
    QSignatureSet *set = static_cast<QSignatureSet *>(qmsc_HeapMalloc(sizeof(QSignatureSet)));
    if (!set) {
        qerr_Report(slot, "qsig_SignatureArrayCreate", 2, "Out of memory for a signature set");
        return nullptr;
    }
    *set = QSignatureSet{attribute, count, bands, nullptr, nullptr, nullptr};
    set->signatures = qdlm_Create(sizeof(QSignature), count, slot);
    bool ok = set->signatures != nullptr;
    for (int i = 0; ok && i < count; i++) {
        QSignature *signature = qsig_SignatureAt(set, i);
        signature->bandCount = bands;
        ok = (signature->stats = StatsCreate(bands)) != nullptr;
    }
    // The cleanup also visits records the loop never reached, so it relies on qdlm_Create handing
    // them out with null pointers.
    if (!ok) {
        qsig_SignatureArrayDelete(set, nullptr);
        qerr_Report(slot, "qsig_SignatureArrayCreate", 2, "Out of memory for %d signatures of %d bands", count, bands);
        return nullptr;
    }
    return set;
}

// The bound is the list's own count, not set->count. The result points into the list's storage, so
// it must not be used after the set is deleted.
extern "C" QSignature *qsig_SignatureAt(const QSignatureSet *set, int index)
{
    if (!set || !set->signatures || index < 0 || index >= set->signatures->count) return nullptr;
    return static_cast<QSignature *>(set->signatures->data) + index;
}

// The target must already be a valid record, empty or filled, because its old contents are
// released first. That is also why copying a signature onto itself returns early: the release
// would destroy the source.
extern "C" void qsig_SignatureCopy(const QSignature *from, QSignature *to, QErrReport **slot)
{
    if (!from || !to || from == to) return;
    SignatureRelease(to);
    int bands = from->bandCount > 0 ? from->bandCount : 0;
    to->name = qstr_Duplicate(from->name);
    to->pointCount = from->pointCount;
    to->bandCount = bands;
    to->stats = StatsCreate(bands);
    if (to->stats && from->stats) std::memcpy(to->stats, from->stats, static_cast<size_t>(bands) * sizeof(QBandStats));
    to->covariance = MatrixCopy(from->covariance, slot);
    to->inverseCovariance = MatrixCopy(from->inverseCovariance, slot);
    // The flag travels with the matrices, so an inverse still pending in the source stays pending
    // in the copy and is not computed here.
    to->inversePending = from->inversePending;
    to->hasColour = from->hasColour;
    to->colour = from->colour;
    // A null name or matrix counts as a failure only where the source had one; the statistics
    // block is required in every case.
    bool failed = (from->name && !to->name) || !to->stats || (from->covariance && !to->covariance) ||
                  (from->inverseCovariance && !to->inverseCovariance);
    if (failed) {
        SignatureRelease(to); /* never half a copy */
        qerr_Report(slot, "qsig_SignatureCopy", 1, "Out of memory copying the signature '%s'",
                    from->name ? from->name : "");
    }
}

extern "C" void qsig_SignatureArrayDelete(QSignatureSet *set, QErrReport ** /*slot*/)
{
    if (!set) return;
    if (set->signatures) {
        // Records are released before the list, since they live in its storage and their pointers
        // would be lost with it.
        for (int i = 0; i < set->signatures->count; i++) SignatureRelease(qsig_SignatureAt(set, i));
        qdlm_Delete(set->signatures);
    }
    if (set->bandNames) {
        // bandCount is the length of bandNames here, so it must not change while the names are
        // attached.
        for (int b = 0; b < set->bandCount; b++) qmsc_HeapFree(set->bandNames[b]);
        qmsc_HeapFree(set->bandNames);
    }
    qmsc_HeapFree(set->title);
    qmsc_HeapFree(set);
}

// A null set gives null without a report; otherwise the result is a complete copy or null.
extern "C" QSignatureSet *qsig_SignatureArrayCopy(const QSignatureSet *set, QErrReport **slot)
{
    if (!set) return nullptr;
    QSignatureSet *copy = qsig_SignatureArrayCreate(set->attribute, set->count, set->bandCount, slot);
    if (!copy) return nullptr;
    // Failures are gathered in a local report because qsig_SignatureCopy returns nothing, and the
    // caller's slot may be null or already hold an earlier report.
    QErrReport *local = nullptr;
    for (int i = 0; i < set->count && !local; i++) qsig_SignatureCopy(qsig_SignatureAt(set, i), qsig_SignatureAt(copy, i), &local);
    if (!local && set->title && !(copy->title = qstr_Duplicate(set->title))) qerr_Report(&local, "qsig_SignatureArrayCopy", 1, "Out of memory");
    if (!local && set->bandNames) {
        copy->bandNames = static_cast<char **>(qmsc_HeapMalloc(static_cast<size_t>(set->bandCount) * sizeof(char *)));
        if (copy->bandNames) std::memset(copy->bandNames, 0, static_cast<size_t>(set->bandCount) * sizeof(char *));
        for (int b = 0; copy->bandNames && b < set->bandCount; b++) copy->bandNames[b] = qstr_Duplicate(set->bandNames[b]);
        bool ok = copy->bandNames != nullptr;
        // A null band name in the source is legitimate and stays null; only a name that existed
        // and was not duplicated is a failure.
        for (int b = 0; ok && b < set->bandCount; b++) ok = !set->bandNames[b] || copy->bandNames[b];
        if (!ok) qerr_Report(&local, "qsig_SignatureArrayCopy", 1, "Out of memory copying band names");
    }
    if (local) {
        qsig_SignatureArrayDelete(copy, nullptr);
        // The report passes to the caller if its slot is free; otherwise it is deleted here so
        // that it does not leak.
        if (slot && !*slot) *slot = local;
        else qerr_DeleteErrorReportEx(&local);
        return nullptr;
    }
    return copy;
}
