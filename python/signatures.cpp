// Signature files and the host's signature records in Python terms. Reading
// gives plain tuples that the package wraps in its dataclasses; writing and
// the measures read those objects back by attribute.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "python/bindings.h"

namespace {

// The values are copied, so the Python array stays valid after the host set is deleted. A null
// matrix becomes None.
py::object MatrixOrNone(const QBaseData *m)
{
    if (!m) return py::none();
    py::array_t<double> a({(py::ssize_t)m->rows, (py::ssize_t)m->columns});
    std::memcpy(a.mutable_data(), m->data, sizeof(double) * (size_t)m->rows * m->columns);
    return a;
}

// The tuple's order is a contract with the package that unpacks it: name, point count, mean,
// covariance, inverse, colour. A missing matrix or colour is None, while a missing name becomes an
// empty string.
py::tuple SignatureToPython(const QSignature *s)
{
    py::array_t<double> mean((py::ssize_t)s->bandCount);
    for (int b = 0; b < s->bandCount; ++b) mean.mutable_at(b) = s->stats[b].mean;
    py::object colour = py::none();
    if (s->hasColour) colour = py::make_tuple(s->colour.red, s->colour.green, s->colour.blue);
    // A pending inverse goes over as ..., which the package computes when first read.
    py::object inverse = s->inversePending ? py::object(py::ellipsis()) : MatrixOrNone(qsig_SignatureInverse(s));
    return py::make_tuple(py::str(s->name ? s->name : ""), s->pointCount, mean, MatrixOrNone(s->covariance), inverse,
                          colour);
}

// A file that cannot be opened is the system's failure (OSError with its
// errno, so FileNotFoundError and PermissionError come out as such); a file
// that opens but does not hold signatures is a ValueError.
[[noreturn]] void RaiseReadError(const char *path, const std::string &message)
{
    errno = 0;
    std::FILE *probe = std::fopen(path, "rb");
    // errno is saved before fclose, which may change it.
    int error = errno;
    if (probe) std::fclose(probe);
    if (!probe) {
        // Python builds the OSError from this tuple as (errno, text, file name) and picks the
        // subclass by the errno, so the order of the three matters.
        PyErr_SetObject(PyExc_OSError, py::make_tuple(error, message, path).ptr());
        throw py::error_already_set();
    }
    throw py::value_error(message);
}

py::tuple ReadSignatures(const std::string &path)
{
    QErrReport *slot = nullptr;
    QSignatureSet *set;
    {
        py::gil_scoped_release unlocked;
        set = qsig_SignatureArrayRead(path.c_str(), nullptr, nullptr, qint_GetInit(), &slot);
    }
    // RaiseReadError does not return, so the set is non-null from here on.
    if (!set) RaiseReadError(path.c_str(), TakeReport(&slot, "cannot read the signature file"));
    qerr_DeleteErrorReportEx(&slot);
    // Ownership is taken before the conversion, so the set is deleted even if building the Python
    // objects throws.
    SetPointer owner(set);
    return SetToPython(set);
}

// A writer returns 0 on success; any other status is treated as a failure described by the report
// in slot.
typedef int (*SetWriter)(const QSignatureSet *set, const char *fileName, QErrReport **slot);

struct Format {
    const char *name;
    SetWriter write;
};

// The table drives the lookup in WriteSignatures, but the error text there spells the names out,
// so a new row needs that text extended too.
constexpr Format formats[] = {
    {"native", qsig_SignatureArrayWrite},
    {"grass", qsig_SignatureArrayWriteGrass},
};

void WriteSignatures(const std::string &path, const py::object &set, const std::string &formatName)
{
    const Format *format = nullptr;
    for (const Format &f : formats)
        if (formatName == f.name) format = &f;
    if (!format) throw py::value_error("unknown signature format '" + formatName + "' (expected native or grass)");
    // The whole set is copied into host memory while the GIL is held, since the conversion reads
    // Python attributes. The writer then works on the copy without the GIL.
    SetPointer host = SetFromPython(set);
    QErrReport *slot = nullptr;
    int status;
    {
        py::gil_scoped_release unlocked;
        status = format->write(host.get(), path.c_str(), &slot);
    }
    if (status == 0) {
        qerr_DeleteErrorReportEx(&slot);
        return;
    }
    // A set the writer cannot write is refused (its own report, number 1)
    // before the file is opened; anything later is the file's failure.
    bool refused = slot && slot->number == 1 && slot->origin && !std::strncmp(slot->origin, "qsig_", 5);
    std::string message = TakeReport(&slot, "cannot write the signature file");
    if (refused) throw py::value_error(message);
    PyErr_SetString(PyExc_OSError, message.c_str());
    throw py::error_already_set();
}

// rows x columns values of an array-like, or a ValueError naming `what`.
std::vector<double> ReadMatrix(const py::handle &value, int rows, int columns, const std::string &what)
{
    DoubleArray a = DoubleArray::ensure(value);
    if (!a) throw py::error_already_set();
    // A single column may come as a flat array or as a rows x 1 matrix: for 4 bands a mean of
    // shape (4,) or (4, 1) passes, and (1, 4) is refused.
    bool vector = columns == 1 && a.ndim() == 1 && a.shape(0) == rows;
    bool matrix = a.ndim() == 2 && a.shape(0) == rows && a.shape(1) == columns;
    if (!vector && !matrix)
        throw py::value_error(what + " must have " + std::to_string(rows) +
                              (columns == 1 ? " values" : " x " + std::to_string(columns) + " values"));
    return std::vector<double>(a.data(), a.data() + a.size());
}

// The caller owns the result and hands it straight to a signature record. The copy is as long as
// values, so values must hold exactly bands * bands entries; ReadMatrix or the caller checks that
// first.
QBaseData *NewMatrix(const std::vector<double> &values, int bands)
{
    QErrReport *slot = nullptr;
    QBaseData *m = qgda_BaseDataCreate(bands, bands, QGDA_DOUBLE, 1, 0, &slot);
    qerr_DeleteErrorReportEx(&slot);
    if (!m) throw std::bad_alloc();
    std::memcpy(m->data, values.data(), values.size() * sizeof(double));
    return m;
}

// Fills one empty record of a set that already has an owner. Each allocation is stored in the
// record at once, so when a later attribute is refused, deleting the set also releases what was
// filled so far.
void FillSignature(QSignature *s, const py::handle &from, int bands, const std::string &which)
{
    std::string name = py::str(from.attr("name"));
    // The host keeps names as C strings, so a NUL inside would silently cut the name short.
    if (name.find('\0') != std::string::npos) throw py::value_error(which + ": a name cannot hold a NUL byte");
    if (!(s->name = qstr_Duplicate(name.c_str()))) throw std::bad_alloc();
    s->pointCount = from.attr("points").cast<int32_t>();
    std::vector<double> mean = ReadMatrix(from.attr("mean"), bands, 1, which + ": mean");
    for (int b = 0; b < bands; ++b) s->stats[b].mean = mean[b];
    // The stored inverse, not the property, so that a pending one stays pending.
    py::object inverse = py::hasattr(from, "_inverse") ? from.attr("_inverse") : from.attr("inverse");
    py::object covariance = from.attr("covariance"), colour = from.attr("colour");
    if (!covariance.is_none()) s->covariance = NewMatrix(ReadMatrix(covariance, bands, bands, which + ": covariance"), bands);
    // The counterpart of SignatureToPython: ... marks the inverse as pending again, None leaves it
    // absent, and anything else is copied as given without being compared with the covariance.
    if (inverse.is(py::ellipsis())) qsig_SignatureDeferInverse(s);
    else if (!inverse.is_none()) s->inverseCovariance = NewMatrix(ReadMatrix(inverse, bands, bands, which + ": inverse"), bands);
    if (!colour.is_none()) {
        // A colour is read as three values: red, green and blue.
        std::vector<double> rgb = ReadMatrix(colour, 3, 1, which + ": colour");
        s->hasColour = 1;
        s->colour = QColour{0, rgb[0], rgb[1], rgb[2], 1.0};
    }
}

// count empty text slots from the host heap.
char **NewTextSlots(size_t count)
{
    auto **out = static_cast<char **>(qmsc_HeapMalloc(count * sizeof(char *)));
    if (!out) throw std::bad_alloc();
    // The slots are cleared so that, if copying a later name throws, the set is deleted with nulls
    // rather than stray pointers in the unfilled ones.
    std::memset(out, 0, count * sizeof(char *));
    return out;
}

void FillSetHeader(QSignatureSet *set, const py::object &from)
{
    py::object title = from.attr("title"), bandNames = from.attr("band_names");
    if (!title.is_none() && !(set->title = qstr_Duplicate(std::string(py::str(title)).c_str()))) throw std::bad_alloc();
    if (bandNames.is_none()) return;
    std::vector<std::string> names;
    for (const py::handle &name : bandNames) names.push_back(py::str(name));
    // The count must match exactly, because SetToPython walks bandCount slots of this array
    // whatever its real length.
    if ((int)names.size() != set->bandCount)
        throw py::value_error("band_names holds " + std::to_string(names.size()) + " names for " +
                              std::to_string(set->bandCount) + " bands");
    set->bandNames = NewTextSlots(names.size());
    for (size_t b = 0; b < names.size(); ++b)
        if (!(set->bandNames[b] = qstr_Duplicate(names[b].c_str()))) throw std::bad_alloc();
}

}  // namespace

// Builds (title, band names, band count, signatures) from copies; the caller still owns the set.
// Absent band names give None, but one null name within an existing list gives an empty string.
py::tuple SetToPython(const QSignatureSet *set)
{
    py::object title = set->title ? py::object(py::str(set->title)) : py::object(py::none());
    py::object bandNames = py::none();
    if (set->bandNames) {
        py::list names;
        for (int b = 0; b < set->bandCount; ++b) names.append(py::str(set->bandNames[b] ? set->bandNames[b] : ""));
        bandNames = std::move(names);
    }
    py::list signatures;
    for (int i = 0; i < set->count; ++i) signatures.append(SignatureToPython(qsig_SignatureAt(set, i)));
    return py::make_tuple(title, bandNames, set->bandCount, signatures);
}

// Runs from SetPointer's destructor, possibly while an exception is unwinding, so a report from
// the deletion is dropped rather than raised.
void SetDelete::operator()(QSignatureSet *set) const
{
    QErrReport *slot = nullptr;
    qsig_SignatureArrayDelete(set, &slot);
    qerr_DeleteErrorReportEx(&slot);
}

void ThrowOutOfMemory(QErrReport **slot, const char *fallback)
{
    // The module's exception translator turns this type into Python's MemoryError.
    throw OutOfMemory(TakeReport(slot, fallback));
}

std::string TakeReport(QErrReport **slot, const char *fallback)
{
    // The text is copied first, since the message belongs to the report deleted on the next line.
    // The fallback serves when there is no report or it has no message.
    std::string text = *slot && (*slot)->message ? (*slot)->message : fallback;
    qerr_DeleteErrorReportEx(slot);
    return text;
}

SetPointer SetFromPython(const py::object &from)
{
    // Copying into a list accepts any iterable and fixes the length, which then sizes the host set
    // and bounds the loop below.
    py::list signatures(from.attr("signatures"));
    const int bands = from.attr("band_count").cast<int>();
    QErrReport *slot = nullptr;
    SetPointer set(qsig_SignatureArrayCreate(1, (int)signatures.size(), bands, &slot));
    if (!set) throw py::value_error(TakeReport(&slot, "cannot make the signature set"));
    FillSetHeader(set.get(), from);
    // Signatures are numbered from 1 in error texts: the first one, named 'water', is reported as
    // "signature 1 ('water')".
    for (int i = 0; i < set->count; ++i)
        FillSignature(qsig_SignatureAt(set.get(), i), signatures[i], bands,
                      "signature " + std::to_string(i + 1) + " ('" + std::string(py::str(signatures[i].attr("name"))) +
                          "')");
    return set;
}

// The inverse the readers would compute for this covariance: the same code,
// so the same bits; None when it is not positive definite.
py::object InverseOf(const py::object &covariance)
{
    DoubleArray a = DoubleArray::ensure(covariance);
    if (!a) throw py::error_already_set();
    // An empty matrix is refused as well, so the set below has at least one band.
    if (a.ndim() != 2 || a.shape(0) != a.shape(1) || a.shape(0) < 1)
        throw py::value_error("a covariance must be a square matrix");
    const int bands = (int)a.shape(0);
    QErrReport *slot = nullptr;
    // A one-signature set serves as a temporary owner for the covariance and its inverse; both are
    // freed on return, after the result has been copied.
    SetPointer set(qsig_SignatureArrayCreate(1, 1, bands, &slot));
    if (!set) throw py::value_error(TakeReport(&slot, "cannot make the signature"));
    QSignature *s = qsig_SignatureAt(set.get(), 0);
    s->covariance = NewMatrix(std::vector<double>(a.data(), a.data() + a.size()), bands);
    // Marking the inverse as pending and then asking for it takes the same route as a signature
    // whose inverse was deferred in FillSignature.
    qsig_SignatureDeferInverse(s);
    {
        py::gil_scoped_release unlocked;
        qsig_SignatureInverse(s);
    }
    return MatrixOrNone(s->inverseCovariance);
}

void RegisterSignatures(py::module_ &m)
{
    m.def("inverse_of", &InverseOf, py::arg("covariance"));
    m.def("read_signatures", &ReadSignatures, py::arg("path"));
    m.def("write_signatures", &WriteSignatures, py::arg("path"), py::arg("set"), py::arg("format"));
}
