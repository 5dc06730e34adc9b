// Turns a parsed set into host records, all or nothing.
#include "signature_parse.h"

#include <cstring>
#include <new>

// Moves a parsed set into a newly created host set and deletes that set again when a step fails.
// BuildSignatureSet creates it, has FillNames copy the title and band names, then runs
// FillSignature on one signature after another. Strings are duplicated but matrices change owner,
// so a parsed set can't be built from twice. The two matrix helpers stand apart from that path;
// NewBandMatrix throws std::bad_alloc instead of returning null.
OwnedMatrix NewBandMatrix(int bands)
{
    size_t elements = static_cast<size_t>(bands) * static_cast<size_t>(bands);
    OwnedMatrix matrix(static_cast<QBaseData *>(qmsc_HeapMalloc(sizeof(QBaseData))));
    if (!matrix) throw std::bad_alloc();
    *matrix = QBaseData{bands, bands, QGDA_DOUBLE, static_cast<double *>(qmsc_HeapMalloc(elements * sizeof(double)))};
    if (!matrix->data) throw std::bad_alloc();
    return matrix;
}

// With 3 rows, elements 3, 6 and 7 are copied to 1, 2 and 5; the diagonal is untouched. The matrix
// must be square, since only rows is read.
void MirrorLowerTriangle(QBaseData *matrix)
{
    size_t n = static_cast<size_t>(matrix->rows);
    double *m = matrix->data;
    for (size_t row = 0; row < n; row++)
        for (size_t j = 0; j < row; j++) m[j * n + row] = m[row * n + j];
}

namespace {

/* Fills an empty signature of the set; false when memory ran out. */
bool FillSignature(ParsedSignature &from, int bands, QSignature *to)
{
    to->name = qstr_Duplicate(from.name.c_str());
    to->pointCount = from.pointCount;
    for (int b = 0; b < bands; b++) to->stats[b].mean = from.means[static_cast<size_t>(b)];
    to->hasColour = from.hasColour ? 1 : 0;
    to->colour = QColour{0, from.colour[0], from.colour[1], from.colour[2], 1.0};
    // release() empties the parsed side, so the matrix has a single owner even when this function
    // goes on to return false.
    to->covariance = from.covariance.release();
    if (from.inverse == InverseSource::Given) to->inverseCovariance = from.inverseCovariance.release();
    if (from.inverse == InverseSource::Compute) qsig_SignatureDeferInverse(to);
    return to->name != nullptr;
}

bool FillNames(const ParsedSet &parsed, QSignatureSet *set)
{
    if (parsed.hasTitle && !(set->title = qstr_Duplicate(parsed.title.c_str()))) return false;
    if (parsed.bandNames.empty()) return true;
    size_t bytes = parsed.bandNames.size() * sizeof(char *);
    set->bandNames = static_cast<char **>(qmsc_HeapMalloc(bytes));
    if (!set->bandNames) return false;
    std::memset(set->bandNames, 0, bytes);
    bool ok = true;
    // The assignment stands left of &&, so a failure doesn't stop the remaining names and a later
    // success can't hide it. bandNames must hold at least bandCount entries.
    for (int b = 0; b < set->bandCount; b++)
        ok = (set->bandNames[b] = qstr_Duplicate(parsed.bandNames[static_cast<size_t>(b)].c_str())) && ok;
    return ok;
}

} // namespace

QSignatureSet *BuildSignatureSet(ParsedSet &parsed, QErrReport **slot)
{
    int count = static_cast<int>(parsed.signatures.size());
    QErrReport *local = nullptr;
    QSignatureSet *set = qsig_SignatureArrayCreate(parsed.attribute, count, parsed.bandCount, &local);
    bool ok = set != nullptr && FillNames(parsed, set);
    for (int i = 0; ok && i < count; i++)
        ok = FillSignature(parsed.signatures[static_cast<size_t>(i)], parsed.bandCount, qsig_SignatureAt(set, i));
    if (ok) return set;
    qsig_SignatureArrayDelete(set, nullptr);
    // The local report is dropped so that the caller's slot gets only the message below.
    qerr_DeleteErrorReportEx(&local);
    qerr_Report(slot, "qsig_SignatureArrayRead", 9, "Out of memory for %d signatures of %d bands", count,
                parsed.bandCount);
    return nullptr;
}
